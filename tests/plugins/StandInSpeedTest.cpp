#include "StandInSpeedTest.h"

#include "StandInCounter.h"

StandInSpeedTest::StandInSpeedTest() { standin::noteCreated("standin.Dunnet"); }

void StandInSpeedTest::chooseServer(const QStringList& servers)
{
    emit bestServer(servers.isEmpty() ? QString() : servers.first());
}
