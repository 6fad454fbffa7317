#include "form/floating/AtspiCaretLocator.h"

// GLib's headers use the word that Qt defines as a keyword: they come first.
#undef signals
#include <atspi/atspi.h>

#include "QsLog.h"

#include <QByteArray>

namespace {

/// The accessibility bus's answers may not hold up the GUI thread for long.
constexpr int kBusTimeoutMs = 150;

/// The text object that last took the focus, kept by the focus listener. GUI thread only:
/// the bus delivers on the default main context, which Qt's GUI event loop runs.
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

} // namespace

struct AtspiCaretLocator::State {
    bool tried = false;
    bool started = false;
    bool noCaretLogged = false;
};

AtspiCaretLocator::AtspiCaretLocator() : m_state(std::make_unique<State>()) {}

AtspiCaretLocator::~AtspiCaretLocator() = default;

bool AtspiCaretLocator::ensureStarted() {
    if (m_state->tried)
        return m_state->started;
    m_state->tried = true;
    // Without a session bus libatspi would try to launch one: no bus, no caret.
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    static const bool listening = [] {
        const int init = atspi_init();
        if (init != 0 && init != 1)
            return false;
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
        return bool(registered);
    }();
    m_state->started = listening;
    return listening;
}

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
    if (!ensureStarted()) {
        noCaret("no accessibility bus");
        return std::nullopt;
    }
    if (!g_focused || !isStillFocused(g_focused)) {
        noCaret("no focused object");
        return std::nullopt;
    }
    AtspiText* text = atspi_accessible_get_text_iface(g_focused);
    if (!text) {
        noCaret("the focused object has no text");
        return std::nullopt;
    }
    GError* error = nullptr;
    const int offset = atspi_text_get_caret_offset(text, &error);
    std::optional<QPoint> point;
    if (error) {
        g_error_free(error);
    } else if (offset >= 0) {
        std::optional<QRect> atCaret = characterExtents(text, offset);
        // The one before is asked only where it is needed: each question is a bus round trip.
        point = caretEdge(atCaret, atCaret ? std::nullopt : characterExtents(text, offset - 1));
    }
    g_object_unref(text);
    if (!point)
        noCaret("the focused object gives no caret");
    return point;
}
