#include "RawSocket.h"
#include "support/LogCapture.h"

#include "Restful/Resource.h"
#include "Restful/RestServer.h"
#include "Restful/Session.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using Server::Resource;
using Server::RestServer;
using Server::Session;
using testsupport::LogCapture;

// GCC names the address checker with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define PELORIN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELORIN_UNDER_ASAN 1
#endif
#endif
#ifndef PELORIN_UNDER_ASAN
#define PELORIN_UNDER_ASAN 0
#endif

namespace {
long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int openSockets() {
    int count = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& name :
         fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
        char target[64] = {};
        const QByteArray path = fds.filePath(name).toLocal8Bit();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0)
            ++count;
    }
    return count;
}
} // namespace

// Bad and hostile clients in bulk, with shortened limits so the run stays short: every one is
// turned away or timed out, a well-behaved client is still served, and nothing is left behind.
TEST(RestServerLoadTest, BadAndSlowClientsNeitherStarveOthersNorGrowMemory) {
    LogCapture::install();
    Server::ServiceLimits limits;
    limits.requestTimeout = std::chrono::milliseconds(800);
    limits.maxConnections = 64;
    RestServer::SetLimits(limits);
    const int port = RawSocket::freePort();
    RestServer::AddResource([] {
        auto resource = std::make_shared<Resource>();
        resource->setPath("/ok");
        resource->setMethodHandler("GET", [](const std::shared_ptr<Session> session) {
            session->close(200, "{\"code\":0}");
        });
        return resource;
    }());
    ASSERT_TRUE(RestServer::Start(port, 4));
    ASSERT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string good =
        "GET /ok HTTP/1.1\r\n" + host + "accessToken: " + RestServer::AccessToken() + "\r\n\r\n";
    const int socketsBefore = openSockets();
    const long rssBefore = residentKiB();

    std::atomic<bool> done{false};
    std::atomic<int> served{0};
    std::atomic<int> wrongAnswers{0};
    std::thread normal([&] {
        while (!done) {
            const HttpReply reply = httpExchange(port, good, 3000);
            // A connection over the cap is closed unanswered; any answer must be the right one.
            if (reply.status == 200)
                ++served;
            else if (reply.status != 0)
                ++wrongAnswers;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    int malformed400 = 0;
    for (int i = 0; i < 500; ++i)
        malformed400 += httpExchange(port, "BLAH\x7f /\x01 HTTP/9\r\n\r\n", 3000).status == 400;
    EXPECT_EQ(malformed400, 500);

    int oversized431 = 0;
    const std::string bigHead =
        "GET /ok HTTP/1.1\r\n" + host + "X-Pad: " + std::string(10000, 'p') + "\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        oversized431 += httpExchange(port, bigHead, 3000).status == 431;
    EXPECT_EQ(oversized431, 200);

    int streamed = 0;
    const std::string chunk = "X-Stream: " + std::string(65536, 's') + "\r\n";
    for (int i = 0; i < 20; ++i) {
        RawSocket socket(port);
        ASSERT_TRUE(socket.send("GET /ok HTTP/1.1\r\n" + host));
        std::size_t sent = 0;
        while (sent < 10u * 1024 * 1024 && socket.send(chunk)) {
            sent += chunk.size();
            pollfd p{socket.fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                break; // the answer is there: the server gave up on this head
        }
        streamed += HttpReply::parse(socket.receiveAll(3000)).status == 431 || socket.peerClosed();
    }
    EXPECT_EQ(streamed, 20);

    // 300 clients each sending a byte every 200 ms: most are over the cap and closed at once,
    // the rest run out of time; none stays.
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 300; ++i)
        slow.push_back(std::make_unique<RawSocket>(port));
    const std::string request = good;
    std::size_t position = 0;
    const auto slowDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int stillOpen = 300;
    while (stillOpen > 0 && std::chrono::steady_clock::now() < slowDeadline) {
        stillOpen = 0;
        for (auto& socket : slow) {
            if (!socket->connected())
                continue;
            pollfd p{socket->fd(), POLLIN, 0};
            char byte;
            if (::poll(&p, 1, 0) > 0 && ::recv(socket->fd(), &byte, 1, MSG_DONTWAIT) <= 0) {
                socket->close();
                continue;
            }
            if (!socket->send(std::string(1, request[position % request.size()]))) {
                socket->close();
                continue;
            }
            ++stillOpen;
        }
        ++position;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(stillOpen, 0) << "slow clients the server kept";
    slow.clear();

    done = true;
    normal.join();
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return openSockets() <= socketsBefore; }))
        << openSockets() << " sockets open, " << socketsBefore << " before";
#if !PELORIN_UNDER_ASAN
    // AddressSanitizer holds freed blocks back for a while, so the figure means nothing there.
    EXPECT_LT(residentKiB() - rssBefore, 64 * 1024);
#endif
    RestServer::Stop();
    RestServer::SetLimits({});
}

// A bounded slowloris: 300 clients trickle requests without the token and come back whenever
// they are closed, while a caller with the token asks again and again. Every one of its
// requests is answered while the slow clients still hold their places: the deadlines that
// would close them are set past the test's length, so only the places it takes from them let
// the caller in.
TEST(RestServerLoadTest, ClientsThatNeverAuthenticateCannotLockOutACallerWithTheToken) {
    LogCapture::install();
    Server::ServiceLimits limits;
    limits.firstRequestTimeout = std::chrono::minutes(5);
    limits.requestTimeout = std::chrono::minutes(5);
    RestServer::SetLimits(limits);
    const int port = RawSocket::freePort();
    RestServer::AddResource([] {
        auto resource = std::make_shared<Resource>();
        resource->setPath("/ok");
        resource->setMethodHandler("GET", [](const std::shared_ptr<Session> session) {
            session->close(200, "{\"code\":0}");
        });
        return resource;
    }());
    ASSERT_TRUE(RestServer::Start(port, 4));
    ASSERT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string good =
        "GET /ok HTTP/1.1\r\n" + host + "accessToken: " + RestServer::AccessToken() + "\r\n\r\n";

    std::atomic<bool> done{false};
    std::atomic<int> slowConnected{0};
    std::thread slowloris([&] {
        std::vector<std::unique_ptr<RawSocket>> slow(300);
        const std::string trickle = "GET /ok HTTP/1.1\r\n" + host + "X-Wait: ";
        std::vector<std::size_t> sent(slow.size(), 0);
        // A bound in case the test stops early; it ends the flood through `done` otherwise.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done && std::chrono::steady_clock::now() < end) {
            int connected = 0;
            for (std::size_t i = 0; i < slow.size(); ++i) {
                auto& socket = slow[i];
                if (socket && socket->connected()) {
                    pollfd p{socket->fd(), POLLIN, 0};
                    char byte;
                    if (::poll(&p, 1, 0) > 0 && ::recv(socket->fd(), &byte, 1, MSG_DONTWAIT) <= 0)
                        socket.reset();
                }
                if (!socket || !socket->connected()) {
                    socket = std::make_unique<RawSocket>(port);
                    sent[i] = 0;
                }
                const char next = sent[i] < trickle.size() ? trickle[sent[i]] : 'w';
                if (socket->send(std::string(1, next)))
                    ++sent[i];
                connected += socket->connected();
            }
            slowConnected = connected;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return slowConnected >= 250; }, 60000));

    int answered = 0;
    int floodHeld = 0;
    for (int i = 0; i < 30; ++i) {
        // The caller's connection is one of the unadmitted ones until its request has come: on a
        // starved machine the flood's new connections can push it out before its bytes arrive,
        // as they would a slow client's. A caller that is closed unanswered asks once more.
        HttpReply reply = httpExchange(port, good, 30000);
        if (reply.status == 0)
            reply = httpExchange(port, good, 30000);
        answered += reply.status == 200;
        floodHeld += slowConnected >= 250;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done = true;
    slowloris.join();
    EXPECT_EQ(answered, 30);
    EXPECT_EQ(floodHeld, 30) << "each answer came while the slow clients were connected";
    RestServer::Stop();
    RestServer::SetLimits({});
}

// With every place for connections without an admitted request taken, a new one closes the
// oldest such connection only; the others keep their places.
TEST(RestServerLoadTest, ANewConnectionBeyondTheUnadmittedPlacesClosesOnlyTheOldest) {
    LogCapture::install();
    Server::ServiceLimits limits;
    limits.maxUnadmitted = 3;
    RestServer::SetLimits(limits);
    const int port = RawSocket::freePort();
    // No workers: one I/O thread, so the closing steps wait until room has been made.
    ASSERT_TRUE(RestServer::Start(port, 0));
    ASSERT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));

    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(clients.back()->connected());
        ASSERT_TRUE(clients.back()->send("GET /ok HTTP/1.1\r\n"));
    }
    EXPECT_TRUE(clients[0]->receive(1, 4000).empty());
    EXPECT_TRUE(clients[0]->peerClosed()) << "the oldest gave its place to the newest";
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(clients[std::size_t(i)]->receive(1, 500).empty());
        EXPECT_FALSE(clients[std::size_t(i)]->peerClosed()) << "client " << i << " was closed too";
    }
    RestServer::Stop();
    RestServer::SetLimits({});
}

// A whole request without a body waiting to be read takes none of the places of connections
// without an admitted request: it closes none of them, and a flood of them cannot close it
// before it is read. Both when it waits already at the accept and when it comes after it.
TEST(RestServerLoadTest, AWholeRequestWaitingToBeReadTakesNoUnadmittedPlace) {
    LogCapture::install();
    Server::ServiceLimits limits;
    limits.maxUnadmitted = 2;
    RestServer::SetLimits(limits);
    const int port = RawSocket::freePort();
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    const auto resource = [](const std::string& path, const Resource::Handler& handler) {
        auto r = std::make_shared<Resource>();
        r->setPath(path);
        r->setMethodHandler("GET", handler);
        return r;
    };
    RestServer::AddResource(
        resource("/ok", [](const std::shared_ptr<Session> session) { session->close(200, "ok"); }));
    // Holds the one I/O thread, so the next connections wait to be taken.
    RestServer::AddResource(resource("/hold", [&](const std::shared_ptr<Session> session) {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        session->close(200, "held");
    }));
    ASSERT_TRUE(RestServer::Start(port, 0));
    ASSERT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string token = "accessToken: " + RestServer::AccessToken() + "\r\n";
    const auto whole = [&](const std::string& path) {
        return "GET " + path + " HTTP/1.1\r\n" + host + token + "\r\n";
    };

    // While the thread is held, two connections send part of a request and one waits with a
    // whole one. Taken after the two, it would take the place of the first. Taken before them
    // and unread, it would be the oldest when the second comes; its request is sent once the
    // two wait at the listener, so they are taken before it is read.
    for (const bool takenFirst : {false, true}) {
        SCOPED_TRACE(takenFirst ? "connected before the others, request sent after them"
                                : "connected after the others with its request");
        holding = release = false;
        std::unique_ptr<RawSocket> waiting;
        if (takenFirst) {
            waiting = std::make_unique<RawSocket>(port);
            // Time to be taken, with nothing to read.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        RawSocket holder(port);
        ASSERT_TRUE(holder.send(whole("/hold")));
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return holding; }));
        }
        std::vector<std::unique_ptr<RawSocket>> partial;
        for (int i = 0; i < 2; ++i) {
            partial.push_back(std::make_unique<RawSocket>(port));
            ASSERT_TRUE(partial.back()->send("GET /ok HTTP/1.1\r\n"));
        }
        if (!takenFirst)
            waiting = std::make_unique<RawSocket>(port);
        ASSERT_TRUE(waiting->send(whole("/ok")));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        EXPECT_EQ(HttpReply::parse(holder.receiveAll(4000)).status, 200);
        EXPECT_EQ(HttpReply::parse(waiting->receiveAll(4000)).status, 200);
        for (auto& client : partial) {
            EXPECT_TRUE(client->receive(1, 300).empty());
            EXPECT_FALSE(client->peerClosed()) << "a partial request lost its place";
        }
    }
    RestServer::Stop();
    RestServer::SetLimits({});
}
