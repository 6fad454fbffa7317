#include "GuiThread.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool refused = false;
    bool quitting = false;
    int waiting = 0;
    /// Counts the refusals: a refusal lifted again before a waiter woke up still releases it.
    unsigned refusals = 0;
};

Gate& gate() {
    // Never destroyed: a worker may still wait on it while the process's statics go, and
    // destroying a condition variable with a waiter blocks the exit for ever.
    static Gate* shared = new Gate;
    return *shared;
}

// One hand-over: the waiting thread and the queued call share it, so either may go first.
struct Call {
    std::function<void()> work;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    /// Made inside a RefusableScope: a refusal ends it.
    bool refusable = false;
    unsigned refusals = 0;

    bool refusedBy(const Gate& g) const {
        return g.quitting || (refusable && (g.refused || g.refusals != refusals));
    }
};

thread_local bool t_refusable = false;

void watchQuitOf(QCoreApplication* app) {
    static std::once_flag once;
    std::call_once(once, [app] {
        // Direct: the quitting GUI thread releases the waiters itself, before its loop ends.
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
            Gate& g = gate();
            std::lock_guard<std::mutex> lock(g.mutex);
            g.quitting = true;
            g.changed.notify_all();
        });
    });
}
} // namespace

GuiThread::RefusableScope::RefusableScope() : m_outer(t_refusable) {
    t_refusable = true;
}

GuiThread::RefusableScope::~RefusableScope() {
    t_refusable = m_outer;
}

bool GuiThread::run(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    {
        Gate& g = gate();
        std::lock_guard<std::mutex> lock(g.mutex);
        if (g.quitting || (t_refusable && g.refused))
            return false;
    }
    watchQuitOf(app);
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }

    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    call->refusable = t_refusable;
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        call->refusals = g.refusals;
    }
    QMetaObject::invokeMethod(
        app,
        [call] {
            Gate& g = gate();
            {
                std::lock_guard<std::mutex> lock(g.mutex);
                if (call->abandoned || call->refusedBy(g))
                    return;
                call->started = true;
            }
            try {
                call->work();
            } catch (...) {
                QLOG_FATAL() << "Exception Happen!!";
            }
            std::lock_guard<std::mutex> lock(g.mutex);
            call->done = true;
            g.changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(g.mutex);
    ++g.waiting;
    // Once the GUI thread has started the work it is waited for to the end: the work may
    // refer to the caller's stack.
    g.changed.wait(lock, [&] { return call->done || (!call->started && call->refusedBy(g)); });
    --g.waiting;
    if (!call->done) {
        call->abandoned = true;
        return false;
    }
    return true;
}

void GuiThread::setRefused(bool refused) {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (refused && !g.refused)
        ++g.refusals;
    g.refused = refused;
    g.changed.notify_all();
}

bool GuiThread::refused() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.refused || g.quitting;
}

int GuiThread::waitingCallers() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.waiting;
}

void GuiThread::watchQuit() {
    if (QCoreApplication* app = QCoreApplication::instance())
        watchQuitOf(app);
}

bool runOnGuiThread(std::function<void()> work) {
    return GuiThread::run(std::move(work));
}
