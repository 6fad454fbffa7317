#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace Server {
class Session;
}

/// Publishes every registered query on the local REST service at "/api/<name>".
class RestServerHelper {
public:
    static RestServerHelper* instance();
    ~RestServerHelper();

    /// Publishes the registry and starts the service on "/Setting/RestServerPort". False, with
    /// nothing published, while an earlier run is starting or up. A run that ended without
    /// this helper (stopped through `Server::RestServer::Stop`, or a port that could not be
    /// bound) does not count: the next start publishes the registry once, afresh.
    bool start();
    bool stop();
    /// Whether a run is starting or up, as the service itself tells.
    bool isStarted() const;

    /// Where the run's access token is written: user-only, in the data root.
    static QString accessTokenFile();

    /// The origins whose pages may call the service, asked at each start; the start gives the
    /// program's own pages. Until then no origin is allowed.
    using OriginList = QStringList (*)();
    static void setAllowedOrigins(OriginList origins) { s_allowedOrigins = origins; }

private:
    RestServerHelper();

    /// Answers one GET with the record of the query named by the path.
    void onGet(const std::shared_ptr<Server::Session>& session, const QString& name);
    void onOptions(const std::shared_ptr<Server::Session>& session);
    void reply(const std::shared_ptr<Server::Session>& session, const QString& json);

    /// Serialises start and stop; the state itself is the service's.
    mutable std::mutex m_lock;
    inline static std::atomic<OriginList> s_allowedOrigins{nullptr};
};
