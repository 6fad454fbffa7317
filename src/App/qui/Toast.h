#pragma once

#include <QList>
#include <QMutex>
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
    /// A notice the user must get even in a start that begins hidden: while toasts are
    /// suppressed it is kept, and shown once they are allowed again (the window first shown).
    void showWhenAllowed(int level, const QString& text, int msec);
    /// Allowing toasts again shows the notices kept meanwhile, in request order.
    void setSuppressed(bool on);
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

    struct Kept {
        int level;
        QString text;
        int msec;
    };

    // Written on the GUI thread, read by callers on any thread.
    std::atomic<bool> m_suppressed{false};
    // Guards the kept notices and, for them, the change of m_suppressed.
    QMutex m_keptLock;
    QList<Kept> m_kept;
    // Kept for the life of the process.
    std::unique_ptr<ToastDlg> m_dialog;
    int m_closeTimerId = 0;
    // Set by tests that watch requests; read by callers on any thread.
    inline static std::atomic<RequestObserver> s_requestObserver{nullptr};
};
