// Throughput and latency of the REST server against a minimal Beast server sending the same
// bytes and headers, on one I/O thread and on as many I/O threads as ours; the ratio lines
// name each anchor with its thread count. Our server runs with the program's own limits
// (ServiceLimits as they come). wrk -t2 on 127.0.0.1 measures each in rounds that take turns, at
// 64 and at 256 connections: a handler that may answer inline once quick (as the program's
// queries that need no GUI thread), one always on a worker, one always inline; then
// "/api/apiList" published by RestServerHelper from the query registry, against the one-thread
// server. Only answered 2xx requests count toward a rate: wrk's socket errors (connect, read,
// write, timeout) and its non-2xx answers are failures, printed beside every ratio.
// Run by hand: build/bench/bench_rest_server [rounds].

#include "config/Configurations.h"
#include "util/RestServerHelper.h"

#include "Restful/Resource.h"
#include "Restful/RestServer.h"
#include "Restful/Session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
// 128 bytes of JSON, the size of a small query answer.
const std::string body = [] {
    std::string text = "{\"code\":0,\"message\":\"ok\",\"request\":\"bench\",\"data\":\"";
    text += std::string(128 - text.size() - 2, 'x');
    return text + "\"}";
}();

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// The least HTTP server Beast allows: read one request, answer, close.
class MinimalServer {
public:
    MinimalServer(int port, int threads)
        : m_acceptor(m_io, {asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}) {
        accept();
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    ~MinimalServer() {
        m_io.stop();
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    struct Connection : std::enable_shared_from_this<Connection> {
        explicit Connection(tcp::socket s) : socket(std::move(s)) {}
        void run() {
            http::async_read(
                socket, buffer, request, [self = shared_from_this()](auto error, std::size_t) {
                    if (error)
                        return;
                    self->response.result(http::status::ok);
                    self->response.version(11);
                    self->response.set(http::field::content_type, "application/json");
                    self->response.set(http::field::connection, "close");
                    self->response.body() = body;
                    self->response.prepare_payload();
                    http::async_write(self->socket, self->response, [self](auto, std::size_t) {
                        boost::system::error_code ignored;
                        self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                    });
                });
        }
        tcp::socket socket;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
    };

    void accept() {
        m_acceptor.async_accept(asio::make_strand(m_io), [this](auto error, tcp::socket socket) {
            if (!error)
                std::make_shared<Connection>(std::move(socket))->run();
            accept();
        });
    }

    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
};

struct Result {
    /// Answered requests a second, failures left out.
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    /// Socket errors of every kind and non-2xx answers.
    long long failures = 0;
    /// wrk's own account of them.
    QString failureKinds;
};

double toMs(const QString& value, const QString& unit) {
    const double number = value.toDouble();
    if (unit == "us")
        return number / 1000.0;
    if (unit == "s")
        return number * 1000.0;
    return number;
}

Result runWrk(const QString& wrk, int port, const QString& path, const QString& token,
              int connections) {
    QProcess process;
    QStringList arguments = {"-t2", QStringLiteral("-c%1").arg(connections), "-d5s", "--latency"};
    if (!token.isEmpty())
        arguments << "-H"
                  << "accessToken: " + token;
    arguments << QString("http://127.0.0.1:%1%2").arg(port).arg(path);
    process.start(wrk, arguments);
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    Result result;
    const auto rate = QRegularExpression(R"(Requests/sec:\s+([\d.]+))").match(output);
    const auto total = QRegularExpression(R"((\d+) requests in)").match(output);
    const auto non2xx = QRegularExpression(R"(Non-2xx or 3xx responses:\s+(\d+))").match(output);
    const auto socket =
        QRegularExpression(
            R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")
            .match(output);
    const double requests = total.captured(1).toDouble();
    const long long refused = non2xx.hasMatch() ? non2xx.captured(1).toLongLong() : 0;
    for (int i = 1; socket.hasMatch() && i <= 4; ++i)
        result.failures += socket.captured(i).toLongLong();
    result.failures += refused;
    if (result.failures > 0)
        result.failureKinds =
            QStringLiteral(" (connect %1, read %2, write %3, timeout %4, non-2xx %5)")
                .arg(socket.captured(1), socket.captured(2), socket.captured(3), socket.captured(4))
                .arg(refused);
    // wrk's rate counts every answer; a refused one is no work done.
    result.requestsPerSecond =
        requests > 0 ? rate.captured(1).toDouble() * (requests - double(refused)) / requests : 0;
    const auto p50 = QRegularExpression(R"(\s50%\s+([\d.]+)(us|ms|s))").match(output);
    result.p50Ms = toMs(p50.captured(1), p50.captured(2));
    const auto p99 = QRegularExpression(R"(\s99%\s+([\d.]+)(us|ms|s))").match(output);
    result.p99Ms = toMs(p99.captured(1), p99.captured(2));
    return result;
}

void print(const char* name, const Result& r) {
    std::printf("%-10s %12.0f req/s   p50 %8.3f ms   p99 %8.3f ms   failures %lld%s\n", name,
                r.requestsPerSecond, r.p50Ms, r.p99Ms, r.failures, qPrintable(r.failureKinds));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString wrk = QStandardPaths::findExecutable("wrk");
    if (wrk.isEmpty()) {
        std::printf("wrk is not installed (Debian package \"wrk\"); nothing measured.\n");
        return 0;
    }

    const auto answer = [](const std::shared_ptr<Server::Session> session) {
        session->close(200, body, {{"Content-Type", "application/json"}, {"Connection", "close"}});
    };
    // As the program publishes a query that needs no GUI thread: on a worker until it has
    // shown itself quick, then on the I/O thread.
    auto resource = std::make_shared<Server::Resource>();
    resource->setPath("/api/bench");
    resource->setMethodHandler("GET", answer, Server::Resource::Runs::InlineWhileQuick);
    // Always through a worker, as a query that waits for the GUI thread.
    auto workerResource = std::make_shared<Server::Resource>();
    workerResource->setPath("/api/worker");
    workerResource->setMethodHandler("GET", answer, Server::Resource::Runs::OnWorker);
    // Always on the I/O thread, as the program gives its preflight answers.
    auto inlineResource = std::make_shared<Server::Resource>();
    inlineResource->setPath("/api/inline");
    inlineResource->setInlineMethodHandler("GET", answer);
    Server::RestServer::AddResource(workerResource);
    Server::RestServer::AddResource(inlineResource);
    // The program's own limits: nothing set.
    Server::RestServer::AddResource(resource);
    const int ourPort = freePort();
    // The worker limit the program's query server uses.
    Server::RestServer::Start(ourPort, 30);
    for (int i = 0; i < 500 && !Server::RestServer::IsStarted(); ++i)
        QThread::msleep(10);
    if (!Server::RestServer::IsStarted()) {
        std::printf("the REST server did not come up\n");
        return 1;
    }
    const QString token = QString::fromStdString(Server::RestServer::AccessToken());
    const int minimalPort = freePort();
    MinimalServer minimal(minimalPort, 1);
    // The same least server on as many I/O threads as ours: what the client, the loopback and
    // the connection per request leave for the latency of any server here.
    const int ioThreads = int(Server::RestServer::IoThreadsWithWorkers());
    const int threadedPort = freePort();
    MinimalServer threaded(threadedPort, ioThreads);

    const Server::ServiceLimits limits;
    const auto measure = [&](int connections) {
        std::printf("\n30 workers and %d I/O threads against 1 I/O thread (and %d), wrk -t2 -c%d "
                    "-d5s, 128-byte JSON with \"Connection: close\", %d rounds; our limits: %zu "
                    "connections, %zu without an admitted request\n",
                    ioThreads, ioThreads, connections, rounds, limits.maxConnections,
                    limits.maxUnadmitted);
        std::vector<double> rateRatios, ourP99, workerRatios, workerP99, inlineRatios, inlineP99,
            threadedP99, threadedRateRatios, threadedP99Ratios, workerP99Ratios;
        std::vector<double> ourFailures, minimalFailures, threadedFailures, workerFailures,
            inlineFailures;
        for (int round = 1; round <= rounds; ++round) {
            // Each round starts with another of the five, so none always runs first or last.
            Result a, b, t, w, c;
            for (int turn = 0; turn < 5; ++turn) {
                switch ((turn + round) % 5) {
                case 0:
                    a = runWrk(wrk, ourPort, "/api/bench", token, connections);
                    break;
                case 1:
                    b = runWrk(wrk, minimalPort, "/api/bench", QString(), connections);
                    break;
                case 2:
                    w = runWrk(wrk, ourPort, "/api/worker", token, connections);
                    break;
                case 3:
                    t = runWrk(wrk, threadedPort, "/api/bench", QString(), connections);
                    break;
                default:
                    c = runWrk(wrk, ourPort, "/api/inline", token, connections);
                }
            }
            std::printf("round %d (%d connections)\n", round, connections);
            print("ours", a);
            print("minimal", b);
            print("minimal-n", t);
            print("worker", w);
            print("inline", c);
            threadedP99.push_back(t.p99Ms);
            threadedRateRatios.push_back(ratio(a.requestsPerSecond, t.requestsPerSecond));
            threadedP99Ratios.push_back(ratio(a.p99Ms, t.p99Ms));
            workerP99Ratios.push_back(ratio(w.p99Ms, t.p99Ms));
            rateRatios.push_back(ratio(a.requestsPerSecond, b.requestsPerSecond));
            ourP99.push_back(a.p99Ms);
            workerRatios.push_back(ratio(w.requestsPerSecond, b.requestsPerSecond));
            workerP99.push_back(w.p99Ms);
            inlineRatios.push_back(ratio(c.requestsPerSecond, b.requestsPerSecond));
            inlineP99.push_back(c.p99Ms);
            ourFailures.push_back(double(a.failures));
            minimalFailures.push_back(double(b.failures));
            threadedFailures.push_back(double(t.failures));
            workerFailures.push_back(double(w.failures));
            inlineFailures.push_back(double(c.failures));
        }
        const auto minMedian = [](const std::vector<double>& values) {
            return std::make_pair(*std::min_element(values.begin(), values.end()), median(values));
        };
        const auto maxOf = [](const std::vector<double>& values) {
            return *std::max_element(values.begin(), values.end());
        };
        const auto summary = [&](const char* name, const std::vector<double>& ratios,
                                 const std::vector<double>& p99,
                                 const std::vector<double>& failures) {
            std::printf(
                "%s (30 workers, %d I/O threads, -c%d) over anchor least Beast server (1 I/O "
                "thread), req/s ratio: min %.2f median %.2f   own p99: min %.3f median %.3f "
                "ms   failures per 5 s: median %.0f max %.0f (anchor median %.0f max %.0f)\n",
                name, ioThreads, connections, minMedian(ratios).first, minMedian(ratios).second,
                minMedian(p99).first, minMedian(p99).second, median(failures), maxOf(failures),
                median(minimalFailures), maxOf(minimalFailures));
        };
        summary("ours", rateRatios, ourP99, ourFailures);
        summary("worker", workerRatios, workerP99, workerFailures);
        summary("inline", inlineRatios, inlineP99, inlineFailures);
        std::printf(
            "anchor least Beast server (%d I/O threads, -c%d) p99: min %.3f median %.3f ms   "
            "failures per 5 s: median %.0f max %.0f\n",
            ioThreads, connections, minMedian(threadedP99).first, minMedian(threadedP99).second,
            median(threadedFailures), maxOf(threadedFailures));
        std::printf(
            "ours (30 workers, %d I/O threads, -c%d) over anchor least Beast server (%d I/O "
            "threads), req/s ratio: min %.2f median %.2f   failures per 5 s: ours median "
            "%.0f max %.0f, anchor median %.0f max %.0f\n",
            ioThreads, connections, ioThreads, minMedian(threadedRateRatios).first,
            minMedian(threadedRateRatios).second, median(ourFailures), maxOf(ourFailures),
            median(threadedFailures), maxOf(threadedFailures));
        std::printf(
            "ours (30 workers, %d I/O threads, -c%d) over anchor least Beast server (%d I/O "
            "threads), p99 ratio: min %.2f median %.2f (goal <= 1.20)\n",
            ioThreads, connections, ioThreads, minMedian(threadedP99Ratios).first,
            minMedian(threadedP99Ratios).second);
        std::printf(
            "worker (30 workers, %d I/O threads, -c%d) over anchor least Beast server (%d I/O "
            "threads), p99 ratio: min %.2f median %.2f\n",
            ioThreads, connections, ioThreads, minMedian(workerP99Ratios).first,
            minMedian(workerP99Ratios).second);
    };
    // 64: as many as may wait unadmitted; 256: the most the program keeps open.
    measure(int(limits.maxUnadmitted));
    measure(int(limits.maxConnections));
    Server::RestServer::Stop();

    // The query registry's own listing, through the publishing path the program uses.
    Configurations::get()->appConfig.restServerPort = freePort();
    Configurations::get()->appConfig.webServerPort = 6001;
    RestServerHelper::instance()->start();
    for (int i = 0; i < 500 && !Server::RestServer::IsStarted(); ++i)
        QThread::msleep(10);
    if (!Server::RestServer::IsStarted()) {
        std::printf("the published queries did not come up\n");
        return 1;
    }
    const QString queryToken = QString::fromStdString(Server::RestServer::AccessToken());
    const int queryPort = Configurations::get()->appConfig.restServerPort;
    const Result listing = runWrk(wrk, queryPort, "/api/apiList", queryToken, 64);
    const Result reference = runWrk(wrk, minimalPort, "/api/bench", QString(), 64);
    print("apiList", listing);
    print("minimal", reference);
    std::printf("apiList (30 workers, %d I/O threads) over anchor least Beast server (1 I/O "
                "thread), -c64: req/s %.2f   p50 %.2f   p99 %.2f   failures %lld (anchor %lld)\n",
                ioThreads, ratio(listing.requestsPerSecond, reference.requestsPerSecond),
                ratio(listing.p50Ms, reference.p50Ms), ratio(listing.p99Ms, reference.p99Ms),
                listing.failures, reference.failures);
    RestServerHelper::instance()->stop();
    return 0;
}
