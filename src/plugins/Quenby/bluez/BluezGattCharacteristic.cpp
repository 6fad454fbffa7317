/*
 * Runs one characteristic's writes and notifications on the Bluetooth thread, through the service
 * object owned by the shared service record. writeValue blocks for an answer and returns 0 for
 * success or 1 for failure instead of throwing. It throws only when the thread gives no answer in
 * time. startWriteValue queues the write and returns at once. Subscriptions filter the service's
 * change signal by this characteristic's handle.
 */
#include "BluezGattCharacteristic.h"

#include "BluezBleThread.h"
#include "BluezGattDescriptor.h"
#include "BluezGattService.h"

#include <QLowEnergyService>

BluezGattCharacteristic::BluezGattCharacteristic(std::shared_ptr<BluezGattService> service,
                                                 const QLowEnergyCharacteristic& characteristic)
    : m_service(std::move(service)), m_characteristic(characteristic),
      m_uuid(characteristic.uuid()), m_properties(int(characteristic.properties())) {
    // Descriptor records share the service record, keeping the service object alive as long as any
    // of them exists.
    for (const QLowEnergyDescriptor& descriptor : characteristic.descriptors())
        m_descriptors.append(std::make_shared<BluezGattDescriptor>(m_service, descriptor));
}

int BluezGattCharacteristic::writeValue(const QByteArray& value) {
    std::shared_ptr<BluezGattService> service = m_service;
    const QLowEnergyCharacteristic characteristic = m_characteristic;
    // Write is a bit of the properties mask: when it is set, the write goes with response and
    // waits for the acknowledgement.
    const bool withResponse = m_properties & Write;
    return service->thread()->await<int>(
        QStringLiteral("write to ") + m_uuid.toString(),
        [service, characteristic, value, withResponse](std::shared_ptr<BluezCompletion<int>> done) {
            QLowEnergyService* object = service->service();
            if (!withResponse) {
                object->writeCharacteristic(characteristic, value,
                                            QLowEnergyService::WriteWithoutResponse);
                // Without response there is no acknowledgement to wait for. The result only
                // reflects whether the service shows an error right after queuing the write.
                done->succeed(object->error() == QLowEnergyService::NoError ? 0 : 1);
                return;
            }
            QObject* scope = service->thread()->newScope();
            const QLowEnergyHandle handle = characteristic.handle();
            QObject::connect(object, &QLowEnergyService::characteristicWritten, scope,
                             [handle, done, scope](const QLowEnergyCharacteristic& written) {
                                 // The written signal fires for every characteristic of the
                                 // service; the handle picks out this one.
                                 if (written.handle() != handle)
                                     return;
                                 done->succeed(0);
                                 scope->deleteLater();
                             });
            QObject::connect(
                object, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                scope, [done, scope] {
                    // Any service error while waiting ends this write with 1, not with an
                    // exception.
                    done->succeed(1);
                    scope->deleteLater();
                });
            object->writeCharacteristic(characteristic, value,
                                        QLowEnergyService::WriteWithResponse);
        });
}

void BluezGattCharacteristic::startWriteValue(const QByteArray& value) {
    std::shared_ptr<BluezGattService> service = m_service;
    const QLowEnergyCharacteristic characteristic = m_characteristic;
    const auto mode = (m_properties & Write) ? QLowEnergyService::WriteWithResponse
                                             : QLowEnergyService::WriteWithoutResponse;
    // No completion is attached, so the caller learns nothing of the outcome.
    service->thread()->post([service, characteristic, value, mode] {
        service->service()->writeCharacteristic(characteristic, value, mode);
    });
}

void BluezGattCharacteristic::subscribeValueChanged(ValueHandler handler) {
    std::shared_ptr<BluezGattService> service = m_service;
    const QLowEnergyHandle handle = m_characteristic.handle();
    service->thread()->post([service, handle, handler] {
        QLowEnergyService* object = service->service();
        // The connection lives with the service object, as long as a record holds it.
        QObject::connect(
            object, &QLowEnergyService::characteristicChanged, object,
            [handle, handler](const QLowEnergyCharacteristic& changed, const QByteArray& value) {
                // The handler runs on the Bluetooth thread, once for each change of this handle
                // only.
                if (changed.handle() == handle)
                    handler(value);
            });
    });
}
