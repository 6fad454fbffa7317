#include "logic/businessLogic/monitor/SystemMsgListener.h"

SystemMsgListener::SystemMsgListener(DeviceContext* context) : IDeviceListener(context) {}

SystemMsgListener::~SystemMsgListener() = default;

// Reading the device arrives with the device-connection layer; until then there is nothing to
// start or stop.
void SystemMsgListener::startListen() {}

void SystemMsgListener::stopListen() {}
