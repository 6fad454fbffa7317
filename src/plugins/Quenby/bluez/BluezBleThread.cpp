#include "BluezBleThread.h"

#include <QLowEnergyController>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

BluezBleThread::BluezBleThread(int timeoutMs) : m_timeoutMs(timeoutMs) {
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("QuenbyBluetooth"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    // The context and the request scopes below it go on the thread's own way out.
    QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

BluezBleThread::~BluezBleThread() {
    if (isCurrent()) {
        // The last reference went away in a job on this very thread, which cannot wait for
        // itself: let it run out; the small QThread object stays behind.
        m_thread->quit();
        return;
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool BluezBleThread::isCurrent() const {
    return QThread::currentThread() == m_thread;
}

void BluezBleThread::post(std::function<void()> job) const {
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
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
