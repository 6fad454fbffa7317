#pragma once

#include "HandlerPace.h"
#include "HttpConnection.h"

#include "Restful/Service.h"
#include "Restful/ServiceSettings.h"
#include "Tool/RateLimitedLog.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Server {

class LiveConnection;
class WorkerPool;

/// What a `Service` is made of; connections keep it (and so the I/O context) alive.
class ServiceCore : public std::enable_shared_from_this<ServiceCore> {
public:
    ServiceCore();
    ~ServiceCore();

    /// Binds and listens, close-on-exec so that programs we start hold none of our sockets;
    /// throws when the port cannot be had. Once; `run` does it when nobody did.
    void open(const std::shared_ptr<const ServiceSettings>& settings);
    void run(Service& owner, const std::shared_ptr<const ServiceSettings>& settings);
    void stop();
    bool stopping() const { return m_stopRequested.load(); }
    bool isUp() const { return m_up.load(); }
    int port() const { return m_port.load(); }
    const ServiceSettings& settings() const { return *m_settings; }
    boost::asio::io_context& io() { return m_io; }

    /// On the connection's strand, once a request is read: checks it and hands it to its handler.
    void route(const std::shared_ptr<HttpConnection>& connection);
    /// Any thread: the error handler answers, else a plain answer with the status.
    void reportError(int status, const std::string& what,
                     const std::shared_ptr<HttpConnection>& connection);
    void enroll(const std::shared_ptr<LiveConnection>& connection);
    void withdraw(LiveConnection* connection);
    /// A connection left the unadmitted ones (its request passed the checks, or it closed).
    void leftUnadmitted() { --m_unadmitted; }
    /// One line a second at most about refused clients, however many there are.
    void noteRefusal(const std::string& what);

    std::vector<std::shared_ptr<const Resource>> resources;
    Service::ReadyHandler readyHandler;
    Service::ErrorHandler errorHandler;
    std::vector<std::pair<std::function<void()>, std::chrono::milliseconds>> scheduled;

private:
    void accept();
    void acceptRetryLater();
    /// Takes the connections waiting on the listener, a bounded number per turn.
    void acceptWaiting();
    /// `requestWaits`: a whole request without a body is there already, so the connection
    /// takes no place among the unadmitted.
    void take(HttpConnection::Strand strand, boost::asio::ip::tcp::socket socket, std::string peer,
              bool requestWaits);
    void makeRoomForUnadmitted();
    void arm(const std::shared_ptr<boost::asio::steady_timer>& timer,
             const std::function<void()>& task, std::chrono::milliseconds interval);
    bool hostAllowed(const std::string& host) const;
    bool tokenPresented(const Request& request) const;
    void cleanUp();

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_acceptRetry;
    std::shared_ptr<const ServiceSettings> m_settings;
    /// A published path: its resource and the pace of its handlers that may run inline.
    struct Route {
        std::shared_ptr<const Resource> resource;
        std::map<std::string, std::shared_ptr<HandlerPace>> paces;
    };
    std::map<std::string, Route> m_routes;

    std::shared_ptr<WorkerPool> m_pool;
    std::vector<std::shared_ptr<boost::asio::steady_timer>> m_timers;
    bool m_opened = false;
    bool m_ran = false;
    // Accepting steps only (one at a time): connections in the order accepted, the oldest
    // unadmitted first out.
    std::deque<std::weak_ptr<HttpConnection>> m_admission;
    std::atomic<std::size_t> m_unadmitted{0};
    RateLimitedLog m_refusals;
    std::atomic<bool> m_up{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_port{0};
    std::mutex m_liveMutex;
    std::unordered_map<LiveConnection*, std::weak_ptr<LiveConnection>> m_live;
};

} // namespace Server
