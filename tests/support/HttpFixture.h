#pragma once

// The backend stand-in for client tests: a scripted HTTP server on 127.0.0.1 (see
// RecordingHttpServer.h beside this file for what it records and how it answers) with the program's
// API root pointed at it. Link PelorinHttpTestSupport and include "support/HttpFixture.h".

#include "TestSupport.h"
#include "support/RecordingHttpServer.h"

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace testhttp {

/// Owns the server and points "/Setting/AppServer" (plain http) at it while it lives.
class HttpFixture {
public:
    HttpFixture() {
        AppConfig& config = Configurations::get()->appConfig;
        m_savedServer = config.appServer;
        m_savedScheme = config.serverScheme;
        pointRootAtServer();
    }
    ~HttpFixture() {
        AppConfig& config = Configurations::get()->appConfig;
        config.appServer = m_savedServer;
        config.serverScheme = m_savedScheme;
    }
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    /// "127.0.0.1:<port>", the app-server setting's form.
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    /// "http://127.0.0.1:<port>", for settings that take a scheme and a host.
    QString origin() const { return QStringLiteral("http://") + hostPort(); }
    void pointRootAtServer() {
        AppConfig& config = Configurations::get()->appConfig;
        config.appServer = hostPort();
        config.serverScheme = QStringLiteral("http");
    }

    /// Points the main backend and the object store ("<server>/oss", with test credentials)
    /// at the server as well.
    void pointServicesAtServer() {
        AppConfig& config = Configurations::get()->appConfig;
        config.setValue(ServiceSettings::StorageKeyIdKey, QStringLiteral("key-id"));
        config.setValue(ServiceSettings::StorageKeySecretKey, QStringLiteral("key-secret"));
        config.setValue(ServiceSettings::StorageBucketKey, QStringLiteral("bucket"));
        config.setValue(ServiceSettings::StorageBucketUrlKey, server.url(QStringLiteral("/oss")));
        config.setValue(ServiceSettings::MainClientUrlKey, origin());
    }

    /// Runs the event loop until `count` requests arrived, within the suite's wait.
    bool waitForRequests(int count) {
        return testsupport::waitUntil([&] { return server.requests.size() >= count; });
    }
    /// The same within `timeoutMs`.
    bool waitForRequests(int count, int timeoutMs) {
        return testsupport::waitUntil([&] { return server.requests.size() >= count; }, timeoutMs);
    }
    const RecordedRequest& last() const { return server.requests.last(); }
    /// The last request's body as a JSON object (empty when it is none).
    QJsonObject lastJson() const { return QJsonDocument::fromJson(last().body).object(); }

    /// A reply body in the backend's envelope.
    static QByteArray envelope(const QByteArray& rc, const QByteArray& data = "{}",
                               const QByteArray& msg = "ok") {
        return "{\"rc\":\"" + rc + "\",\"msg\":\"" + msg + "\",\"data\":" + data + "}";
    }

    RecordingHttpServer server;

private:
    QString m_savedServer;
    QString m_savedScheme;
};

} // namespace testhttp
