#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

/// One reachability check of an application server by its probe GET.
class PingHost : public QObject {
    Q_OBJECT
public:
    explicit PingHost(const QString& server);
    ~PingHost() override;

signals:
    void connectFinished(bool usable);

private:
    QNetworkAccessManager* m_manager;
};
