#pragma once

#include "TrevaneGlobal.h"

#include "ServiceLimits.h"

#include <QString>

#include <memory>
#include <set>
#include <string>

namespace Server {

class Resource;
class Service;

/// The process's one REST service: resources added while it is stopped, then one run on
/// 127.0.0.1 per `Start`, ended by `Stop`.
class TREVANE_EXPORT RestServer {
public:
    RestServer() = delete;

    /// Published at the next `Start`; `Stop` forgets it.
    static void AddResource(std::shared_ptr<Resource> resource);
    /// Binds the port, then serves on a new thread and returns before the service is up
    /// (`IsStarted` tells when it is). False, with an error line, for a port outside 1..65535,
    /// a port that cannot be bound, or while a run is starting or up.
    static bool Start(int port, int workLimit);
    /// Closes the listener and every connection, drops waiting requests, forgets the
    /// resources and waits for the service thread; a handler still running is not waited
    /// for and its answer is dropped.
    static bool Stop();
    static bool IsStarted();
    /// Whether a run is starting or up: true from `Start` until its thread ends, which it
    /// does after `Stop` or when the port could not be bound.
    static bool IsRunning();
    /// The I/O threads of a run with workers: one a core, up to four.
    static unsigned IoThreadsWithWorkers();

    /// Page origins allowed to call the service; a request with another "Origin" gets 403.
    static void SetAllowedOrigins(const std::set<std::string>& origins);
    /// Bounds for the next runs.
    static void SetLimits(const ServiceLimits& limits);
    /// Where `Start` writes the run's access token, readable by the user only. Empty: nowhere.
    static void SetAccessTokenFile(const QString& path);
    /// The token every request but a preflight must carry in this run; empty when stopped.
    static std::string AccessToken();

private:
    static void ReadyMethod(Service& service);
};

} // namespace Server
