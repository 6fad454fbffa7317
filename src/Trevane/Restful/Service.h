#pragma once

#include "Request.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace Server {

class Resource;
class ServiceCore;
class ServiceSettings;
class Session;

/// An HTTP service on 127.0.0.1: published resources, a blocking run, a stop from any thread.
class TREVANE_EXPORT Service {
public:
    using ReadyHandler = std::function<void(Service&)>;
    /// Gets the status, the reason and the session to answer (never null).
    using ErrorHandler =
        std::function<void(int status, const std::exception& error, std::shared_ptr<Session>)>;

    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /// Before `start`: later resources are not served by a run already going.
    void publish(const std::shared_ptr<const Resource>& resource);
    void setReadyHandler(const ReadyHandler& handler);
    void setErrorHandler(const ErrorHandler& handler);
    /// Runs the task every interval while the service runs (on the service thread with worker
    /// limit 0, else on a worker).
    void schedule(const std::function<void()>& task, std::chrono::milliseconds interval);

    /// Binds and listens on the calling thread, so a port that cannot be had is known at once;
    /// throws (a std::runtime_error) when it cannot. `start` then serves with these settings.
    void listen(const std::shared_ptr<const ServiceSettings>& settings);
    /// Listens, unless `listen` did, and serves until `stop`. Throws (a std::runtime_error)
    /// when the port cannot be bound. A service runs once.
    void start(const std::shared_ptr<const ServiceSettings>& settings);
    /// From any thread, also before `start` has begun listening: `start` then returns at once.
    void stop();
    bool isUp() const;
    /// The port listened on, 0 before the service is up.
    int port() const;

private:
    std::shared_ptr<ServiceCore> d;
};

} // namespace Server
