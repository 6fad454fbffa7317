#include "device/IDeviceLogic.h"

IDeviceLogic::IDeviceLogic(DeviceContext* context) : QObject(nullptr), m_context(context) {}

IDeviceLogic::~IDeviceLogic() = default;

void IDeviceLogic::handleData(const char* data, int length) {
    Q_UNUSED(data);
    Q_UNUSED(length);
}

bool IDeviceLogic::resolveKey(KeyEventRecord& record) {
    Q_UNUSED(record);
    return false;
}

bool IDeviceLogic::handleShortcut(KeyEventRecord& record) {
    Q_UNUSED(record);
    return false;
}

bool IDeviceLogic::handleKeyValue(KeyEventRecord& record) {
    Q_UNUSED(record);
    return false;
}

bool IDeviceLogic::handleCombineKey(KeyEventRecord& record) {
    Q_UNUSED(record);
    return false;
}
