#include "HttpConnection.h"

#include "HandlerPace.h"
#include "ServiceCore.h"
#include "WebSocket/detail/WebSocketConnection.h"

#include "QsLog.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace Server {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
// Enough for the largest head and body allowed, so the parser, not the buffer, sets the limit.
std::size_t bufferLimit(const ServiceLimits& limits) {
    return limits.maxHeadBytes + limits.maxBodyBytes + 4096;
}
} // namespace

HttpConnection::HttpConnection(std::shared_ptr<ServiceCore> core, Strand strand, tcp::socket socket,
                               std::string peer)
    : m_core(std::move(core)), m_strand(std::move(strand)), m_socket(std::move(socket)),
      m_descriptor(m_socket.native_handle()), m_deadline(m_strand),
      m_firstRequestDeadline(std::chrono::steady_clock::now() +
                             m_core->settings().limits().firstRequestTimeout),
      m_buffer(bufferLimit(m_core->settings().limits())), m_peer(std::move(peer)) {}

HttpConnection::~HttpConnection() {
    leaveUnadmitted();
    leaveService();
}

void HttpConnection::leaveService() {
    if (m_enrolled.exchange(false))
        m_core->withdraw(this);
}

void HttpConnection::admit() {
    leaveUnadmitted();
}

void HttpConnection::leaveUnadmitted() {
    if (m_unadmitted.exchange(false))
        m_core->leftUnadmitted();
}

void HttpConnection::start() {
    m_enrolled = true;
    m_core->enroll(shared_from_this());
    awaitRequest();
}

void HttpConnection::shutdown() {
    closeSocket();
}

void HttpConnection::shutdownSoon() {
    // Counted out of the unadmitted ones now, so the caller making room stops at this one.
    leaveUnadmitted();
    asio::post(m_strand, [self = shared_from_this()] { self->closeSocket(); });
}

void HttpConnection::armReading(std::chrono::milliseconds timeout) {
    arm(std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                              m_firstRequestDeadline - std::chrono::steady_clock::now())));
}

void HttpConnection::arm(std::chrono::milliseconds timeout) {
    armUntil(std::chrono::steady_clock::now() + timeout);
}

void HttpConnection::armUntil(std::chrono::steady_clock::time_point expiry) {
    m_deadlineArmed = true;
    m_expiry = expiry;
    // A wait that ends no later goes on waiting up to the new deadline when it ends.
    if (m_timerWaiting && m_deadline.expiry() <= expiry)
        return;
    m_deadline.expires_at(expiry);
    waitForDeadline();
}

void HttpConnection::waitForDeadline() {
    m_timerWaiting = true;
    m_deadline.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        // Cancelled: a new wait has replaced this one, or the connection closed.
        if (error == asio::error::operation_aborted)
            return;
        self->m_timerWaiting = false;
        if (!self->m_deadlineArmed || !self->m_socket.is_open())
            return;
        // The deadline moved on while this wait ran, or the wait ended just as it was moved.
        if (std::chrono::steady_clock::now() < self->m_expiry) {
            self->m_deadline.expires_at(self->m_expiry);
            self->waitForDeadline();
            return;
        }
        if (!self->m_request)
            self->m_core->noteRefusal("Closed a connection from " + self->m_peer +
                                      " that sent no whole request in time");
        self->closeSocket();
    });
}

void HttpConnection::disarm() {
    // The timer goes on waiting; without a deadline its end does nothing.
    m_deadlineArmed = false;
}

void HttpConnection::awaitRequest() {
    // The idle timeout runs until the first byte, the request's own from there; neither goes
    // past the first request's deadline, so a trickle of bytes cannot hold the place.
    armReading(m_core->settings().connectionTimeout());
    // A client sends its request as soon as it is connected, so it is mostly there already
    // when the connection is taken: then the read starts without a wait for it.
    boost::system::error_code error;
    if (m_socket.available(error) > 0 && !error) {
        armReading(m_core->settings().limits().requestTimeout);
        readRequest();
        return;
    }
    m_socket.async_wait(tcp::socket::wait_read,
                        [self = shared_from_this()](const boost::system::error_code& error) {
                            if (error || self->m_core->stopping()) {
                                self->closeSocket();
                                return;
                            }
                            self->armReading(self->m_core->settings().limits().requestTimeout);
                            self->readRequest();
                        });
}

void HttpConnection::readRequest() {
    const ServiceLimits& limits = m_core->settings().limits();
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(limits.maxHeadBytes));
    m_parser->body_limit(limits.maxBodyBytes);
    http::async_read(m_socket, m_buffer, *m_parser,
                     [self = shared_from_this()](const boost::system::error_code& error,
                                                 std::size_t) { self->onRead(error); });
}

void HttpConnection::onRead(const boost::system::error_code& error) {
    if (m_core->stopping() || !m_socket.is_open()) {
        closeSocket();
        return;
    }
    if (error == http::error::end_of_stream || error == asio::error::operation_aborted ||
        error == asio::error::connection_reset || error == asio::error::eof) {
        closeSocket();
        return;
    }
    disarm();
    if (error) {
        const int status = error == http::error::header_limit ? 431
                           : error == http::error::body_limit ? 413
                                                              : 400;
        m_request = std::make_shared<Request>(std::string(), std::string(), Headers(),
                                              std::string(), m_peer);
        m_core->noteRefusal("Refused a malformed request from " + m_peer + ": " + error.message());
        m_core->reportError(status, error.message(), shared_from_this());
        return;
    }
    m_beastRequest = m_parser->release();
    m_parser.reset();
    // A whole request and nothing after it: the client now only waits for the answer.
    m_lingerAfterAnswer = m_buffer.size() > 0;
    Headers headers;
    for (const auto& field : m_beastRequest)
        headers.emplace(std::string(field.name_string()), std::string(field.value()));
    m_request = std::make_shared<Request>(std::string(m_beastRequest.method_string()),
                                          std::string(m_beastRequest.target()), std::move(headers),
                                          m_beastRequest.body(), m_peer);
    m_core->route(shared_from_this());
}

bool HttpConnection::answer(int status, const std::string& body, const Headers& headers) {
    if (m_answered.exchange(true))
        return false;
    const ServiceSettings& s = m_core->settings();
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(status));
    for (const auto& header : s.defaultHeaders())
        response->set(header.first, header.second);
    if (!m_corsOrigin.empty() && !s.corsHeaders().empty()) {
        response->set(http::field::access_control_allow_origin, m_corsOrigin);
        response->set(http::field::vary, "Origin");
        for (const auto& header : s.corsHeaders())
            response->set(header.first, header.second);
    }
    for (const auto& header : headers)
        response->set(header.first, header.second);
    response->body() = body;
    // The size is always the body's own: a handler's figure could cut or stall the answer.
    response->prepare_payload();
    response->set(http::field::connection, "close");
    if (m_core->stopping())
        return true;
    MeteredRun::answering();
    // An inline handler answers on the connection's own strand: write at once.
    if (m_strand.running_in_this_thread())
        write(response);
    else
        asio::post(m_strand, [self = shared_from_this(), response] { self->write(response); });
    return true;
}

void HttpConnection::write(const std::shared_ptr<http::response<http::string_body>>& response) {
    if (!m_socket.is_open())
        return;
    arm(m_core->settings().limits().requestTimeout);
    http::async_write(
        m_socket, *response,
        [self = shared_from_this(), response](const boost::system::error_code& error, std::size_t) {
            if (error || self->m_core->stopping()) {
                self->closeSocket();
                return;
            }
            boost::system::error_code ignored;
            self->m_socket.shutdown(tcp::socket::shutdown_send, ignored);
            self->m_sentAll = true;
            if (self->m_lingerAfterAnswer)
                self->drain();
            else
                self->closeSocket();
        });
}

// Reads what the client still sends until it closes, so that closing does not reset the
// connection before the client has read the answer (an oversized head, for instance).
void HttpConnection::drain() {
    auto scratch = std::make_shared<std::array<char, 4096>>();
    m_socket.async_read_some(
        asio::buffer(*scratch),
        [self = shared_from_this(), scratch](const boost::system::error_code& error, std::size_t) {
            if (error || self->m_core->stopping())
                self->closeSocket();
            else
                self->drain();
        });
}

void HttpConnection::upgrade(const Headers& headers,
                             const std::function<void(std::shared_ptr<WebSocket>)>& done) {
    if (m_answered.exchange(true) || m_core->stopping())
        return;
    asio::post(m_strand, [self = shared_from_this(), headers, done] {
        if (!self->m_socket.is_open() || self->m_core->stopping())
            return;
        // The WebSocket keeps its own time; this connection's wait must not hold it.
        self->disarm();
        self->m_deadline.cancel();
        self->m_timerWaiting = false;
        auto connection = std::make_shared<WebSocketConnection>(
            self->m_core, std::move(self->m_socket), self->m_peer);
        self->leaveService();
        connection->accept(std::move(self->m_beastRequest), headers, done);
    });
}

void HttpConnection::abandon() {
    if (m_answered.load() || m_core->stopping())
        return;
    m_core->reportError(500, "the handler gave no answer", shared_from_this());
}

void HttpConnection::closeSocket() {
    leaveUnadmitted();
    m_deadlineArmed = false;
    boost::system::error_code ignored;
    m_deadline.cancel();
    if (m_socket.is_open()) {
        // After the answer the sending side is shut already.
        if (!m_sentAll)
            m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
    leaveService();
}

} // namespace Server
