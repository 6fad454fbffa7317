#pragma once

#include "Restful/Request.h"
#include "Restful/detail/LiveConnection.h"
#include "WebSocket/WebSocket.h"
#include "WebSocket/WebSocketMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

class ServiceCore;

/// The Beast stream behind one `WebSocket`: handshake, read loop and an ordered send queue,
/// all on the strand of the connection it came from.
class WebSocketConnection : public LiveConnection,
                            public std::enable_shared_from_this<WebSocketConnection> {
public:
    WebSocketConnection(std::shared_ptr<ServiceCore> core, boost::asio::ip::tcp::socket socket,
                        std::string peer);
    ~WebSocketConnection() override;

    /// Answers the handshake; `done` gets the socket, open only when it succeeded.
    void accept(boost::beast::http::request<boost::beast::http::string_body> request,
                const Headers& headers,
                const std::function<void(std::shared_ptr<WebSocket>)>& done);
    void shutdown() override;

    bool isOpen() const { return m_open.load(); }
    void close();
    void send(const std::shared_ptr<WebSocketMessage>& message);
    const std::string& key() const { return m_peer; }

    void setCloseHandler(const WebSocket::CloseHandler& handler);
    void setErrorHandler(const WebSocket::ErrorHandler& handler);
    void setMessageHandler(const WebSocket::MessageHandler& handler);

private:
    void read();
    void onRead(const boost::system::error_code& error);
    void onControl(boost::beast::websocket::frame_type kind, boost::beast::string_view payload);
    void deliver(const std::shared_ptr<WebSocketMessage>& message);
    void enqueue(const std::shared_ptr<WebSocketMessage>& message);
    void writeNext();
    void finish();

    std::shared_ptr<ServiceCore> m_core;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_stream;
    boost::beast::flat_buffer m_buffer;
    std::string m_peer;
    std::atomic<bool> m_open{false};
    bool m_closing = false; // this side sent, or queued, its close frame
    bool m_peerClosed = false;
    bool m_finished = false;
    std::deque<std::shared_ptr<WebSocketMessage>> m_outbox;
    bool m_writing = false;
    // Keeps the public object alive while the connection runs; dropped when it ends.
    std::shared_ptr<WebSocket> m_owner;
    mutable std::mutex m_handlerMutex;
    WebSocket::CloseHandler m_closeHandler;
    WebSocket::ErrorHandler m_errorHandler;
    WebSocket::MessageHandler m_messageHandler;
};

} // namespace Server
