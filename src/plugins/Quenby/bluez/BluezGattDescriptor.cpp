/*
 * Writes one descriptor through its service object on the Bluetooth thread and waits for
 * descriptorWritten with the same handle. The result is 0 when the write succeeds and 1 when the
 * service reports an error first. Only a missing answer within the time limit throws.
 */
#include "BluezGattDescriptor.h"

#include "BluezBleThread.h"
#include "BluezGattService.h"

#include <QLowEnergyService>

BluezGattDescriptor::BluezGattDescriptor(std::shared_ptr<BluezGattService> service,
                                         const QLowEnergyDescriptor& descriptor)
    : m_service(std::move(service)), m_descriptor(descriptor), m_uuid(descriptor.uuid()) {}

int BluezGattDescriptor::writeValue(const QByteArray& value) {
    std::shared_ptr<BluezGattService> service = m_service;
    const QLowEnergyDescriptor descriptor = m_descriptor;
    return service->thread()->await<int>(
        QStringLiteral("write to descriptor ") + m_uuid.toString(),
        [service, descriptor, value](std::shared_ptr<BluezCompletion<int>> done) {
            QLowEnergyService* object = service->service();
            QObject* scope = service->thread()->newScope();
            const QLowEnergyHandle handle = descriptor.handle();
            QObject::connect(object, &QLowEnergyService::descriptorWritten, scope,
                             [handle, done, scope](const QLowEnergyDescriptor& written) {
                                 // The signal fires for every descriptor write on the service, so
                                 // other handles are ignored.
                                 if (written.handle() != handle)
                                     return;
                                 done->succeed(0);
                                 scope->deleteLater();
                             });
            QObject::connect(
                object, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                scope, [done, scope] {
                    // Any service error during the wait counts as this write's failure.
                    done->succeed(1);
                    scope->deleteLater();
                });
            object->writeDescriptor(descriptor, value);
        });
}
