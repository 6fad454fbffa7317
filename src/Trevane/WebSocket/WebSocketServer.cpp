/*
 * Serves WebSocket upgrades on one path. start builds a GET resource and service settings, and
 * listens on the calling thread so a port that cannot be had fails inside start. It then runs the
 * service on a worker thread. Each GET with the right Connection and Upgrade headers is answered
 * with 101 and an accept key. The new socket's close, error and message handlers lead into the
 * virtual on* hooks. The sockets map holds open connections by peer key; onCreateSession fills it
 * and onClose empties it. runMutex guards the service pointer, the settings and threadRunning,
 * which stop waits on through runEnded.
 */
#include "WebSocketServer.h"

#include "WebSocket.h"
#include "WebSocketMessage.h"

#include "QsLog.h"
#include "Restful/Resource.h"
#include "Restful/Service.h"
#include "Restful/ServiceSettings.h"
#include "Restful/Session.h"
#include "Util.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Server {

namespace {
// Headers compare without regard to case. The unsigned char parameter keeps tolower defined for
// bytes above 127.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}
} // namespace

WebSocketServer::WebSocketServer() = default;

WebSocketServer::~WebSocketServer() {
    stop();
}

bool WebSocketServer::start(const QString& path, int port, bool heartbeat,
                            int heartbeatIntervalMs) {
    // This check runs before the lock is taken. For example, port 0 or 70000 returns false with an
    // ERROR line.
    if (port < 1 || port > 65535) {
        QLOG_ERROR() << "WebSocket service not started: port" << port << "is outside 1..65535";
        return false;
    }
    std::lock_guard<std::mutex> lock(runMutex);
    if (service) {
        QLOG_ERROR() << "WebSocket service not started: it was started before";
        return false;
    }
    auto resource = std::make_shared<Resource>();
    resource->setPath(path.toUtf8().toStdString());
    // Only GET is handled. The handler captures this, so requests must end before the server does;
    // the destructor's stop waits for the service thread.
    resource->setMethodHandler(
        "GET", [this](const std::shared_ptr<Session> session) { upgrade(session); });

    auto settings = std::make_shared<ServiceSettings>();
    settings->setPort(port);
    settings->setConnectionTimeout(std::chrono::seconds(30));
    settings->setWorkerLimit(0);
    // allowedOrigins and limits are read into the settings here, under runMutex, which is why
    // their setters belong before start.
    settings->setAllowedOrigins(allowedOrigins);
    settings->setLimits(limits);

    auto candidate = std::make_shared<Service>();
    // Listening on the calling thread turns a taken port into an exception here and a false
    // return, instead of a failure only the worker thread sees.
    try {
        candidate->listen(settings);
    } catch (const std::exception& e) {
        QLOG_ERROR() << "WebSocket service could not listen on 127.0.0.1:" << port << "-"
                     << e.what();
        return false;
    }
    // service is assigned only after listen succeeded, so a failed start leaves it null and a
    // later start may try again.
    service = candidate;
    service->publish(resource);
    if (heartbeat) {
        // A non-positive interval turns the heartbeat off with an ERROR line but still starts the
        // service.
        if (heartbeatIntervalMs > 0)
            service->schedule(
                [this] {
                    // A throw ends this tick only; the next one runs as usual.
                    try {
                        onBeatHeart();
                    } catch (...) {
                    }
                },
                std::chrono::milliseconds(heartbeatIntervalMs));
        else {
            QLOG_ERROR() << "WebSocket heartbeat off: interval" << heartbeatIntervalMs;
        }
    }
    // threadRunning is set while runMutex is held and before the thread is launched, so a stop
    // that follows always waits for that thread.
    threadRunning = true;
    // The thread holds its own reference to the Service rather than reading the guarded member.
    auto running = service;
    Util::runInThread([this, running, settings, port] {
        try {
            // This call runs until the service ends; only afterwards does the thread clear
            // threadRunning.
            running->start(settings);
        } catch (const std::exception& e) {
            QLOG_ERROR() << "WebSocket service could not listen on 127.0.0.1:" << port << "-"
                         << e.what();
        }
        // The flag is cleared under runMutex and announced on runEnded, which is the condition
        // stop waits for.
        std::lock_guard<std::mutex> lock(runMutex);
        threadRunning = false;
        runEnded.notify_all();
    });
    return true;
}

void WebSocketServer::stop() {
    // The wait releases runMutex so the service thread can take it at its end. If start never
    // succeeded, threadRunning is false and the wait returns at once.
    std::unique_lock<std::mutex> lock(runMutex);
    if (service)
        service->stop();
    runEnded.wait(lock, [this] { return !threadRunning; });
}

bool WebSocketServer::isUp() const {
    std::lock_guard<std::mutex> lock(runMutex);
    // Returns false before start and after a failed listen, since service is null then.
    return service && service->isUp();
}

void WebSocketServer::setLimits(const ServiceLimits& serviceLimits) {
    std::lock_guard<std::mutex> lock(runMutex);
    limits = serviceLimits;
}

void WebSocketServer::setAllowedOrigins(const std::set<std::string>& origins) {
    std::lock_guard<std::mutex> lock(runMutex);
    allowedOrigins = origins;
}

Headers WebSocketServer::build_websocket_handshake_response_headers(
    const std::shared_ptr<const Request>& request) {
    const QByteArray key = QByteArray::fromStdString(request->header("Sec-WebSocket-Key"));
    // The accept value is the Base64 of the SHA-1 of the client's key joined with the fixed GUID
    // that the WebSocket handshake defines.
    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64();
    return {{"Upgrade", "websocket"},
            {"Connection", "Upgrade"},
            {"Sec-WebSocket-Accept", accept.toStdString()}};
}

void WebSocketServer::upgrade(const std::shared_ptr<Session>& session) {
    const auto request = session->request();
    // Connection may list several tokens, such as "keep-alive, Upgrade", so it is searched for
    // "upgrade". Upgrade must equal "websocket" after lowercasing.
    const std::string connection = lowercase(request->header("connection"));
    const std::string upgradeTo = lowercase(request->header("upgrade"));
    if (connection.find("upgrade") != std::string::npos && upgradeTo == "websocket") {
        // The callback runs whether or not the handshake succeeded; onUpgraded tells the two apart
        // by isOpen.
        session->upgrade(101, build_websocket_handshake_response_headers(request),
                         [this](std::shared_ptr<WebSocket> socket) { onUpgraded(socket); });
    } else {
        // Any other request on this path gets 400, for example a plain GET without the upgrade
        // headers.
        session->close(400);
    }
}

void WebSocketServer::onUpgraded(const std::shared_ptr<WebSocket>& socket) {
    // A failed handshake still arrives here, with a closed socket. It gets no handlers and never
    // enters sockets.
    if (!socket->isOpen()) {
        QLOG_DEBUG() << "WebSocket Negotiation Failed: Client closed connection.\n";
        return;
    }
    socket->setCloseHandler([this](std::shared_ptr<WebSocket> closed) { onClose(closed); });
    socket->setErrorHandler([this](std::shared_ptr<WebSocket> failed, std::error_code error) {
        onError(failed, error);
    });
    socket->setMessageHandler(
        [this](std::shared_ptr<WebSocket> from, std::shared_ptr<WebSocketMessage> message) {
            dispatch(from, message);
        });
    // The greeting is queued before onCreateSession runs, so an override of that hook sees a
    // socket that already has it pending.
    socket->send("Socket Connected!");
    onCreateSession(socket);
}

void WebSocketServer::dispatch(const std::shared_ptr<WebSocket>& socket,
                               const std::shared_ptr<WebSocketMessage>& message) {
    switch (message->opcode()) {
    // The connection cleared its open flag when the close frame arrived, so both close calls
    // return without sending. Beast answers the peer's close itself.
    case WebSocketMessage::CONNECTION_CLOSE_FRAME:
        onClose(socket);
        socket->close();
        break;
    case WebSocketMessage::BINARY_FRAME:
        onBinaryMessage(socket, message);
        break;
    case WebSocketMessage::TEXT_FRAME:
        onTextMessage(socket, message);
        break;
    default:
        // A ping was answered with its own payload by the stream; pongs need nothing.
        break;
    }
}

void WebSocketServer::onCreateSession(std::shared_ptr<WebSocket> socket) {
    // emplace keeps an existing entry, so a second socket with the same key leaves the first one
    // in the map.
    sockets.emplace(socket->key(), socket);
}

void WebSocketServer::onClose(std::shared_ptr<WebSocket> socket) {
    if (socket->isOpen())
        socket->close();
    const std::string key = socket->key();
    // Erasing a key that is not present does nothing, so onClose may run more than once for the
    // same socket.
    sockets.erase(key);
    QLOG_DEBUG() << ("Closed connection :" + key).c_str();
}

void WebSocketServer::onError(std::shared_ptr<WebSocket> socket, std::error_code error) {
    const std::string key = socket->key();
    const std::string message = error.message();
    std::fprintf(stderr, "WebSocket Error : '%s' for %s.\n", message.c_str(), key.c_str());
    QLOG_DEBUG() << ("WebSocket Error :" + key + " - " + message).c_str();
}

void WebSocketServer::onTextMessage(std::shared_ptr<WebSocket> socket,
                                    std::shared_ptr<WebSocketMessage> message) {
    QLOG_TRACE() << ("Get msg " + message->data() + " from " + socket->key()).c_str();
}

void WebSocketServer::onBinaryMessage(std::shared_ptr<WebSocket>,
                                      std::shared_ptr<WebSocketMessage> message) {
    (void)message->data();
}

void WebSocketServer::onBeatHeart() {
    // onClose takes the entry out of the map being walked.
    const auto current = sockets;
    for (const auto& entry : current) {
        const auto& socket = entry.second;
        // Open sockets get an empty ping. Sockets that are no longer open but are still in the map
        // go through onClose, which removes them on this beat.
        if (socket->isOpen()) {
            socket->send(std::make_shared<WebSocketMessage>(WebSocketMessage::PING_FRAME));
        } else {
            onClose(socket);
            socket->close();
        }
    }
}

} // namespace Server
