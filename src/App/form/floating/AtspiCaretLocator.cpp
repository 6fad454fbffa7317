#include "form/floating/AtspiCaretLocator.h"

// GLib's headers use the word that Qt defines as a keyword: they come first.
#undef signals
#include <atspi/atspi.h>

#include "QsLog.h"

#include <QByteArray>

#include <mutex>
#include <thread>

namespace {

/// How long one question may keep the bus thread.
constexpr int kBusTimeoutMs = 150;

/// The text object that last took the focus, kept by the focus listener. Bus thread only.
AtspiAccessible* g_focused = nullptr;

void onFocusChanged(AtspiEvent* event, void*) {
    if (event->detail1 == 1 && event->source) {
        if (g_focused)
            g_object_unref(g_focused);
        g_focused = ATSPI_ACCESSIBLE(g_object_ref(event->source));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

bool isStillFocused(AtspiAccessible* accessible) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    if (!states)
        return false;
    const bool focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    g_object_unref(states);
    return focused;
}

/// The character's screen rectangle; none when the application gives none.
std::optional<QRect> characterExtents(AtspiText* text, int offset) {
    if (offset < 0)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* rect =
        atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (!rect)
        return std::nullopt;
    const QRect extents(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    // Toolkits answer an offset past the text with an empty rectangle at the origin.
    if (extents.width() <= 0 && extents.height() <= 0 && extents.topLeft().isNull())
        return std::nullopt;
    return extents;
}

/// One answer of the bus thread: the caret, or why there is none.
struct Answer {
    std::optional<QPoint> point;
    /// Null while no question was answered yet.
    const char* why = nullptr;
};

/// The accessibility bus on a thread of its own. libatspi is not thread-safe: every call of it
/// runs here, and the bus connection with its focus events is served by this thread's own main
/// context, so nothing of it runs on (or holds up) the GUI thread.
class BusThread {
public:
    static BusThread& instance() {
        static BusThread thread;
        return thread;
    }

    /// The last answer; a new question is queued unless one is under way.
    Answer ask() {
        Answer last;
        bool queue = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            last = m_last;
            queue = !m_asking;
            m_asking = true;
        }
        // Another thread's context: the question is queued there, never run here.
        if (queue)
            g_main_context_invoke(m_context, &BusThread::answer, this);
        return last;
    }

private:
    BusThread() : m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context, FALSE)) {
        m_thread = std::thread([this] { run(); });
    }
    ~BusThread() {
        // At exit: a question still under way ends within the bus time-out. The quit goes
        // through the loop's own context, so it also ends a loop that has not started yet.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return gboolean(G_SOURCE_REMOVE);
            },
            m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    void run() {
        g_main_context_push_thread_default(m_context);
        m_started = start();
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    }

    bool start() {
        const int init = atspi_init();
        if (init != 0 && init != 1)
            return false;
        atspi_set_main_context(m_context);
        atspi_set_timeout(kBusTimeoutMs, kBusTimeoutMs * 4);
        GError* error = nullptr;
        AtspiEventListener* listener = atspi_event_listener_new(onFocusChanged, nullptr, nullptr);
        const bool registered =
            atspi_event_listener_register(listener, "object:state-changed:focused", &error);
        if (error) {
            QLOG_WARN() << "accessibility focus listener:" << error->message;
            g_error_free(error);
        }
        // The listener lives as long as the process.
        return registered;
    }

    static gboolean answer(gpointer data) {
        auto* self = static_cast<BusThread*>(data);
        const Answer found = self->caret();
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_last = found;
        self->m_asking = false;
        return G_SOURCE_REMOVE;
    }

    Answer caret() {
        if (!m_started)
            return {std::nullopt, "no accessibility bus"};
        if (!g_focused || !isStillFocused(g_focused))
            return {std::nullopt, "no focused object"};
        AtspiText* text = atspi_accessible_get_text_iface(g_focused);
        if (!text)
            return {std::nullopt, "the focused object has no text"};
        GError* error = nullptr;
        const int offset = atspi_text_get_caret_offset(text, &error);
        std::optional<QPoint> point;
        if (error) {
            g_error_free(error);
        } else if (offset >= 0) {
            std::optional<QRect> atCaret = characterExtents(text, offset);
            // The one before is asked only where it is needed: each question is a round trip.
            point = AtspiCaretLocator::caretEdge(
                atCaret, atCaret ? std::nullopt : characterExtents(text, offset - 1));
        }
        g_object_unref(text);
        if (!point)
            return {std::nullopt, "the focused object gives no caret"};
        return {point, ""};
    }

    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
    /// Written before the loop runs, read on the bus thread only.
    bool m_started = false;
    std::mutex m_mutex;
    Answer m_last;
    bool m_asking = false;
};

} // namespace

struct AtspiCaretLocator::State {
    bool noCaretLogged = false;
};

AtspiCaretLocator::AtspiCaretLocator() : m_state(std::make_unique<State>()) {}

AtspiCaretLocator::~AtspiCaretLocator() = default;

std::optional<QPoint> AtspiCaretLocator::caretEdge(const std::optional<QRect>& atCaret,
                                                   const std::optional<QRect>& before) {
    // QRect's right() and bottom() are the last pixel's; the caret's edges are past them.
    if (atCaret)
        return QPoint(atCaret->left(), atCaret->top() + atCaret->height());
    if (before)
        return QPoint(before->left() + before->width(), before->top() + before->height());
    return std::nullopt;
}

void AtspiCaretLocator::noCaret(const char* why) {
    if (m_state->noCaretLogged)
        return;
    m_state->noCaretLogged = true;
    QLOG_INFO() << "no text caret from the accessibility bus (" << why
                << "): the hint takes the screen corner";
}

std::optional<QPoint> AtspiCaretLocator::caretPoint() {
    // Without a session bus libatspi would try to launch one: no bus, no caret.
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        noCaret("no accessibility bus");
        return std::nullopt;
    }
    const Answer answer = BusThread::instance().ask();
    if (!answer.point && answer.why)
        noCaret(answer.why);
    return answer.point;
}
