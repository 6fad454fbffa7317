#pragma once

#include "GorskGlobal.h"

#include <QObject>
#include <QString>
#include <QStringList>

/// Contract of the speed test plug-in: checks application servers and picks the fastest.
class GORSK_EXPORT SpeedTestInterface : public QObject {
    Q_OBJECT
public:
    SpeedTestInterface();
    ~SpeedTestInterface() override;

    /// The answer is serverUsable.
    virtual void testServer(const QString& server) = 0;
    /// The answer is bestServer.
    virtual void chooseServer(const QStringList& servers) = 0;

signals:
    void serverUsable(bool usable);
    /// "host:port" (the host alone when the address names no port); empty when none answered.
    void bestServer(const QString& url);
};

Q_DECLARE_INTERFACE(SpeedTestInterface, "com.kvel.pelorin.plugins.speedtest")
