#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class DeviceContext;
class KeyInjector;

/// Puts recognised text into the application that has the keyboard focus: corrected in place
/// by Backspaces and typed characters (dynamic output), or written to the clipboard and pasted
/// by the device's own paste report or by Ctrl+V (paste output).
///
/// Pastes are serialised: while one text waits for its paste, later texts queue, so a
/// clipboard write never overtakes a pending paste. Every wait is a timer on the object's
/// thread (the GUI thread), never a sleep: on X11 the clipboard is served from this process, so
/// its event loop must run while the target application pastes.
class TypingOutput : public QObject {
    Q_OBJECT
public:
    /// Where pasted text goes; the system clipboard unless a test puts its own.
    class Clipboard {
    public:
        virtual ~Clipboard();
        /// False when the clipboard cannot be written.
        virtual bool setText(const QString& text) = 0;
        virtual QString text() const = 0;
    };
    /// Milliseconds on a monotonic clock; never 0.
    using Clock = std::function<qint64()>;
    /// Runs the call after the delay on the object's thread.
    using Scheduler = std::function<void(int delayMs, std::function<void()> call)>;

    /// The waits of the paste cycle, in milliseconds.
    static constexpr int PasteDelayMs = 100;
    static constexpr int NextTextDelayMs = 150;
    static constexpr int ClipboardGapMs = 100;

    explicit TypingOutput(QObject* parent = nullptr);
    ~TypingOutput() override;

    /// The program's one output, made on first use; call it on the GUI thread.
    static TypingOutput* instance();

    void setInjector(KeyInjector* injector);
    /// Not owned; null restores the system clipboard.
    void setClipboard(Clipboard* clipboard);
    void setClock(Clock clock);
    void setScheduler(Scheduler scheduler);

    /// New text stands where the old text was typed: nothing when they are equal; dynamic
    /// output in mode 1, in mode 3 while `streamingEngine` holds (the main window passes
    /// whether its engine streams; the server always types mode 3) or while the device has a
    /// current key action; else the new text is pasted whole. Nothing, with a debug line, when
    /// the device of the key is gone.
    void typing(const QString& deviceKey, const QString& newText, const QString& oldText,
                bool streamingEngine = true);
    /// Enter by keys, then the device's own Enter report; nothing when the device is gone.
    void typingEnter(const QString& deviceKey);
    /// Writes the clipboard, at least ClipboardGapMs after the previous write.
    void writeClipboard(const QString& text);
    /// Ctrl+V by keys; a failure is shown to the user once per run.
    bool pasteByKeys();

    /// Backspaces over what differs (case ignored, by code point), then the rest typed.
    void dynamicOutput(const QString& newText, const QString& oldText);
    /// Queues the text for the clipboard and its paste. The paste names the device by its key:
    /// a device gone by then gets none.
    void pasteText(DeviceContext* context, const QString& text);

    /// The context a key names while its device is still connected; null for an empty key.
    static DeviceContext* liveContext(const QString& key);

    /// The texts on the clipboard waiting for their paste, and those waiting for the clipboard.
    QList<QString> pendingPastes() const { return m_toPaste; }
    QList<QString> queuedTexts() const { return m_clipboardQueue; }

private:
    struct PasteTarget {
        QString contextKey;
    };

    /// Puts the text on the clipboard as the pending paste; its paste comes PasteDelayMs later.
    void writeForPaste(const PasteTarget& target, const QString& text);
    /// Writes at once, or when ClipboardGapMs have passed since the last write.
    void pacedWrite(const QString& text, std::function<void()> written);
    void writeNow(const QString& text);
    void pasteStep(const PasteTarget& target);
    void doPaste(const PasteTarget& target);
    static QString contextKey(DeviceContext* context);
    void reportInjectionFailure();

    KeyInjector* m_injector = nullptr;
    Clipboard* m_clipboard = nullptr;
    Clock m_clock;
    Scheduler m_scheduler;
    QList<QString> m_toPaste;
    QList<QString> m_clipboardQueue;
    /// When the last clipboard write happened (or is due); 0 before the first.
    qint64 m_lastWrite = 0;
    bool m_failureShown = false;
};
