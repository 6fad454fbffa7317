/*
 * Forwards each WebSocket call to its shared WebSocketConnection, which does the work. The handle
 * holds a shared reference, so the connection lives at least as long as the handle.
 */
#include "WebSocket.h"

#include "detail/WebSocketConnection.h"

namespace Server {

WebSocket::WebSocket(std::shared_ptr<WebSocketConnection> connection) : d(std::move(connection)) {}

WebSocket::~WebSocket() = default;

bool WebSocket::isOpen() const {
    return d->isOpen();
}

void WebSocket::close() {
    d->close();
}

void WebSocket::send(const std::string& text) {
    // Plain text is wrapped as a TEXT_FRAME message, so both send overloads reach the connection's
    // one send path.
    d->send(std::make_shared<WebSocketMessage>(WebSocketMessage::TEXT_FRAME, text));
}

void WebSocket::send(const std::shared_ptr<WebSocketMessage>& message) {
    d->send(message);
}

std::string WebSocket::key() const {
    return d->key();
}

void WebSocket::setCloseHandler(const CloseHandler& handler) {
    d->setCloseHandler(handler);
}

void WebSocket::setErrorHandler(const ErrorHandler& handler) {
    d->setErrorHandler(handler);
}

void WebSocket::setMessageHandler(const MessageHandler& handler) {
    d->setMessageHandler(handler);
}

} // namespace Server
