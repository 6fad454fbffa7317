#include "RunEnv.h"

#include "device/DeviceContext.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QMutexLocker>

QMap<QString, DeviceContext*> RunEnv::deviceContexts;
QMap<QString, QList<DeviceMessage>> RunEnv::deviceMessages;

QMutex& RunEnv::deviceLock() {
    static QMutex lock;
    return lock;
}

void RunEnv::addDeviceMessage(DeviceContext* context, const QString& text, bool flag, int step) {
    if (!context || !context->device)
        return;
    QMutexLocker lock(&deviceLock());
    const auto entry = deviceMessages.find(context->device->key);
    if (entry == deviceMessages.end())
        return;
    entry->append(DeviceMessage{text, flag, step});
}
