#pragma once

#include "TrevaneGlobal.h"

#include "Restful/Request.h"
#include "Restful/ServiceLimits.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace Server {

class Service;
class Session;
class WebSocket;
class WebSocketMessage;

/// A WebSocket endpoint on one path of 127.0.0.1 whose events go to overridable handlers,
/// all on its one service thread. A class whose overrides use its own members calls `stop`
/// in its destructor, before those members go.
class TREVANE_EXPORT WebSocketServer {
public:
    WebSocketServer();
    /// Stops the service and waits for its thread.
    virtual ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    /// Listens on 127.0.0.1 and the port, then serves on a new thread and returns; once per
    /// object. False, with an ERROR line, when the port cannot be had. With the heartbeat on,
    /// `onBeatHeart` runs every interval.
    bool start(const QString& path, int port, bool heartbeat, int heartbeatIntervalMs);
    /// Closes every connection and waits for the service thread to end. Any thread but the
    /// service thread; a second call does nothing.
    void stop();
    bool isUp() const;
    /// Page origins whose upgrades are accepted; a request with another "Origin" gets 403.
    /// Empty (the default) refuses every request that names an origin. Before `start`.
    void setAllowedOrigins(const std::set<std::string>& origins);
    /// Bounds on connections, their first request and their silence. Before `start`.
    void setLimits(const ServiceLimits& limits);

protected:
    virtual void onCreateSession(std::shared_ptr<WebSocket> socket);
    virtual void onClose(std::shared_ptr<WebSocket> socket);
    virtual void onError(std::shared_ptr<WebSocket> socket, std::error_code error);
    virtual void onTextMessage(std::shared_ptr<WebSocket> socket,
                               std::shared_ptr<WebSocketMessage> message);
    virtual void onBinaryMessage(std::shared_ptr<WebSocket> socket,
                                 std::shared_ptr<WebSocketMessage> message);
    virtual void onBeatHeart();

    /// The open connections by key, touched on the service thread only.
    std::map<std::string, std::shared_ptr<WebSocket>> sockets;

private:
    static Headers
    build_websocket_handshake_response_headers(const std::shared_ptr<const Request>& request);
    void upgrade(const std::shared_ptr<Session>& session);
    void onUpgraded(const std::shared_ptr<WebSocket>& socket);
    void dispatch(const std::shared_ptr<WebSocket>& socket,
                  const std::shared_ptr<WebSocketMessage>& message);

    std::shared_ptr<Service> service;
    std::set<std::string> allowedOrigins;
    ServiceLimits limits;
    mutable std::mutex runMutex;
    std::condition_variable runEnded;
    bool threadRunning = false;
};

} // namespace Server
