/*
 * Sends one probe GET to every given server at once and times each one from just before it is sent
 * until its reply finishes. Each finished handler stores the time of a successful reply in m_times
 * and removes the reply from m_pending. When m_pending becomes empty, the fastest stored server is
 * emitted once through allFinished. PingHost reuses probeUrl so that both checks hit the same
 * endpoint.
 */
#include "AppServerTester.h"

#include "QsLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

#include <limits>
#include <memory>

QUrl AppServerTester::probeUrl(const QString& server) {
    return QUrl(QStringLiteral("http://%1/api/api-product/ipBlack/getClientIpAddress").arg(server),
                QUrl::TolerantMode);
}

AppServerTester::AppServerTester(const QStringList& servers)
    : m_manager(new QNetworkAccessManager(this)) {
    for (const QString& server : servers) {
        QNetworkRequest request(probeUrl(server));
        // After 3000 ms without progress the reply finishes with an error instead of hanging, so
        // the pending map can still empty.
        request.setTransferTimeout(3000);
        // The finished handler owns the timer; the pending map only refers to it.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        QNetworkReply* reply = m_manager->get(request);
        // An empty server list sends no request, and allFinished is then never emitted.
        m_pending.insert(reply, timer.get());
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, timer] { onFinished(reply, *timer); });
    }
}

AppServerTester::~AppServerTester() {
    // Replies still running go with the manager and report nothing.
    for (QNetworkReply* reply : m_pending.keys())
        disconnect(reply, nullptr, this, nullptr);
}

void AppServerTester::onFinished(QNetworkReply* reply, const QElapsedTimer& timer) {
    // The time is read when the handler runs, so it also includes any delay in the event loop.
    const qint64 elapsed = timer.elapsed();
    // Only successful replies enter m_times; a failed reply only leaves the pending map.
    if (reply->error() == QNetworkReply::NoError)
        addElapse(reply->url(), elapsed);
    else
        QLOG_DEBUG() << "request url " << reply->url().toString() << " failed. "
                     << reply->errorString();
    qDebug() << "Response from" << reply->url().toString() << "in" << elapsed << "milliseconds";
    reply->deleteLater();
    // The reply is removed before the emptiness check, so the last reply to finish is the one that
    // triggers the emission.
    m_pending.remove(reply);
    if (!m_pending.isEmpty())
        return;
    // A receiver may replace this tester from its slot: nothing here runs after the emission.
    emit allFinished(fastest(m_times));
}

void AppServerTester::addElapse(QUrl url, qlonglong elapsed) {
    QLOG_DEBUG() << "url:" << url << ", elapsed:" << elapsed;
    m_times.insert(url, elapsed);
}

QString AppServerTester::fastest(const QMap<QUrl, qint64>& times) {
    // Starting at the largest qint64 makes any stored time smaller. The strict < keeps the first
    // key in QMap order on a tie. For example, {a:120, b:80, c:80} gives b.
    qint64 best = std::numeric_limits<qint64>::max();
    QUrl chosen;
    for (auto it = times.begin(); it != times.end(); ++it) {
        if (it.value() < best) {
            best = it.value();
            chosen = it.key();
        }
    }
    // An empty map leaves chosen as a default QUrl, which is invalid, so the result is an empty
    // string.
    if (!chosen.isValid())
        return QString();
    const QString host = chosen.host(QUrl::FullyDecoded);
    const int port = chosen.port();
    return port < 0 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
}
