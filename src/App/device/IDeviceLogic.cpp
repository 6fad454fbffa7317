#include "device/IDeviceLogic.h"

IDeviceLogic::IDeviceLogic(DeviceContext* context) : QObject(nullptr), m_context(context) {}

IDeviceLogic::~IDeviceLogic() = default;
