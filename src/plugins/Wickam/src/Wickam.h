#pragma once

#include "ProxyTestInterface.h"

#include <QSharedPointer>
#include <QtPlugin>

class ProxySpeedTester;

/// The proxy test plug-in: connection times to the speech service directly and per proxy,
/// and the developer's tester dialog.
class Wickam : public ProxyTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.proxytest")
    Q_INTERFACES(ProxyTestInterface)
public:
    Wickam();
    ~Wickam() override;

    void setProxyList(const QString& proxyList) override;
    void setEngineConfigs(const QString& engineConfigs) override;
    void showTestDialog() override;
    void testProxySpeed() override;

public slots:
    void onSwitchProxy(QString proxy);
    void testFinished(QMap<QString, qint64>& elaps);

private:
    QSharedPointer<ProxySpeedTester> m_tester;
};
