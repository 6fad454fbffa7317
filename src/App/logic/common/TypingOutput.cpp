/*
 * Puts recognised text into the focused application, either as typed keystrokes or through the
 * clipboard followed by a paste. typing picks the route from the device's output mode.
 * dynamicOutput sends Backspaces and characters through the KeyInjector at once. pasteText feeds a
 * two-stage queue: m_clipboardQueue holds texts not yet written, and m_toPaste holds the text on
 * the clipboard awaiting its paste. pacedWrite keeps clipboard writes at least ClipboardGapMs
 * apart, writeForPaste schedules pasteStep PasteDelayMs after the write, and pasteStep pastes,
 * pops m_toPaste and starts the next queued text NextTextDelayMs later.
 */
#include "logic/common/TypingOutput.h"

#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/KeyAction.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "systems/KeyInjector.h"
#include "util/Notices.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int VkBack = 0x08;
constexpr int VkReturn = 0x0D;
constexpr int VkControl = 0x11;
constexpr int VkV = 0x56;

/// The system clipboard; X11 serves it from this process while the event loop runs.
class SystemClipboard : public TypingOutput::Clipboard {
public:
    // Fails without a QGuiApplication, for example under a plain QCoreApplication, because only a
    // GUI application has a clipboard object.
    bool setText(const QString& text) override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        QGuiApplication::clipboard()->setText(text);
        return true;
    }
    // Gives an empty string under the same condition that makes setText fail.
    QString text() const override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QString();
        return QGuiApplication::clipboard()->text();
    }
};

// A function-local static, so it is built on first use and shared by every TypingOutput that falls
// back to the system clipboard.
SystemClipboard& systemClipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

// Mode 0 when there is no context or no setting, so such a device falls into the paste branch of
// typing and doPaste.
int outputMode(DeviceContext* context) {
    return context && context->setting ? context->setting->asr_typingOutputMode : 0;
}

} // namespace

TypingOutput::Clipboard::~Clipboard() = default;

// The injector and clipboard default to the system ones. The clock and scheduler are std::function
// members so tests can replace time and delay.
TypingOutput::TypingOutput(QObject* parent)
    : QObject(parent), m_injector(&KeyInjector::system()), m_clipboard(&systemClipboard()),
      // Monotonic: a wall clock set back would stretch the wait for the next write.
      m_clock([] {
          QElapsedTimer now;
          now.start();
          return now.msecsSinceReference();
      }),
      m_scheduler([this](int delayMs, std::function<void()> call) {
          // Passing this as the context object makes Qt drop a pending call once the object is
          // destroyed, so a late timer never runs on a deleted output.
          QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(call));
      }) {}

TypingOutput::~TypingOutput() = default;

// Parented to the application object, so it is deleted with it; the first call must come after
// that object exists.
TypingOutput* TypingOutput::instance() {
    static TypingOutput* output = new TypingOutput(QCoreApplication::instance());
    return output;
}

// Null restores the system injector, so m_injector is never null.
void TypingOutput::setInjector(KeyInjector* injector) {
    m_injector = injector ? injector : &KeyInjector::system();
}

void TypingOutput::setClipboard(Clipboard* clipboard) {
    m_clipboard = clipboard ? clipboard : &systemClipboard();
}

void TypingOutput::setClock(Clock clock) {
    m_clock = std::move(clock);
}

void TypingOutput::setScheduler(Scheduler scheduler) {
    m_scheduler = std::move(scheduler);
}

QString TypingOutput::contextKey(DeviceContext* context) {
    return context && context->device ? context->device->key : QString();
}

DeviceContext* TypingOutput::liveContext(const QString& key) {
    // Contexts are deleted on this (the GUI) thread, so one found here stays valid for the call.
    return key.isEmpty() ? nullptr : RunEnv::findContext(key);
}

// The device is looked up by key on each call, so text for a device that disconnected since
// recognition is dropped instead of being typed.
void TypingOutput::typing(const QString& deviceKey, const QString& newText, const QString& oldText,
                          bool streamingEngine) {
    if (newText == oldText)
        return;
    DeviceContext* context = liveContext(deviceKey);
    if (!context) {
        QLOG_DEBUG() << "typing: the device" << deviceKey << "is gone; the text is dropped";
        return;
    }
    const KeyAction* action = context ? context->selectedAction : nullptr;
    QLOG_TRACE() << "typingSlot  ::typing newChar = " << newText << " OldChar = " << oldText
                 << (action ? action->mark : QString());
    // Mode 1, or mode 3 with a streaming engine, or any selected key action, types in place. Mode
    // 0, 2 and 4, and mode 3 without streaming, paste the whole new text instead.
    const int mode = outputMode(context);
    if (mode == 1 || (mode == 3 && streamingEngine) || action)
        dynamicOutput(newText, oldText);
    else
        pasteText(context, newText);
}

// For example, old "abc" and new "abd" share a prefix of 2, so one Backspace removes "c" and "d"
// is typed. Old "hello" and new "Hello" match fully because case is ignored, so nothing is sent
// and the typed case stays.
void TypingOutput::dynamicOutput(const QString& newText, const QString& oldText) {
    QLOG_TRACE() << "dynamic output mode: newChar = " + newText + " OldChar = " + oldText;
    // One key event types one code point, and on X11 one Backspace deletes one character, so
    // the texts are compared by code point.
    const QVector<uint> typed = oldText.toUcs4();
    const QVector<uint> wanted = newText.toUcs4();
    QLOG_TRACE() << "newChar length:" << wanted.size() << ", oldChar length:" << typed.size();
    int prefix = 0;
    const int shorter = std::min(typed.size(), wanted.size());
    // QChar::toLower on a uint code point covers characters outside the BMP as well.
    while (prefix < shorter && QChar::toLower(typed[prefix]) == QChar::toLower(wanted[prefix]))
        ++prefix;
    // Only the old tail past the common prefix is erased; the new tail is typed by the loop below.
    const int delCount = typed.size() - prefix;
    QLOG_TRACE() << "delCount:" << delCount;

    if (delCount > 0) {
        QVector<KeyInjector::KeyEvent> backspaces;
        // All Backspaces go in one send, as a down/up pair each, so 3 deletions make 6 events.
        backspaces.reserve(2 * delCount);
        for (int i = 0; i < delCount; ++i) {
            backspaces.append({VkBack, true});
            backspaces.append({VkBack, false});
        }
        // A short send is only logged: typing goes on, and the user is told of a failed
        // paste only (pasteByKeys).
        if (m_injector->send(backspaces) != backspaces.size())
            QLOG_DEBUG() << "SendInput failed: 0x" << m_injector->lastError() << "\n";
    }
    // Each character is its own down/up send with virtual key 0 and the code point, so a failure
    // loses only that character and the loop goes on.
    for (int i = prefix; i < wanted.size(); ++i) {
        QLOG_TRACE() << "send the " << i << " char:" << wanted[i];
        const char32_t character = char32_t(wanted[i]);
        if (m_injector->send({{0, true, character}, {0, false, character}}) != 2)
            QLOG_DEBUG() << "SendInput failed: 0x" << m_injector->lastError() << "\n";
    }
}

// The target is captured by key and not by pointer, so a device deleted before the paste is
// detected in doPaste.
void TypingOutput::pasteText(DeviceContext* context, const QString& text) {
    const PasteTarget target{contextKey(context)};
    // A non-empty m_toPaste means a paste is pending; writing now would replace the clipboard
    // before that paste runs.
    if (!m_toPaste.isEmpty()) {
        QLOG_TRACE() << "a paste is pending: the text goes to the clipboard queue";
        m_clipboardQueue.append(text);
        return;
    }
    QLOG_TRACE() << "no paste is pending";
    QString toWrite = text;
    // Texts that queued during an earlier paste go first: this text joins the end and the oldest
    // one is written, keeping arrival order.
    if (!m_clipboardQueue.isEmpty()) {
        QLOG_TRACE() << "clipboard not empty, so append " + text + "to queue";
        m_clipboardQueue.append(text);
        toWrite = m_clipboardQueue.takeFirst();
        QLOG_TRACE() << "take the first from clipboard queue:" + toWrite;
    }
    writeForPaste(target, toWrite);
}

// The text is added to m_toPaste before the write, so texts arriving during the paced wait queue
// behind it.
void TypingOutput::writeForPaste(const PasteTarget& target, const QString& text) {
    m_toPaste.append(text);
    // The paste delay starts only after the actual clipboard write, so a deferred write does not
    // shorten it.
    pacedWrite(
        text, [this, target] { m_scheduler(PasteDelayMs, [this, target] { pasteStep(target); }); });
}

void TypingOutput::writeClipboard(const QString& text) {
    pacedWrite(text, [] {});
}

// Example with ClipboardGapMs 100: last write at 1000 and now 1030 gives interval 30, so the write
// waits 70 and m_lastWrite becomes 1100. A call at 1040 then gives interval -60, waits 160 and is
// due at 1200.
void TypingOutput::pacedWrite(const QString& text, std::function<void()> written) {
    const qint64 now = m_clock();
    // Below 0 while earlier writes still wait their turn: this one goes after them.
    const qint64 interval = m_lastWrite ? now - m_lastWrite : ClipboardGapMs;
    QLOG_INFO() << "两次调用setClipboard的间隔为" << interval << "毫秒. text：" << text;
    // The first write ever sees interval equal to ClipboardGapMs, because m_lastWrite is 0, and so
    // goes at once.
    if (interval >= ClipboardGapMs) {
        m_lastWrite = now;
        writeNow(text);
        written();
        return;
    }
    const int wait = int(ClipboardGapMs - interval);
    // m_lastWrite records when this write is due, not when it was asked for, so the next call is
    // spaced from the due time.
    m_lastWrite = now + wait;
    m_scheduler(wait, [this, text, written = std::move(written)] {
        writeNow(text);
        written();
    });
}

void TypingOutput::writeNow(const QString& text) {
    // The clipboard holds the text up to its first NUL, as a C string would.
    const int nul = text.indexOf(QChar(0));
    if (!m_clipboard->setText(nul < 0 ? text : text.left(nul)))
        QLOG_INFO() << "OpenClipboard failed!";
}

// The text in m_toPaste is removed only after the paste, so pasteText keeps queuing until the
// paste has been sent.
void TypingOutput::pasteStep(const PasteTarget& target) {
    doPaste(target);
    if (!m_toPaste.isEmpty()) {
        QLOG_TRACE() << "popup paste queue afte pasteCmd";
        m_toPaste.removeFirst();
    }
    // Texts pulled from the queue here are pasted under this paste's target, not under the device
    // that queued them.
    if (m_clipboardQueue.isEmpty())
        return;
    QLOG_TRACE() << "clipboard queue not empty. do copy & paste";
    m_scheduler(NextTextDelayMs, [this, target] {
        // A text that arrived during the wait may have started the next paste already.
        if (m_clipboardQueue.isEmpty() || !m_toPaste.isEmpty())
            return;
        writeForPaste(target, m_clipboardQueue.takeFirst());
    });
}

// A paste step with nothing pending does nothing; doPaste relies on pasteStep removing m_toPaste
// only afterwards.
void TypingOutput::doPaste(const PasteTarget& target) {
    if (m_toPaste.isEmpty()) {
        QLOG_INFO() << "m_toPaste is empty. don't paste";
        return;
    }
    QLOG_INFO() << "to paste: " << m_clipboard->text();
    DeviceContext* context = liveContext(target.contextKey);
    // An empty key never names a context, so a paste without a device goes on to Ctrl+V by keys
    // rather than stopping here.
    if (!context && !target.contextKey.isEmpty()) {
        // Its paste report cannot go out, and Ctrl+V would land wherever the focus is now.
        QLOG_WARN() << "The device" << target.contextKey << "left before its paste: no paste";
        return;
    }
    const int mode = outputMode(context);
    // In modes 0, 3 and 4 the device's listener sends its own paste report, except for keys
    // containing "fendrow" case-insensitively. Those, other modes and a missing context use
    // Ctrl+V.
    if (context && (mode == 0 || mode == 3 || mode == 4) &&
        !contextKey(context).contains(QLatin1String("fendrow"), Qt::CaseInsensitive)) {
        if (context->listener)
            context->listener->paste();
        return;
    }
    pasteByKeys();
}

// The chord is Ctrl down, V down, V up, Ctrl up, in that order, so the target sees V while Ctrl is
// held.
bool TypingOutput::pasteByKeys() {
    const QVector<KeyInjector::KeyEvent> chord = {
        {VkControl, true}, {VkV, true}, {VkV, false}, {VkControl, false}};
    // Success needs all four events sent; a partial send counts as a failure.
    if (m_injector->send(chord) == chord.size()) {
        QLOG_DEBUG() << "SendInput: "
                     << "Ctrl + V";
        return true;
    }
    QLOG_DEBUG() << "SendInput failed: 0x" << m_injector->lastError() << "\n";
    reportInjectionFailure();
    return false;
}

void TypingOutput::reportInjectionFailure() {
    // m_failureShown is never reset, so this object shows the toast at most once however many
    // pastes fail.
    if (m_failureShown)
        return;
    m_failureShown = true;
    notices::toast(1,
                   LangHelper::getUIString(
                       QStringLiteral("wzztsb"),
                       QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!")),
                   5000);
}

// Return is sent by keys first, and then the device's listener gets its own enter call; the send
// count is only logged.
void TypingOutput::typingEnter(const QString& deviceKey) {
    DeviceContext* context = liveContext(deviceKey);
    if (!context) {
        QLOG_DEBUG() << "typingEnter: the device" << deviceKey << "is gone";
        return;
    }
    const int sent = m_injector->send({{VkReturn, true}, {VkReturn, false}});
    QLOG_TRACE() << "typingEnterSlot - 2. SendInput count: " << sent;
    if (context->listener)
        context->listener->enter();
}
