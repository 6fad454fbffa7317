#pragma once

#include "SpeedTestInterface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// Speed test plug-in double: the first server of a list is the best; any named server is usable.
class StandInSpeedTest : public SpeedTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.speedtest")
    Q_INTERFACES(SpeedTestInterface)
public:
    StandInSpeedTest();

    void testServer(const QString& server) override { emit serverUsable(!server.isEmpty()); }
    void chooseServer(const QStringList& servers) override;

private:
    standin::Lifetime m_lifetime{"standin.Dunnet"};
};
