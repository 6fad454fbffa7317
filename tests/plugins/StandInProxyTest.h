#pragma once

#include "ProxyTestInterface.h"

#include "StandInCounter.h"
#include <QStringList>

#include <QtPlugin>

/// Proxy test plug-in double: every proxy of the list takes 1 ms.
class StandInProxyTest : public ProxyTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.proxytest")
    Q_INTERFACES(ProxyTestInterface)
public:
    StandInProxyTest();

    void setProxyList(const QString& proxyList) override;
    void setEngineConfigs(const QString&) override {}
    void showTestDialog() override {}
    void testProxySpeed() override;

private:
    QStringList m_proxies;
    standin::Lifetime m_lifetime{"standin.Wickam"};
};
