#include "qui/Toast.h"

#include "qui/ToastDlg.h"

#include "QsLog.h"

#include <QApplication>
#include <QTimerEvent>

Toast* Toast::instance() {
    static Toast toast;
    return &toast;
}

Toast::Toast() {
    // The first request may come from any thread; the notice lives where the widgets do.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

Toast::~Toast() {
    // A static destructor destroys no widget: after main() the application object is gone, and
    // at an exit() from within the event loop (Qt's own when the X connection breaks) it is
    // still there with its windowing half torn down. The dialog went with the application
    // object (see display()); one left now goes with the process.
    (void)m_dialog.release();
}

void Toast::show(int level, const QString& text, int msec) {
    if (m_suppressed)
        return;
    if (RequestObserver observer = s_requestObserver)
        observer(level, text, msec);
    // Runs at once on the GUI thread, queued in request order from any other.
    QMetaObject::invokeMethod(
        this, [this, level, text, msec] { display(level, text, msec); }, Qt::AutoConnection);
}

void Toast::showWhenAllowed(int level, const QString& text, int msec) {
    {
        QMutexLocker lock(&m_keptLock);
        if (m_suppressed) {
            m_kept.append(Kept{level, text, msec});
            return;
        }
    }
    show(level, text, msec);
}

void Toast::setSuppressed(bool on) {
    QList<Kept> kept;
    {
        QMutexLocker lock(&m_keptLock);
        m_suppressed = on;
        if (!on)
            kept.swap(m_kept);
    }
    for (const Kept& notice : qAsConst(kept))
        show(notice.level, notice.text, notice.msec);
}

void Toast::display(int level, const QString& text, int msec) {
    // A program without widgets (the headless resource pull) has nowhere to show a notice.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!m_dialog) {
        m_dialog = std::make_unique<ToastDlg>();
        // The dialog goes with the application object: its destructor runs these routines
        // first, while widgets can still be destroyed.
        qAddPostRoutine([] { Toast::instance()->m_dialog.reset(); });
    }
    m_dialog->showMessage(level, text);
    if (m_closeTimerId != 0)
        killTimer(m_closeTimerId);
    m_closeTimerId = startTimer(msec);
}

void Toast::timerEvent(QTimerEvent* event) {
    Q_UNUSED(event);
    QLOG_DEBUG() << "Toast::timerEvent. to close toast dialog";
    if (m_closeTimerId != 0)
        killTimer(m_closeTimerId);
    m_closeTimerId = 0;
    if (m_dialog)
        m_dialog->hide();
}
