#include "logic/businessLogic/monitor/HidDeviceListener.h"

HidDeviceListener::HidDeviceListener(DeviceContext* context) : IDeviceListener(context) {}

HidDeviceListener::~HidDeviceListener() = default;

// Reading the device arrives with the device-connection layer; until then there is nothing to
// start or stop.
void HidDeviceListener::startListen() {}

void HidDeviceListener::stopListen() {}
