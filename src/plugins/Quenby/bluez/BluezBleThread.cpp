#include "BluezBleThread.h"

#include <QLowEnergyController>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

BluezBleThread::BluezBleThread(int timeoutMs) : m_timeoutMs(timeoutMs) {
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("QuenbyBluetooth"));
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    // The context and the request scopes below it go on the thread's own way out.
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    // Jobs wake the thread through an event counter rather than a Qt event, so the hand-over
    // is one that thread checkers see (they cannot look into Qt's own locking).
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        QObject::connect(
            m_thread.get(), &QThread::started, m_context,
            [this] {
                auto* notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, m_context);
                QObject::connect(notifier, &QSocketNotifier::activated, m_context,
                                 [this] { drain(); });
                drain(); // jobs posted before the notifier existed
            },
            Qt::DirectConnection);
    }
    m_thread->start();
}

BluezBleThread::~BluezBleThread() {
    if (isCurrent()) {
        // The last reference went away in a job on this very thread, which cannot wait for
        // itself: let it run out; the small QThread object stays behind.
        m_thread->quit();
        (void)m_thread.release();
        return;
    }
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool BluezBleThread::isCurrent() const {
    return QThread::currentThread() == m_thread.get();
}

void BluezBleThread::post(std::function<void()> job) const {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(job));
    }
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        if (::write(m_wakeFd, &one, sizeof one) == sizeof one)
            return;
    }
    // The context dies with the thread, before this object: the call cannot outlive it.
    auto* self = const_cast<BluezBleThread*>(this);
    QMetaObject::invokeMethod(
        m_context, [self] { self->drain(); }, Qt::QueuedConnection);
}

void BluezBleThread::drain() {
    if (m_wakeFd >= 0) {
        quint64 count = 0;
        // Cleared before the queue is read: a job posted from now on wakes the loop again.
        [[maybe_unused]] const auto got = ::read(m_wakeFd, &count, sizeof count);
    }
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

QObject* BluezBleThread::newScope() const {
    auto* scope = new QObject(m_context);
    QTimer::singleShot(m_timeoutMs + 1000, scope, [scope] { scope->deleteLater(); });
    return scope;
}

QLowEnergyController* BluezBleThread::controllerFor(const QBluetoothAddress& remote,
                                                    const QBluetoothAddress& local) {
    QLowEnergyController*& controller = m_controllers[remote.toUInt64()];
    if (!controller)
        controller = QLowEnergyController::createCentral(remote, local, nullptr);
    return controller;
}
