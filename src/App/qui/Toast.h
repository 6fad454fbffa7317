#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class ToastDlg;

/// The program's one short, self-closing notice, requested from any thread and shown on the
/// GUI thread.
class Toast : public QObject {
    Q_OBJECT
public:
    static Toast* instance();

    /// level 0 information, 1 warning, anything else error; msec: how long it stays.
    void show(int level, const QString& text, int msec);
    void setSuppressed(bool on) { m_suppressed = on; }
    bool isSuppressed() const { return m_suppressed; }

    /// Called on the requesting thread with every request that is not dropped; null for none.
    using RequestObserver = void (*)(int level, const QString& text, int msec);
    static void setRequestObserver(RequestObserver observer) { s_requestObserver = observer; }

    /// The notice's dialog; null until the first notice was shown (GUI thread only).
    ToastDlg* dialog() const { return m_dialog.get(); }

protected:
    /// The close step: every timer event of the toast ends the notice.
    void timerEvent(QTimerEvent* event) override;

private:
    Toast();
    ~Toast() override;

    void display(int level, const QString& text, int msec);

    // Written on the GUI thread, read by callers on any thread.
    std::atomic<bool> m_suppressed{false};
    // Kept for the life of the process.
    std::unique_ptr<ToastDlg> m_dialog;
    int m_closeTimerId = 0;
    // Set by tests that watch requests; read by callers on any thread.
    inline static std::atomic<RequestObserver> s_requestObserver{nullptr};
};
