/*
 * Wraps one daemon device for the rest of the program. Connection state comes from a properties
 * listener living on the Bluetooth thread, and GATT discovery goes through that thread's shared
 * controller for the device. Every touch of the listener or the controller is posted to that
 * thread. services() blocks the caller until discovery answers or the time limit passes.
 */
#include "BluezDeviceLink.h"

#include "BluezBleThread.h"
#include "BluezGattService.h"
#include "BluezPropertiesListener.h"

#include <QLowEnergyController>

BluezDeviceLink::BluezDeviceLink(std::shared_ptr<BluezBleThread> thread, const QString& path,
                                 const QBluetoothAddress& remote, const QBluetoothAddress& local,
                                 bool connected)
    : m_thread(std::move(thread)), m_remote(remote), m_local(local),
      m_connected(std::make_shared<std::atomic<bool>>(connected)),
      m_listener(new BluezPropertiesListener(path, m_thread->context())) {
    // Copied into a local so the lambda holds its own reference to the flag, not this.
    std::shared_ptr<std::atomic<bool>> state = m_connected;
    m_listener->addHandler([state](bool isConnected) { *state = isConnected; });
}

BluezDeviceLink::~BluezDeviceLink() {
    close();
}

void BluezDeviceLink::subscribeConnectionStatus(StatusHandler handler) {
    // The guarded pointer is read again on the thread, so if close has already deleted the
    // listener, the handler is quietly dropped.
    QPointer<BluezPropertiesListener> listener = m_listener;
    m_thread->post([listener, handler] {
        if (listener)
            listener->addHandler(handler);
    });
}

void BluezDeviceLink::close() {
    QPointer<BluezPropertiesListener> listener = m_listener;
    // Repeated calls, including the one from the destructor, are harmless: once the listener is
    // deleted the guarded pointer reads null, and deleting null does nothing.
    m_thread->post([listener] { delete listener.data(); });
}

QVector<std::shared_ptr<BleGattService>> BluezDeviceLink::services() {
    using Services = QVector<std::shared_ptr<BleGattService>>;
    // Copies let the job avoid this: after a timeout, await returns while the job may still run
    // later.
    std::shared_ptr<BluezBleThread> thread = m_thread;
    const QBluetoothAddress remote = m_remote;
    const QBluetoothAddress local = m_local;
    return m_thread->await<Services>(
        QStringLiteral("GATT services of ") + remote.toString(),
        [thread, remote, local](std::shared_ptr<BluezCompletion<Services>> done) {
            // Made on first use and shared by every request for the same remote device.
            QLowEnergyController* controller = thread->controllerFor(remote, local);
            QObject* scope = thread->newScope();
            auto finish = [thread, controller, done, scope] {
                Services services;
                for (const QBluetoothUuid& uuid : controller->services()) {
                    if (QLowEnergyService* service = controller->createServiceObject(uuid))
                        services.append(std::make_shared<BluezGattService>(thread, service));
                }
                done->succeed(services);
                scope->deleteLater();
            };
            // Signals fire for every request on the shared controller. The completion keeps only
            // the first outcome, so whichever event comes first settles this request.
            QObject::connect(controller, &QLowEnergyController::connected, scope,
                             [controller] { controller->discoverServices(); });
            QObject::connect(controller, &QLowEnergyController::discoveryFinished, scope, finish);
            QObject::connect(
                controller,
                QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error), scope,
                [controller, done, scope] {
                    done->fail(controller->errorString());
                    scope->deleteLater();
                });
            QObject::connect(controller, &QLowEnergyController::disconnected, scope, [done, scope] {
                done->fail(QStringLiteral("device disconnected"));
                scope->deleteLater();
            });
            // Picks the step the controller still needs: connect, discover, or read the finished
            // list at once.
            switch (controller->state()) {
            case QLowEnergyController::UnconnectedState:
                controller->connectToDevice();
                break;
            case QLowEnergyController::ConnectedState:
                controller->discoverServices();
                break;
            case QLowEnergyController::DiscoveredState:
                finish();
                break;
            default: // connecting or discovering for another request: its signals serve us too
                break;
            }
        });
}
