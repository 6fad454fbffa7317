#pragma once

#include <QObject>
#include <QString>

#include <memory>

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
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
