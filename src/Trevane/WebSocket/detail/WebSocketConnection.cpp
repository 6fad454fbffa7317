/*
 * Drives one Beast WebSocket stream. accept enrolls with the ServiceCore and sets the timeouts,
 * the size limit, the response headers and a control-frame callback, then starts the handshake.
 * After a successful handshake, a read loop turns each message into a WebSocketMessage for the
 * message handler. Sends from any thread are posted to the stream's executor and go out one at a
 * time from m_outbox, each completion starting the next. The flags m_open, m_closing, m_peerClosed
 * and m_finished decide which callbacks still act. finish closes the socket, withdraws from the
 * core and drops m_owner.
 */
#include "WebSocketConnection.h"

#include "Restful/detail/ServiceCore.h"

#include "QsLog.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>

namespace Server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {
// A control frame carries at most 125 bytes (RFC 6455 section 5.5); the rest is cut.
websocket::ping_data controlPayload(const std::string& data) {
    websocket::ping_data payload;
    payload.assign(data.data(), std::min(data.size(), payload.max_size()));
    return payload;
}

template <typename Handler, typename... Args>
void callGuarded(const Handler& handler, Args&&... args) {
    // An empty handler is skipped. Any exception is logged here, so it does not unwind into the
    // Beast completion handler that called it.
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        QLOG_ERROR() << "WebSocket handler failed:" << e.what();
    } catch (...) {
        QLOG_ERROR() << "WebSocket handler failed";
    }
}
} // namespace

WebSocketConnection::WebSocketConnection(std::shared_ptr<ServiceCore> core,
                                         asio::ip::tcp::socket socket, std::string peer)
    : m_core(std::move(core)), m_stream(std::move(socket)), m_peer(std::move(peer)) {}

WebSocketConnection::~WebSocketConnection() {
    // Withdrawing here as well as in finish covers connections dropped while the core was
    // stopping, whose callbacks return before reaching finish.
    m_core->withdraw(this);
}

void WebSocketConnection::accept(http::request<http::string_body> request, const Headers& headers,
                                 const std::function<void(std::shared_ptr<WebSocket>)>& done) {
    auto self = shared_from_this();
    m_core->enroll(self);
    // The WebSocket handle and this connection hold each other until finish or shutdown resets
    // m_owner.
    m_owner = std::make_shared<WebSocket>(self);
    // A connection from which nothing arrives, not even the answer to the ping sent halfway
    // through, is closed after a bounded time, so dead or stalled clients cannot hold the
    // connection places.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = m_core->settings().limits().webSocketIdleTimeout;
    timeouts.keep_alive_pings = true;
    m_stream.set_option(timeouts);
    // Beast would gather up to 16 MiB per message; one request body's bound holds here too.
    m_stream.read_message_max(m_core->settings().limits().maxBodyBytes);
    m_stream.set_option(
        websocket::stream_base::decorator([headers](websocket::response_type& response) {
            // Headers are added only to a 101 answer, so the error response to a refused handshake
            // carries none of them.
            if (response.result() != http::status::switching_protocols)
                return;
            for (const auto& header : headers)
                response.set(header.first, header.second);
        }));
    m_stream.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        onControl(kind, payload);
    });
    // The request is held in a shared_ptr captured by the completion handler, so it outlives this
    // call for as long as the handshake runs.
    auto keptRequest = std::make_shared<http::request<http::string_body>>(std::move(request));
    m_stream.async_accept(
        *keptRequest, [self, keptRequest, done](const boost::system::error_code& error) {
            // Once the core is stopping, the handler does nothing, not even call done, so
            // onUpgraded never sees these connections.
            if (self->m_core->stopping())
                return;
            // owner is copied before finish, which resets m_owner, so done still receives the
            // socket when the handshake fails.
            auto owner = self->m_owner;
            if (error) {
                QLOG_DEBUG() << "WebSocket handshake refused:" << error.message().c_str();
                self->finish();
            } else {
                self->m_open = true;
            }
            callGuarded(done, owner);
            // Reading starts only after done has installed the handlers, so no message arrives
            // before the message handler is set. Reading is skipped if the connection finished in
            // the meantime.
            if (!error && !self->m_finished)
                self->read();
        });
}

void WebSocketConnection::shutdown() {
    // Unlike finish, shutdown calls no handler and does not withdraw from the core. The read that
    // fails afterwards returns early because m_finished is set.
    m_open = false;
    m_finished = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(m_stream).socket().close(ignored);
    m_owner.reset();
}

void WebSocketConnection::read() {
    m_stream.async_read(m_buffer,
                        [self = shared_from_this()](const boost::system::error_code& error,
                                                    std::size_t) { self->onRead(error); });
}

void WebSocketConnection::onRead(const boost::system::error_code& error) {
    if (m_core->stopping() || m_finished)
        return;
    if (!error) {
        // async_read gathers a whole message, so got_text gives its kind. CONTINUATION_FRAME is
        // never produced here.
        auto message = std::make_shared<WebSocketMessage>(
            m_stream.got_text() ? WebSocketMessage::TEXT_FRAME : WebSocketMessage::BINARY_FRAME,
            beast::buffers_to_string(m_buffer.data()));
        // The buffer is emptied so the next message does not begin after this one's bytes.
        m_buffer.consume(m_buffer.size());
        deliver(message);
        // deliver runs user handlers; the loop continues only if the connection has not finished
        // in the meantime.
        if (!m_finished)
            read();
        return;
    }
    m_open = false;
    // A close frame from the peer was delivered as a message; one answering our own close
    // ends a closing we started. Anything else ended the connection under us.
    if (!m_peerClosed && !m_closing) {
        WebSocket::ErrorHandler onError;
        WebSocket::CloseHandler onClose;
        {
            // Handlers are copied under the mutex and called outside it, so a handler may replace
            // handlers without a deadlock.
            std::lock_guard<std::mutex> lock(m_handlerMutex);
            onError = m_errorHandler;
            onClose = m_closeHandler;
        }
        // A clean close or a cancelled read skips the error handler but still reaches the close
        // handler.
        if (error != websocket::error::closed && error != asio::error::operation_aborted)
            callGuarded(onError, m_owner, std::error_code(error));
        callGuarded(onClose, m_owner);
    }
    finish();
}

void WebSocketConnection::onControl(websocket::frame_type kind, beast::string_view payload) {
    // Beast has already answered a ping with a pong of the same payload, and answers a close
    // frame with the peer's own status (1000 when it gave none).
    switch (kind) {
    case websocket::frame_type::ping:
        deliver(std::make_shared<WebSocketMessage>(WebSocketMessage::PING_FRAME,
                                                   std::string(payload.data(), payload.size())));
        break;
    case websocket::frame_type::pong:
        deliver(std::make_shared<WebSocketMessage>(WebSocketMessage::PONG_FRAME,
                                                   std::string(payload.data(), payload.size())));
        break;
    case websocket::frame_type::close: {
        // Any close frame ends sending at once, including one that answers our own close.
        m_open = false;
        // A close frame that answers our own close ends a closing this side started, and it is not
        // delivered.
        if (m_closing)
            break;
        m_peerClosed = true;
        // The data is rebuilt like a wire close payload: the code in two big-endian bytes, then
        // the payload Beast passed. For example, code 1001 with "bye" gives 0x03 0xE9 'b' 'y' 'e'.
        // With code 0 the data stays empty.
        const auto code = static_cast<std::uint16_t>(m_stream.reason().code);
        std::string data;
        if (code != 0) {
            data.push_back(char(code >> 8));
            data.push_back(char(code & 0xff));
            data += std::string(payload.data(), payload.size());
        }
        deliver(std::make_shared<WebSocketMessage>(WebSocketMessage::CONNECTION_CLOSE_FRAME, data));
        break;
    }
    }
}

void WebSocketConnection::deliver(const std::shared_ptr<WebSocketMessage>& message) {
    WebSocket::MessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        handler = m_messageHandler;
    }
    callGuarded(handler, m_owner, message);
}

void WebSocketConnection::close() {
    // exchange lets only the first call proceed from any thread. Later calls, and calls after a
    // peer close, return at once. The open flag is cleared even while stopping.
    if (!m_open.exchange(false) || m_core->stopping())
        return;
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        // The flags are checked again on the executor, where they are kept. A finished connection,
        // or one the peer closed, needs no frame from this side.
        if (self->m_finished || self->m_peerClosed || self->m_closing)
            return;
        self->m_closing = true;
        // The close frame joins the queue, so messages already queued go out before it, and
        // enqueue refuses anything after it.
        self->m_outbox.push_back(
            std::make_shared<WebSocketMessage>(WebSocketMessage::CONNECTION_CLOSE_FRAME));
        if (!self->m_writing)
            self->writeNext();
    });
}

void WebSocketConnection::send(const std::shared_ptr<WebSocketMessage>& message) {
    if (!message)
        return;
    // A close message is routed to close(), so its own data is never sent; the frame always
    // carries status 1000.
    if (message->opcode() == WebSocketMessage::CONNECTION_CLOSE_FRAME) {
        close();
        return;
    }
    // This check only filters early. enqueue checks again on the executor, since the state may
    // change before the posted task runs.
    if (!m_open.load() || m_core->stopping())
        return;
    asio::post(m_stream.get_executor(),
               [self = shared_from_this(), message] { self->enqueue(message); });
}

void WebSocketConnection::enqueue(const std::shared_ptr<WebSocketMessage>& message) {
    if (m_finished || m_closing || m_peerClosed)
        return;
    m_outbox.push_back(message);
    // Only one write is in flight at a time; a running write chain picks up the new message by
    // itself.
    if (!m_writing)
        writeNext();
}

void WebSocketConnection::writeNext() {
    // An empty queue ends the chain and clears m_writing, so the next enqueue starts a new chain.
    if (m_outbox.empty() || m_finished) {
        m_writing = false;
        return;
    }
    m_writing = true;
    auto message = m_outbox.front();
    auto self = shared_from_this();
    // The message is captured so the data that async_write points at, without copying, stays alive
    // until the write completes. The defaulted size lets the same lambda serve the ping, pong and
    // close handlers, which pass only an error.
    auto written = [self, message](const boost::system::error_code& error, std::size_t = 0) {
        if (self->m_finished)
            return;
        // The front is popped only on completion, so writeNext always finds the next unsent
        // message at the front.
        self->m_outbox.pop_front();
        if (error) {
            // The read that is waiting fails too and ends the connection.
            self->m_open = false;
            self->m_outbox.clear();
            self->m_writing = false;
            return;
        }
        self->writeNext();
    };
    const std::string& data = message->data();
    switch (message->opcode()) {
    case WebSocketMessage::PING_FRAME:
        m_stream.async_ping(controlPayload(data),
                            [written](const boost::system::error_code& error) { written(error); });
        break;
    case WebSocketMessage::PONG_FRAME:
        m_stream.async_pong(controlPayload(data),
                            [written](const boost::system::error_code& error) { written(error); });
        break;
    case WebSocketMessage::CONNECTION_CLOSE_FRAME:
        m_stream.async_close(websocket::close_code::normal,
                             [written](const boost::system::error_code& error) { written(error); });
        break;
    case WebSocketMessage::BINARY_FRAME:
        // Setting the text or binary mode just before each write works because only one write is
        // in flight.
        m_stream.binary(true);
        m_stream.async_write(asio::buffer(data), written);
        break;
    // Every other opcode, including TEXT_FRAME and CONTINUATION_FRAME, goes out as text.
    default:
        m_stream.text(true);
        m_stream.async_write(asio::buffer(data), written);
        break;
    }
}

void WebSocketConnection::finish() {
    // Repeated calls return at once, so the socket is closed and the core withdrawn from only once
    // by this path.
    if (m_finished)
        return;
    m_finished = true;
    m_open = false;
    m_outbox.clear();
    boost::system::error_code ignored;
    beast::get_lowest_layer(m_stream).socket().close(ignored);
    m_core->withdraw(this);
    // m_owner is dropped last, which breaks the link with the WebSocket handle. Afterwards this
    // object lives only through pending handlers and outside holders.
    m_owner.reset();
}

void WebSocketConnection::setCloseHandler(const WebSocket::CloseHandler& handler) {
    // Setters may run on any thread while deliver and onRead read the handlers on the executor,
    // hence the mutex.
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_closeHandler = handler;
}

void WebSocketConnection::setErrorHandler(const WebSocket::ErrorHandler& handler) {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_errorHandler = handler;
}

void WebSocketConnection::setMessageHandler(const WebSocket::MessageHandler& handler) {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_messageHandler = handler;
}

} // namespace Server
