#pragma once

#include "GorskGlobal.h"

#include <QMap>
#include <QObject>
#include <QString>

/// Contract of the proxy test plug-in: times the engine connection directly and per proxy.
class GORSK_EXPORT ProxyTestInterface : public QObject {
    Q_OBJECT
public:
    ProxyTestInterface();
    ~ProxyTestInterface() override;

    /// Proxies separated by ";".
    virtual void setProxyList(const QString& proxyList) = 0;
    /// One JSON array text of engine records.
    virtual void setEngineConfigs(const QString& engineConfigs) = 0;
    virtual void showTestDialog() = 0;
    /// The result arrives by speedTestFinished.
    virtual void testProxySpeed() = 0;

signals:
    void switchProxy(const QString& url);
    /// Milliseconds per proxy; a receiver that keeps the map copies it.
    void speedTestFinished(QMap<QString, qint64>& elaps);
};

Q_DECLARE_INTERFACE(ProxyTestInterface, "com.kvel.pelorin.plugins.proxytest")
