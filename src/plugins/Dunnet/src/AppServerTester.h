#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

/// Times one probe GET per application server, all at once, and names the fastest.
class AppServerTester : public QObject {
    Q_OBJECT
public:
    explicit AppServerTester(const QStringList& servers);
    ~AppServerTester() override;

    /// The server that answered in the strictly smallest time, in key order on ties:
    /// "host:port", the host alone without a port, empty when none answered.
    static QString fastest(const QMap<QUrl, qint64>& times);
    /// The probe request of one server text ("host" or "host:port").
    static QUrl probeUrl(const QString& server);

signals:
    void allFinished(QString bestServer);

public slots:
    void addElapse(QUrl url, qlonglong elapsed);

private:
    void onFinished(QNetworkReply* reply, const QElapsedTimer& timer);

    QMap<QNetworkReply*, const QElapsedTimer*> m_pending;
    QMap<QUrl, qint64> m_times;
    // Last, so that it goes first, with the replies still running.
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
