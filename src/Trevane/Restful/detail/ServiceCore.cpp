#include "ServiceCore.h"

#include "HttpConnection.h"
#include "LiveConnection.h"
#include "WorkerPool.h"

#include "QsLog.h"
#include "Restful/Resource.h"
#include "Restful/Session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
std::string reasonText(int status) {
    const auto text =
        boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status));
    return std::string(text.data(), text.size());
}

// Whether a whole request without a body already waits on a connection not read yet. Its
// first read decides it (admitted or refused), so it takes none of the places kept for
// connections that have not shown a request yet, and a flood of those cannot close it before
// it is read.
bool wholeRequestWithoutBodyWaits(int descriptor, std::size_t maxHeadBytes) {
    char text[8192];
    const ssize_t size =
        ::recv(descriptor, text, std::min(sizeof text, maxHeadBytes), MSG_PEEK | MSG_DONTWAIT);
    if (size <= 0)
        return false;
    const std::string_view peeked(text, std::size_t(size));
    const std::size_t end = peeked.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return false;
    // The header lines after the request line, each read in place.
    std::string_view rest = peeked.substr(0, end + 2);
    rest.remove_prefix(rest.find("\r\n") + 2);
    const auto named = [](std::string_view line, std::string_view name) {
        return line.size() > name.size() &&
               Request::equalsIgnoringCase(line.substr(0, name.size()), name);
    };
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find("\r\n");
        std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(lineEnd + 2);
        if (named(line, "transfer-encoding:"))
            return false;
        if (named(line, "content-length:")) {
            // Only a length of nothing: a body still to come could be trickled.
            line.remove_prefix(std::strlen("content-length:"));
            const std::size_t first = line.find_first_not_of(" \t");
            const std::size_t last = line.find_last_not_of(" \t");
            if (first == std::string_view::npos ||
                line.substr(first, last - first + 1).find_first_not_of('0') !=
                    std::string_view::npos)
                return false;
        }
    }
    return true;
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

ServiceCore::ServiceCore() : m_acceptor(m_io), m_acceptRetry(m_io) {}

ServiceCore::~ServiceCore() = default;

void ServiceCore::open(const std::shared_ptr<const ServiceSettings>& settings) {
    if (m_opened)
        throw std::logic_error("a service listens once");
    m_settings = settings;
    const ServiceSettings& s = *m_settings;
    if (s.port() < 0 || s.port() > 65535)
        throw std::invalid_argument("port " + std::to_string(s.port()) + " is outside 0..65535");
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                 static_cast<unsigned short>(s.port()));
    // Made close-on-exec in one step: a program started meanwhile on another thread (nginx,
    // a restart) must not inherit the port and keep it after we end.
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        throw boost::system::system_error(
            boost::system::error_code(errno, boost::system::system_category()), "socket");
    boost::system::error_code assigned;
    m_acceptor.assign(endpoint.protocol(), descriptor, assigned);
    if (assigned) {
        ::close(descriptor);
        throw boost::system::system_error(assigned, "assign");
    }
    try {
        // Lets a run after a stop bind again while old connections sit in TIME_WAIT; a port
        // another listener holds still fails.
        m_acceptor.set_option(tcp::acceptor::reuse_address(true));
        m_acceptor.bind(endpoint);
        m_acceptor.listen(asio::socket_base::max_listen_connections);
        // Connections are taken with accept4 when the listener is ready; never block there.
        m_acceptor.non_blocking(true);
    } catch (...) {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        throw;
    }
    m_port = m_acceptor.local_endpoint().port();
    m_opened = true;
}

void ServiceCore::run(Service& owner, const std::shared_ptr<const ServiceSettings>& settings) {
    if (m_ran)
        throw std::logic_error("a service runs once");
    m_ran = true;
    if (!m_opened)
        open(settings);
    const ServiceSettings& s = *m_settings;

    if (s.workerLimit() > 0)
        m_pool = WorkerPool::create(s.workerLimit(),
                                    std::size_t(s.workerLimit()) * s.limits().queuedPerWorker);
    for (const auto& resource : resources) {
        // One pace per handler, whichever of its resource's paths a request takes.
        std::map<std::string, std::shared_ptr<HandlerPace>> paces;
        for (const auto& method : resource->methods())
            if (resource->runs(method) == Resource::Runs::InlineWhileQuick)
                paces[method] = std::make_shared<HandlerPace>(s.limits().quickHandlerTime,
                                                              s.limits().quickRunsBeforeInline);
        for (const auto& path : resource->paths())
            m_routes[path] = Route{resource, paces};
    }

    accept();
    for (const auto& entry : scheduled) {
        auto timer = std::make_shared<asio::steady_timer>(m_io);
        m_timers.push_back(timer);
        arm(timer, entry.first, entry.second);
    }
    asio::post(m_io, [this, &owner] {
        if (m_stopRequested)
            return;
        m_up = true;
        if (readyHandler) {
            try {
                readyHandler(owner);
            } catch (const std::exception& e) {
                QLOG_ERROR() << "Ready handler failed:" << e.what();
            }
        }
    });

    auto runIo = [this] {
        for (;;) {
            try {
                m_io.run();
                break;
            } catch (const std::exception& e) {
                QLOG_ERROR() << "Service handler failed:" << e.what();
            }
        }
    };
    // The calling thread is the first I/O thread; the others end with it, as `stop` ends the
    // loop for all, and are joined before anything is cleaned up.
    std::vector<std::thread> others;
    for (unsigned i = 1; i < s.ioThreads(); ++i)
        others.emplace_back(runIo);
    runIo();
    for (auto& thread : others)
        thread.join();
    cleanUp();
}

void ServiceCore::cleanUp() {
    m_up = false;
    m_stopRequested = true;
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_acceptRetry.cancel();
    for (const auto& timer : m_timers)
        timer->cancel();
    m_timers.clear();
    std::vector<std::shared_ptr<LiveConnection>> open;
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        for (const auto& entry : m_live)
            if (auto connection = entry.second.lock())
                open.push_back(connection);
    }
    for (const auto& connection : open)
        connection->shutdown();
    open.clear();
    if (m_pool)
        m_pool->stop();
    // The cancelled operations still hold their connections; running them once lets go.
    m_io.restart();
    for (int round = 0; round < 10 && m_io.poll() > 0; ++round) {
    }
}

void ServiceCore::stop() {
    // The service thread drops the waiting requests once its loop has returned.
    m_stopRequested = true;
    m_up = false;
    m_io.stop();
}

void ServiceCore::accept() {
    auto self = shared_from_this();
    m_acceptor.async_wait(tcp::acceptor::wait_read, [self](const boost::system::error_code& error) {
        if (self->stopping() || error == asio::error::operation_aborted)
            return;
        if (error) {
            QLOG_WARN() << "Waiting for connections failed:" << error.message().c_str();
            self->acceptRetryLater();
            return;
        }
        self->acceptWaiting();
    });
}

void ServiceCore::acceptWaiting() {
    // Under load several connections wait at once: taking them in one turn spares a wait on
    // the listener for each. Bounded, so the accepted ones get their turn too.
    for (int taken = 0; taken < 16; ++taken) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // accept4 rather than Asio's accept: the connection is close-on-exec from the start.
        const int descriptor = ::accept4(
            m_acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                errno == ECONNABORTED) {
                accept();
                return;
            }
            // Out of descriptors, for instance: try again shortly instead of spinning.
            QLOG_WARN() << "Accepting a connection failed:" << std::strerror(errno);
            acceptRetryLater();
            return;
        }
        std::string peer;
        if (address.sin_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            peer = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
        }
        const bool requestWaits =
            wholeRequestWithoutBodyWaits(descriptor, m_settings->limits().maxHeadBytes);
        auto strand = asio::make_strand(m_io);
        tcp::socket socket(strand);
        boost::system::error_code assigned;
        socket.assign(tcp::v4(), descriptor, assigned);
        if (assigned)
            ::close(descriptor);
        else
            take(std::move(strand), std::move(socket), std::move(peer), requestWaits);
        if (stopping())
            return;
    }
    // More may wait: go round through the I/O loop rather than hold this thread.
    asio::post(m_io, [self = shared_from_this()] {
        if (!self->stopping())
            self->acceptWaiting();
    });
}

void ServiceCore::acceptRetryLater() {
    auto self = shared_from_this();
    m_acceptRetry.expires_after(std::chrono::milliseconds(100));
    m_acceptRetry.async_wait([self](const boost::system::error_code& waited) {
        if (!waited && !self->stopping())
            self->accept();
    });
}

void ServiceCore::take(HttpConnection::Strand strand, tcp::socket socket, std::string peer,
                       bool requestWaits) {
    std::size_t open = 0;
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        open = m_live.size();
    }
    const ServiceLimits& limits = m_settings->limits();
    if (open >= limits.maxConnections) {
        noteRefusal("Refused a connection: " + std::to_string(limits.maxConnections) +
                    " are open already");
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    if (!requestWaits)
        makeRoomForUnadmitted();
    auto connection = std::make_shared<HttpConnection>(shared_from_this(), std::move(strand),
                                                       std::move(socket), std::move(peer));
    if (requestWaits) {
        connection->notUnadmitted();
    } else {
        ++m_unadmitted;
        m_admission.push_back(connection);
    }
    // Nothing else touches the new connection yet, so its first waits can start from here.
    connection->start();
}

void ServiceCore::makeRoomForUnadmitted() {
    const ServiceLimits& limits = m_settings->limits();
    const std::size_t cap = std::max<std::size_t>(1, limits.maxUnadmitted);
    while (!m_admission.empty()) {
        auto oldest = m_admission.front().lock();
        if (!oldest || !oldest->isUnadmitted()) {
            m_admission.pop_front();
            continue;
        }
        if (m_unadmitted.load() < cap)
            break;
        m_admission.pop_front();
        // Its request may have come since the accept, only not been read yet.
        if (wholeRequestWithoutBodyWaits(oldest->descriptor(), limits.maxHeadBytes)) {
            oldest->requestWaits();
            continue;
        }
        noteRefusal("Closed the oldest connection without an admitted request (" + oldest->peer() +
                    "): " + std::to_string(cap) + " such are open");
        oldest->shutdownSoon();
    }
}

void ServiceCore::noteRefusal(const std::string& what) {
    m_refusals.warn(QString::fromStdString(what));
}

void ServiceCore::arm(const std::shared_ptr<asio::steady_timer>& timer,
                      const std::function<void()>& task, std::chrono::milliseconds interval) {
    timer->expires_after(interval);
    std::weak_ptr<asio::steady_timer> weakTimer = timer;
    timer->async_wait([this, weakTimer, task, interval](const boost::system::error_code& error) {
        auto timer = weakTimer.lock();
        if (error || !timer || stopping())
            return;
        auto guarded = [task] {
            try {
                task();
            } catch (const std::exception& e) {
                QLOG_ERROR() << "Scheduled task failed:" << e.what();
            } catch (...) {
                QLOG_ERROR() << "Scheduled task failed";
            }
        };
        if (m_pool)
            m_pool->submit(guarded);
        else
            guarded();
        if (!stopping())
            arm(timer, task, interval);
    });
}

bool ServiceCore::hostAllowed(const std::string& host) const {
    const std::string port = std::to_string(m_port.load());
    for (const char* name : {"127.0.0.1", "localhost"}) {
        if (Request::equalsIgnoringCase(host, std::string(name) + ":" + port))
            return true;
        if (m_port == 80 && Request::equalsIgnoringCase(host, name))
            return true;
    }
    return false;
}

bool ServiceCore::tokenPresented(const Request& request) const {
    const std::string& token = m_settings->accessToken();
    if (request.hasHeader("accessToken") && sameSecret(request.header("accessToken"), token))
        return true;
    const std::string authorization = request.header("Authorization");
    const std::string scheme = "Bearer ";
    return authorization.size() > scheme.size() &&
           Request::equalsIgnoringCase(authorization.substr(0, scheme.size()), scheme) &&
           sameSecret(authorization.substr(scheme.size()), token);
}

void ServiceCore::route(const std::shared_ptr<HttpConnection>& connection) {
    const auto request = connection->request();
    const ServiceSettings& s = *m_settings;
    if (request->hasHeader("Origin")) {
        const std::string origin = request->header("Origin");
        if (!s.allowedOrigins().count(origin)) {
            noteRefusal("Refused a request from origin " + origin);
            connection->answer(403, reasonText(403), {});
            return;
        }
        connection->setCorsOrigin(origin);
    }
    if (s.hostCheck()) {
        // HTTP/1.1 wants exactly one Host; with two, the check and a proxy or handler further on
        // could each read a different one.
        const auto hosts = std::count_if(
            request->headers().begin(), request->headers().end(),
            [](const auto& field) { return Request::equalsIgnoringCase(field.first, "Host"); });
        if (hosts != 1) {
            noteRefusal("Refused a request with " + std::to_string(hosts) + " Host headers from " +
                        request->peer());
            connection->answer(400, reasonText(400), {});
            return;
        }
        if (!hostAllowed(request->header("Host"))) {
            noteRefusal("Refused a request for host " + request->header("Host"));
            connection->answer(403, reasonText(403), {});
            return;
        }
    }
    if (!s.accessToken().empty() && request->method() != "OPTIONS" && !tokenPresented(*request)) {
        noteRefusal("Refused a request without the access token from " + request->peer());
        connection->answer(401, reasonText(401), {{"WWW-Authenticate", "Bearer"}});
        return;
    }
    connection->admit();
    const auto found = m_routes.find(request->path());
    if (found == m_routes.end()) {
        connection->answer(404, reasonText(404), {});
        return;
    }
    const auto& resource = found->second.resource;
    const std::string& method = request->method();
    auto handler = resource->methodHandler(method);
    if (!handler) {
        std::string allow;
        for (const auto& name : resource->methods())
            allow += (allow.empty() ? "" : ", ") + name;
        connection->answer(405, reasonText(405), {{"Allow", allow}});
        return;
    }

    const Resource::Runs runs = resource->runs(method);
    std::shared_ptr<HandlerPace> pace;
    if (runs == Resource::Runs::InlineWhileQuick) {
        const auto entry = found->second.paces.find(method);
        if (entry != found->second.paces.end())
            pace = entry->second;
    }
    // A handler proven quick that turns slow holds one I/O thread for that one run; it then
    // stays on the workers.
    const bool inlineHandler =
        !m_pool || runs == Resource::Runs::Inline || (pace && pace->provenQuick());
    auto session = std::make_shared<Session>(connection);
    auto self = shared_from_this();
    auto task = [self, handler = std::move(handler), session, connection, pace]() mutable {
        const MeteredRun run;
        try {
            handler(session);
        } catch (const std::exception& e) {
            self->reportError(500, e.what(), connection);
        } catch (...) {
            self->reportError(500, "unknown exception", connection);
        }
        if (pace)
            pace->note(run.cost());
        // Dropping the last handle of an unanswered session answers 500.
        session.reset();
    };
    if (inlineHandler) {
        task();
    } else if (!m_pool->submit(std::move(task))) {
        noteRefusal("Refused a request from " + request->peer() + ": every worker is busy");
        reportError(503, reasonText(503), connection);
    }
}

void ServiceCore::reportError(int status, const std::string& what,
                              const std::shared_ptr<HttpConnection>& connection) {
    if (!connection->claimErrorReport() || connection->isAnswered() || stopping())
        return;
    if (errorHandler) {
        auto session = std::make_shared<Session>(connection);
        try {
            errorHandler(status, std::runtime_error(what), session);
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Error handler failed:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "Error handler failed";
        }
    }
    connection->answer(status, reasonText(status), {});
}

void ServiceCore::enroll(const std::shared_ptr<LiveConnection>& connection) {
    std::lock_guard<std::mutex> lock(m_liveMutex);
    m_live[connection.get()] = connection;
}

void ServiceCore::withdraw(LiveConnection* connection) {
    std::lock_guard<std::mutex> lock(m_liveMutex);
    m_live.erase(connection);
}

} // namespace Server
