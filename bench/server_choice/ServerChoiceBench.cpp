// Wall time of one server choice by the speed test plug-in over 1, 10 and 100 loopback
// servers, each answering after its own fixed delay (the slowest always 20 ms). Reported as
// a ratio to the slowest delay (1.0 would be a choice that costs nothing beyond waiting) and
// to the same requests through libcurl's multi interface. Run by hand:
// build/bench/bench_server_choice.

#include "Dunnet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Server i of count answers after 20 ms × (i + 1) / count: count 10 gives 2, 4, … 20 ms, and count
// 1 gives 20 ms. It is also the divisor for to_slowest_delay.
constexpr int slowestDelayMs = 20;

/// Loopback HTTP servers on one thread: each answers every request after its fixed delay.
class DelayedServers {
public:
    // Each listener binds loopback port 0, so the kernel picks a free port, which getsockname
    // reads back. Sockets are non-blocking so the accept loop in run ends on its own. The thread
    // starts only after every listener is in place.
    explicit DelayedServers(int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 64) != 0) {
                std::perror("loopback server");
                std::abort();
            }
            socklen_t size = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
            // Spread up to the slowest, so one server of each set is the slowest.
            const auto delay = std::chrono::microseconds(slowestDelayMs * 1000 * (i + 1) / count);
            m_listeners.push_back({fd, delay});
            m_ports.push_back(ntohs(address.sin_port));
        }
        m_thread = std::thread([this] { run(); });
    }
    // run notices m_stop within one poll timeout, at most 50 ms; the join comes before closing the
    // descriptors so the thread never uses a closed one.
    ~DelayedServers() {
        m_stop = true;
        m_thread.join();
        for (const Listener& listener : m_listeners)
            ::close(listener.fd);
        for (const Connection& connection : m_connections)
            ::close(connection.fd);
    }
    const std::vector<int>& ports() const { return m_ports; }

private:
    struct Listener {
        int fd;
        std::chrono::microseconds delay;
    };
    struct Connection {
        int fd;
        std::chrono::microseconds delay;
        std::string request;
        Clock::time_point answerAt; // set once the request head is complete
        bool received = false;
    };

    void run() {
        // Content-Length 22 is the length of the JSON body; sizeof answer - 1 leaves out the
        // string's terminator.
        static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 22\r\nConnection: close\r\n\r\n"
                                     "{\"code\":0,\"data\":\"ok\"}";
        // Listeners fill fds first, then connections in m_connections order; the loops after poll
        // rely on this order to map fds[c + listeners] back to m_connections[c].
        std::vector<pollfd> fds;
        while (!m_stop) {
            fds.clear();
            for (const Listener& listener : m_listeners)
                fds.push_back({listener.fd, POLLIN, 0});
            int timeoutMs = 50;
            const Clock::time_point now = Clock::now();
            for (const Connection& connection : m_connections) {
                // A connection whose head is complete is polled with no events, so only its
                // pending answer time wakes the loop.
                fds.push_back({connection.fd, short(connection.received ? 0 : POLLIN), 0});
                if (connection.received) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        connection.answerAt - now);
                    // The +1 makes up for truncation to whole milliseconds: an answer due in 3.4
                    // ms casts to 3, and waiting 4 ms avoids waking before it is due.
                    timeoutMs = std::min<int>(timeoutMs, std::max<int>(0, left.count() + 1));
                }
            }
            ::poll(fds.data(), fds.size(), timeoutMs);
            for (std::size_t i = 0; i < m_listeners.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                int client;
                // Accepts until accept4 fails, which on a non-blocking listener means the queue is
                // empty; appending never moves existing entries, so the fds mapping stays valid.
                while ((client = ::accept4(m_listeners[i].fd, nullptr, nullptr, SOCK_NONBLOCK)) >=
                       0)
                    m_connections.push_back({client, m_listeners[i].delay, {}, {}, false});
            }
            // Connections accepted in this round are polled from the next one.
            for (std::size_t c = 0; c + m_listeners.size() < fds.size(); ++c) {
                Connection& connection = m_connections[c];
                // POLLHUP counts too, so a peer that closed before sending a full head reads 0 and
                // is dropped.
                if (!connection.received &&
                    (fds[c + m_listeners.size()].revents & (POLLIN | POLLHUP))) {
                    char buffer[2048];
                    const ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
                    if (got <= 0) {
                        ::close(connection.fd);
                        // fd -1 marks the entry for removal in the compaction below.
                        connection.fd = -1;
                        continue;
                    }
                    connection.request.append(buffer, std::size_t(got));
                    // Only a complete head is awaited; the delay runs from that moment, not from
                    // accept.
                    if (connection.request.find("\r\n\r\n") != std::string::npos) {
                        connection.received = true;
                        connection.answerAt = Clock::now() + connection.delay;
                    }
                }
            }
            const Clock::time_point later = Clock::now();
            for (Connection& connection : m_connections) {
                if (connection.fd >= 0 && connection.received && connection.answerAt <= later) {
                    // Small enough for the socket buffer in one write.
                    if (::write(connection.fd, answer, sizeof answer - 1) < 0)
                        std::perror("loopback answer");
                    ::close(connection.fd);
                    connection.fd = -1;
                }
            }
            // Keeps open connections in their order and drops those closed in this round.
            std::vector<Connection> open;
            for (Connection& connection : m_connections)
                if (connection.fd >= 0)
                    open.push_back(std::move(connection));
            m_connections.swap(open);
        }
    }

    std::vector<Listener> m_listeners;
    std::vector<int> m_ports;
    std::vector<Connection> m_connections;
    // Atomic because the destructor writes it from another thread while run reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// One choice by the plug-in, until it names the fastest server.
double choiceSeconds(Dunnet& dunnet, const QStringList& servers) {
    // Waits in a nested event loop until the plug-in reports a server or 10 s pass; with no answer
    // the result is about 10 s, and a message is printed.
    QEventLoop loop;
    QString best;
    const auto connection =
        QObject::connect(&dunnet, &SpeedTestInterface::bestServer, [&](const QString& server) {
            best = server;
            loop.quit();
        });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    dunnet.chooseServer(servers);
    loop.exec();
    const qint64 elapsed = timer.nsecsElapsed();
    // Disconnected before best and loop leave scope, so a later emission cannot reach them.
    QObject::disconnect(connection);
    if (best.isEmpty())
        std::fprintf(stderr, "no server answered\n");
    return elapsed / 1e9;
}

size_t discardBody(char*, size_t size, size_t count, void*) {
    // Returning every byte tells libcurl the body was handled; any other count would end the
    // transfer as failed.
    return size * count;
}

/// The same GETs through libcurl's multi interface, until every transfer is done.
double curlSeconds(const QStringList& servers) {
    // Timing includes creating and cleaning up the handles; the servers answer whatever path is
    // asked.
    const Clock::time_point start = Clock::now();
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    for (const QString& server : servers) {
        CURL* easy = curl_easy_init();
        const std::string url =
            QStringLiteral("http://%1/api/api-product/ipBlack/getClientIpAddress")
                .arg(server)
                .toStdString();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // "*" turns off proxies for every host, as main does for Qt.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 3000L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
        curl_multi_add_handle(multi, easy);
        handles.push_back(easy);
    }
    // Starts at 1 so the loop runs at least once; curl_multi_poll then waits up to 100 ms between
    // perform calls.
    int running = 1;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ServerChoice(benchmark::State& state) {
    const int count = int(state.range(0));
    // Servers and plug-in are built once per server count and reused across iterations.
    DelayedServers servers(count);
    QStringList addresses;
    for (int port : servers.ports())
        addresses << QStringLiteral("127.0.0.1:%1").arg(port);
    Dunnet dunnet;
    double choiceTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        const double choice = choiceSeconds(dunnet, addresses);
        state.SetIterationTime(choice);
        choiceTotal += choice;
        // With manual time only SetIterationTime is reported, so the curl run adds to curlTotal
        // without counting as choice time.
        state.PauseTiming();
        curlTotal += curlSeconds(addresses);
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    // Mean choice time over 20 ms: a mean of 30 ms gives 1.5.
    state.counters["to_slowest_delay"] = choiceTotal / runs / (slowestDelayMs / 1000.0);
    // Ratio of totals over the same iterations; above 1 means the choice took longer than curl for
    // the same servers.
    state.counters["to_curl_multi"] = choiceTotal / curlTotal;
    state.counters["curl_ms"] = curlTotal / runs * 1000.0;
}
// Runs once each with 1, 10 and 100 servers, reporting the time given by SetIterationTime.
BENCHMARK(BM_ServerChoice)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The plug-in's per-answer debug lines would drown the table.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped; warnings and worse still reach stderr.
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    // Loopback only: no proxy from the environment in between.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Initialised once before any easy handle is made, and cleaned up only after every benchmark
    // has finished.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
