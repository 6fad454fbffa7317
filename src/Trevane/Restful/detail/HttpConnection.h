#pragma once

#include "LiveConnection.h"

#include "Restful/Request.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Server {

class ServiceCore;
class WebSocket;

/// One accepted TCP connection carrying one request and its answer. Its socket, timer and
/// handlers run on a strand of their own, so its steps never overlap whichever I/O thread runs
/// them.
class HttpConnection : public LiveConnection, public std::enable_shared_from_this<HttpConnection> {
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    /// The socket must have been made on the strand; the peer is its "address:port".
    HttpConnection(std::shared_ptr<ServiceCore> core, Strand strand,
                   boost::asio::ip::tcp::socket socket, std::string peer);
    ~HttpConnection() override;

    void start();
    /// With no I/O thread running (the service has stopped): closes at once.
    void shutdown() override;
    /// From any thread while the service runs: closes on the connection's strand.
    void shutdownSoon();

    std::shared_ptr<const Request> request() const { return m_request; }
    /// Any thread; false when an answer or upgrade was already asked for.
    bool answer(int status, const std::string& body, const Headers& headers);
    void upgrade(const Headers& headers,
                 const std::function<void(std::shared_ptr<WebSocket>)>& done);
    bool isAnswered() const { return m_answered.load(); }
    /// The first caller may report an error for this request; later ones may not.
    bool claimErrorReport() { return !m_errorClaimed.exchange(true); }
    /// A session was dropped without an answer.
    void abandon();
    /// Before a handler runs: the allowed origin that CORS headers name.
    void setCorsOrigin(const std::string& origin) { m_corsOrigin = origin; }
    /// The request passed the service's checks; it no longer counts as unadmitted.
    void admit();
    bool isUnadmitted() const { return m_unadmitted.load(); }
    /// Before `start`: the connection is not counted among the unadmitted.
    void notUnadmitted() { m_unadmitted = false; }
    /// Accepting steps: a whole request came after the accept and waits to be read, which
    /// admits or refuses it; until then it no longer counts among the unadmitted.
    void requestWaits() { leaveUnadmitted(); }
    /// The socket's descriptor as accepted, for a look at what waits in it.
    int descriptor() const { return m_descriptor; }
    const std::string& peer() const { return m_peer; }

private:
    void awaitRequest();
    void readRequest();
    void onRead(const boost::system::error_code& error);
    void write(const std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>>&
                   response);
    void drain();
    void arm(std::chrono::milliseconds timeout);
    /// As `arm`, but never past the deadline of the first request.
    void armReading(std::chrono::milliseconds timeout);
    void armUntil(std::chrono::steady_clock::time_point expiry);
    void waitForDeadline();
    void leaveUnadmitted();
    void disarm();
    void closeSocket();
    void leaveService();

    std::shared_ptr<ServiceCore> m_core;
    Strand m_strand;
    boost::asio::ip::tcp::socket m_socket;
    const int m_descriptor;
    boost::asio::steady_timer m_deadline;
    bool m_deadlineArmed = false;
    // The deadline itself; the timer may wait for an earlier point and then wait on, so that a
    // later deadline costs no new timer.
    std::chrono::steady_clock::time_point m_expiry;
    bool m_timerWaiting = false;
    // Whether the client may still be sending once answered (a refused or malformed request,
    // bytes beyond the request): then the connection reads on until the client closes.
    bool m_lingerAfterAnswer = true;
    bool m_sentAll = false;
    std::atomic<bool> m_enrolled{false};
    std::chrono::steady_clock::time_point m_firstRequestDeadline;
    std::atomic<bool> m_unadmitted{true};
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    boost::beast::http::request<boost::beast::http::string_body> m_beastRequest;
    std::shared_ptr<const Request> m_request;
    std::string m_peer;
    std::string m_corsOrigin;
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_errorClaimed{false};
};

} // namespace Server
