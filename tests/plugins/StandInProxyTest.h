#pragma once

#include "ProxyTestInterface.h"

#include "StandInCounter.h"
#include <QStringList>

#include <QtPlugin>

/// Proxy test plug-in double: every proxy of the list takes 1 ms.
/// It records what it is given in the dynamic properties "engineConfigs", "proxyList" and
/// "testCalls"; with "deferAnswer" set, the answer waits for a call of answer().
class StandInProxyTest : public ProxyTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.proxytest")
    Q_INTERFACES(ProxyTestInterface)
public:
    StandInProxyTest();

    void setProxyList(const QString& proxyList) override;
    void setEngineConfigs(const QString& configs) override {
        setProperty("engineConfigs", configs);
    }
    void showTestDialog() override {}
    void testProxySpeed() override;
    /// Sends the timings of the current list.
    Q_INVOKABLE void answer();
    /// How many connections the finished signal has.
    Q_INVOKABLE int finishedReceivers() const {
        return receivers(SIGNAL(speedTestFinished(QMap<QString, qint64>&)));
    }

private:
    QStringList m_proxies;
    standin::Lifetime m_lifetime{"standin.Wickam"};
};
