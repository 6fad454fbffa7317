#pragma once

#include "SpeedTestInterface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// Speed test plug-in double: the first server of a list is the best; any named server is usable.
/// A test may script it through dynamic properties: "answers" (QStringList) are the successive
/// bestServer answers, "usable" (bool) the serverUsable answer; every call is recorded in
/// "chooseCalls" (list of the server lists) and "testCalls" (the servers tested).
class StandInSpeedTest : public SpeedTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.speedtest")
    Q_INTERFACES(SpeedTestInterface)
public:
    StandInSpeedTest();

    void testServer(const QString& server) override;
    void chooseServer(const QStringList& servers) override;

private:
    standin::Lifetime m_lifetime{"standin.Dunnet"};
};
