#pragma once

#include "SpeedTestInterface.h"

#include <QSharedPointer>
#include <QtPlugin>

class AppServerTester;
class PingHost;

/// The speed test plug-in: whether an application server answers, and which of a list
/// answers fastest.
class Dunnet : public SpeedTestInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.speedtest")
    Q_INTERFACES(SpeedTestInterface)
public:
    Dunnet();
    ~Dunnet() override;

    void testServer(const QString& server) override;
    void chooseServer(const QStringList& servers) override;

public slots:
    void allFinished(QString bestServer);
    void connectFinished(bool usable);

private:
    QSharedPointer<AppServerTester> m_tester;
    QSharedPointer<PingHost> m_check;
};
