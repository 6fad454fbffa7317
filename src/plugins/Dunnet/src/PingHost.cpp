/*
 * Checks one server with a single probe GET sent at construction. connectFinished then reports
 * whether the reply finished without a network error.
 */
#include "PingHost.h"

#include "AppServerTester.h"

#include "QsLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

PingHost::PingHost(const QString& server) : m_manager(new QNetworkAccessManager(this)) {
    QNetworkRequest request(AppServerTester::probeUrl(server));
    // An unresponsive server reports false after 3000 ms without progress rather than leaving the
    // check open.
    request.setTransferTimeout(3000);
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const bool usable = reply->error() == QNetworkReply::NoError;
        if (!usable)
            QLOG_DEBUG() << "request url " << reply->url().toString() << " failed. "
                         << reply->errorString();
        reply->deleteLater();
        // The emission is the last step, so a receiver that discards this check does not run into
        // code that still uses it.
        emit connectFinished(usable);
    });
}

PingHost::~PingHost() = default;
