/*
 * Wraps one Qt service object and turns its detail discovery into a blocking call.
 * characteristics() starts or joins discovery on the Bluetooth thread and builds characteristic
 * records once the service reports it is discovered. Each record holds this service record, so the
 * object is deleted only after the last holder goes.
 */
#include "BluezGattService.h"

#include "BluezBleThread.h"
#include "BluezGattCharacteristic.h"

#include <QLowEnergyService>

BluezGattService::BluezGattService(std::shared_ptr<BluezBleThread> thread,
                                   QLowEnergyService* service)
    : m_thread(std::move(thread)), m_service(service), m_uuid(service->serviceUuid()) {}

BluezGattService::~BluezGattService() {
    // Thread-safe: the deletion runs on the object's own thread. Its connections, and with
    // them this program's notification handlers, go with it.
    m_service->deleteLater();
}

QVector<std::shared_ptr<BleGattCharacteristic>> BluezGattService::characteristics() {
    using Characteristics = QVector<std::shared_ptr<BleGattCharacteristic>>;
    // Requires this record to be owned by a shared pointer. The copy keeps it alive while the job
    // runs, even after a timed-out caller has returned.
    std::shared_ptr<BluezGattService> self = shared_from_this();
    return m_thread->await<Characteristics>(
        QStringLiteral("characteristics of ") + m_uuid.toString(),
        [self](std::shared_ptr<BluezCompletion<Characteristics>> done) {
            QLowEnergyService* service = self->m_service;
            QObject* scope = self->m_thread->newScope();
            auto finish = [self, service, done, scope] {
                Characteristics characteristics;
                // Each call builds new records for the same characteristics.
                for (const QLowEnergyCharacteristic& characteristic : service->characteristics())
                    characteristics.append(
                        std::make_shared<BluezGattCharacteristic>(self, characteristic));
                done->succeed(characteristics);
                scope->deleteLater();
            };
            // Covers discovery started here or by another request. Whichever outcome comes first
            // is the one the completion keeps.
            QObject::connect(service, &QLowEnergyService::stateChanged, scope,
                             [finish, done, scope](QLowEnergyService::ServiceState state) {
                                 if (state == QLowEnergyService::ServiceDiscovered) {
                                     finish();
                                 } else if (state == QLowEnergyService::InvalidService) {
                                     done->fail(QStringLiteral("service went away"));
                                     scope->deleteLater();
                                 }
                             });
            QObject::connect(
                service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                scope, [done, scope](QLowEnergyService::ServiceError error) {
                    // The error code goes into the message as its number.
                    done->fail(QStringLiteral("service error %1").arg(int(error)));
                    scope->deleteLater();
                });
            switch (service->state()) {
            case QLowEnergyService::ServiceDiscovered:
                finish();
                break;
            case QLowEnergyService::DiscoveryRequired:
                // Discovery moves the state on, and the stateChanged connection above then
                // finishes the request.
                service->discoverDetails();
                break;
            case QLowEnergyService::InvalidService:
                done->fail(QStringLiteral("service went away"));
                scope->deleteLater();
                break;
            default: // discovery already running for another object of this service
                break;
            }
        });
}
