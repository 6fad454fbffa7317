#include "StandInSpeedTest.h"

StandInSpeedTest::StandInSpeedTest() = default;

void StandInSpeedTest::chooseServer(const QStringList& servers) {
    emit bestServer(servers.isEmpty() ? QString() : servers.first());
}
