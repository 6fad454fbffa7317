#include "logic/businessLogic/monitor/WinRtBleListener.h"

WinRtBleListener::WinRtBleListener(DeviceContext* context) : IDeviceListener(context) {}

WinRtBleListener::~WinRtBleListener() = default;

// Reading the device arrives with the device-connection layer; until then there is nothing to
// start or stop.
void WinRtBleListener::startListen() {}

void WinRtBleListener::stopListen() {}
