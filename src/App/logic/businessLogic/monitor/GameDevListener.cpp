#include "logic/businessLogic/monitor/GameDevListener.h"

GameDevListener::GameDevListener(DeviceContext* context) : IDeviceListener(context) {}

GameDevListener::~GameDevListener() = default;

// Reading the device arrives with the device-connection layer; until then there is nothing to
// start or stop.
void GameDevListener::startListen() {}

void GameDevListener::stopListen() {}
