#include "logic/businessLogic/SaveGate.h"

#include "QsLog.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

struct SaveGateState {
    QMutex lock;
    QWaitCondition left;
    std::atomic<bool> closed{false};
    int nextId = 0;
    struct Held {
        QString what;
        std::function<void()> wake;
        /// Alive while its pass is held: the pass ends before the thread's run does.
        QThread* thread = nullptr;
    };
    /// The passes held now.
    QMap<int, Held> passes;
    /// Every thread that took a pass. The objects live on the GUI thread, which alone deletes
    /// them (once they have finished), so the guards are read there only.
    QList<QPointer<QThread>> threads;
};

/// Never destroyed: the saves' threads may reach it while the process's statics go.
SaveGateState& saveGate() {
    static SaveGateState* g = new SaveGateState;
    return *g;
}

} // namespace

SaveGate::Pass::Pass(const QString& what, std::function<void()> wake) {
    SaveGateState& g = saveGate();
    QMutexLocker lock(&g.lock);
    if (g.closed)
        return;
    m_entered = true;
    m_id = ++g.nextId;
    g.passes.insert(m_id, SaveGateState::Held{what, std::move(wake), QThread::currentThread()});
    // The running thread's object cannot go before its run has ended.
    g.threads.append(QPointer<QThread>(QThread::currentThread()));
}

SaveGate::Pass::~Pass() {
    if (!m_entered)
        return;
    SaveGateState& g = saveGate();
    QMutexLocker lock(&g.lock);
    g.passes.remove(m_id);
    g.left.wakeAll();
}

bool SaveGate::closed() {
    return saveGate().closed.load();
}

int SaveGate::passing() {
    SaveGateState& g = saveGate();
    QMutexLocker lock(&g.lock);
    return g.passes.size();
}

QStringList SaveGate::close(int boundMs) {
    SaveGateState& g = saveGate();
    const QDeadlineTimer deadline(qMax(0, boundMs));
    QList<QPointer<QThread>> threads;
    {
        QMutexLocker lock(&g.lock);
        if (g.closed.exchange(true))
            return {};
        if (!g.passes.isEmpty())
            QLOG_INFO() << "Process end:" << g.passes.size()
                        << "saves still run; they stop at their next step";
        QThread* gui = QThread::currentThread();
        for (const SaveGateState::Held& held : qAsConst(g.passes)) {
            if (held.wake)
                held.wake();
            // An upload waits in an event loop of its thread: it ends now, or at once when
            // the thread enters one later. (A save run by hand on this thread has none.)
            if (held.thread != gui)
                held.thread->exit(1);
        }
        while (!g.passes.isEmpty()) {
            if (!g.left.wait(&g.lock, deadline))
                break;
        }
        // A step that does not come back (a write to a hung folder): its save is left.
        QStringList left;
        for (const SaveGateState::Held& held : qAsConst(g.passes))
            left << held.what;
        if (!left.isEmpty())
            return left;
        threads = g.threads;
    }
    // Past its pass a thread touches nothing of ours, but Qt's end of a thread still reaches
    // the application object.
    QStringList left;
    for (const QPointer<QThread>& thread : qAsConst(threads)) {
        if (thread && thread != QThread::currentThread() && !thread->wait(deadline))
            left << QStringLiteral("a save thread past its last step");
    }
    return left;
}

void SaveGate::endProcessNow(int code, const QStringList& left) {
    for (const QString& save : left)
        QLOG_WARN() << "Process end: left running:" << qUtf8Printable(save);
    QLOG_WARN() << "Process end:" << left.size()
                << "saves did not stop in time; the process ends now, without its clean-up";
    // The log's files take each line in one write as it is made; the standard streams may
    // still hold some.
    std::fflush(nullptr);
    ::_exit(code);
}
