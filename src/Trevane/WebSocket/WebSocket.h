#pragma once

#include "TrevaneGlobal.h"

#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace Server {

class WebSocketConnection;
class WebSocketMessage;

/// One open WebSocket connection; safe to use from any thread.
class TREVANE_EXPORT WebSocket {
public:
    using CloseHandler = std::function<void(std::shared_ptr<WebSocket>)>;
    using ErrorHandler = std::function<void(std::shared_ptr<WebSocket>, std::error_code)>;
    using MessageHandler =
        std::function<void(std::shared_ptr<WebSocket>, std::shared_ptr<WebSocketMessage>)>;

    explicit WebSocket(std::shared_ptr<WebSocketConnection> connection);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    /// False once either side began the closing handshake or the connection broke.
    bool isOpen() const;
    /// Starts the closing handshake with the peer's own status, or 1000 when it sent none.
    void close();
    /// A text frame.
    void send(const std::string& text);
    /// A text, binary, ping, pong or close frame.
    void send(const std::shared_ptr<WebSocketMessage>& message);
    /// The peer as "address:port".
    std::string key() const;

    /// Called once when the connection ends without a close frame from the peer.
    void setCloseHandler(const CloseHandler& handler);
    /// Called when the connection breaks with an error.
    void setErrorHandler(const ErrorHandler& handler);
    /// Text and binary messages, and the close, ping and pong frames the peer sends.
    void setMessageHandler(const MessageHandler& handler);

private:
    std::shared_ptr<WebSocketConnection> d;
};

} // namespace Server
