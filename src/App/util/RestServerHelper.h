#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace Server {
class Session;
}

/// Publishes every registered query on the local REST service at "/api/<name>".
class RestServerHelper {
public:
    static RestServerHelper* instance();
    ~RestServerHelper();

    /// Publishes the registry and starts the service on "/Setting/RestServerPort". False, with
    /// nothing published, while an earlier start is not stopped yet: that run is starting, up,
    /// or failed to listen, and `stop` ends it.
    bool start();
    bool stop();

    /// Where the run's access token is written: user-only, in the data root.
    static QString accessTokenFile();

private:
    RestServerHelper();

    /// Answers one GET with the record of the query named by the path.
    void onGet(const std::shared_ptr<Server::Session>& session, const QString& name);
    void onOptions(const std::shared_ptr<Server::Session>& session);
    void reply(const std::shared_ptr<Server::Session>& session, const QString& json);

    std::atomic<bool> m_started{false};
};
