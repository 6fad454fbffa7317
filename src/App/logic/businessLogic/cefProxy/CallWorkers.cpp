#include "CallWorkers.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <thread>

namespace {
void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

CallWorkers& CallWorkers::instance() {
    static CallWorkers* workers = new CallWorkers;
    return *workers;
}

void CallWorkers::setTiming(const Timing& timing) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timing = timing;
    }
    m_queued.notify_all();
}

int CallWorkers::threads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

int CallWorkers::idleThreads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle;
}

void CallWorkers::start(std::function<void()> work) {
    bool wake = false;
    bool add = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(work));
        m_waitingCalls.store(m_calls.size(), std::memory_order_release);
        const int waiting = int(m_calls.size());
        if (m_idle < waiting) {
            // Counted idle at once, so a second call does not make a second thread for it.
            add = true;
            ++m_threads;
            ++m_idle;
        } else if (m_looking < waiting) {
            wake = true;
        }
    }
    if (wake)
        m_queued.notify_one();
    if (add)
        addThread();
}

void CallWorkers::addThread() {
    QThread* thread = QThread::create([this] { serve(); });
    thread->setObjectName(QStringLiteral("query worker"));
    // Deleted by a thread with an event loop once it has ended, whichever thread made it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        thread->moveToThread(app->thread());
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    }
    thread->start();
}

void CallWorkers::serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        std::function<void()> call = next(lock);
        if (!call)
            break;
        --m_idle;
        lock.unlock();
        // An exception escaping the call would end the process.
        try {
            call();
        } catch (...) {
            QLOG_FATAL() << "多线程执行出现异常";
        }
        // Released before the lock: the call's captures may take locks of their own.
        call = nullptr;
        lock.lock();
        ++m_idle;
    }
    --m_idle;
    --m_threads;
}

std::function<void()> CallWorkers::next(std::unique_lock<std::mutex>& lock) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point lookUntil =
        Clock::now() + std::chrono::microseconds(m_timing.lookMicroseconds);
    ++m_looking;
    while (m_calls.empty() && Clock::now() < lookUntil) {
        lock.unlock();
        // A pause between looks, no system call: on a virtual machine every call is a trip to
        // the host. Now and then the thread yields, so the runnable threads of a busy machine
        // still go first.
        Clock::time_point yieldAt = Clock::now() + std::chrono::microseconds(50);
        while (m_waitingCalls.load(std::memory_order_acquire) == 0) {
            spinPause();
            const Clock::time_point now = Clock::now();
            if (now >= lookUntil)
                break;
            if (now >= yieldAt) {
                std::this_thread::yield();
                yieldAt = now + std::chrono::microseconds(50);
            }
        }
        lock.lock();
    }
    --m_looking;
    // The expiry is read again at each wake-up: a new timing applies to threads asleep.
    const Clock::time_point idleSince = Clock::now();
    while (m_calls.empty()) {
        const Clock::time_point end = idleSince + std::chrono::milliseconds(m_timing.expiryMs);
        if (Clock::now() >= end)
            return {};
        m_queued.wait_until(lock, end);
    }
    std::function<void()> call = std::move(m_calls.front());
    m_calls.pop_front();
    m_waitingCalls.store(m_calls.size(), std::memory_order_release);
    return call;
}
