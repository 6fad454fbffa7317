/*
 * Runs the static REST service end to end over loopback. Each fixture test starts it on a free
 * port with resources built by resourceAt, sends raw HTTP through httpExchange, and checks
 * statuses, headers, bodies and captured log lines. SetUp allows one page origin. TearDown stops
 * the service and resets its limits and token file, because these settings outlive a single test.
 * HoldGate and blocking handlers keep workers busy so the tests can probe the queue, inline
 * handlers and stopping. The two HandlerPace tests drive the pace counter and the metered run
 * directly, without a server.
 */
#include "RawSocket.h"
#include "support/LogCapture.h"

#include "Restful/Resource.h"
#include "Restful/RestServer.h"
#include "Restful/Session.h"
#include "Restful/detail/HandlerPace.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

using Server::Resource;
using Server::RestServer;
using Server::Session;
using testsupport::LogCapture;

namespace {
// The only origin SetUp allows. Requests that carry it get CORS headers; any other origin is
// answered with 403.
const std::string pageOrigin = "http://127.0.0.1:6001";

// One handler per resource, registered for GET unless another method is named. Tests that need a
// second method add it to the returned resource.
std::shared_ptr<Resource> resourceAt(const std::string& path, const Resource::Handler& handler,
                                     const std::string& method = "GET") {
    auto resource = std::make_shared<Resource>();
    resource->setPath(path);
    resource->setMethodHandler(method, handler);
    return resource;
}

// When calls is given, every run is counted, so a test can prove that a refused request never
// reached the handler.
Resource::Handler answering(const std::string& body, std::atomic<int>* calls = nullptr) {
    return [body, calls](const std::shared_ptr<Session> session) {
        if (calls)
            ++*calls;
        session->close(200, body, {{"Content-Type", "application/json"}});
    };
}

/// Holds the handlers that run it until released; shared with them, as they may outlive
/// their clients.
struct HoldGate {
    std::mutex mutex;
    std::condition_variable wake;
    // Set by open and never reset, so after open every later handler on this gate passes through
    // without waiting.
    bool release = false;
    // Counted before the wait, so a test can see that a worker took a request while that request
    // is still held.
    std::atomic<int> started{0};

    // The flag is set under the mutex before notifying. A handler between its predicate check and
    // its wait therefore cannot miss the wake-up.
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        wake.notify_all();
    }
};

// Blocks the thread running it until the gate opens or 10 s pass, then answers "done". The gate is
// captured by shared pointer, so it lives as long as the slowest handler.
Resource::Handler holding(const std::shared_ptr<HoldGate>& gate) {
    return [gate](const std::shared_ptr<Session> session) {
        ++gate->started;
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->wake.wait_for(lock, std::chrono::seconds(10), [&] { return gate->release; });
        lock.unlock();
        session->close(200, "done");
    };
}
} // namespace

/// Each test runs its own start and stop of the one REST service.
class RestServerTest : public ::testing::Test {
protected:
    // Every test gets a fresh port. Origins are set before any start, so the service picks them up
    // when it comes up.
    void SetUp() override {
        LogCapture::install();
        port = RawSocket::freePort();
        RestServer::SetAllowedOrigins({pageOrigin});
    }
    // Stop comes first, then the static limits and token file go back to their defaults, so that
    // no test inherits another's settings.
    void TearDown() override {
        RestServer::Stop();
        RestServer::SetLimits({});
        RestServer::SetAccessTokenFile(QString());
    }

    // Start returns before the service listens. Waiting on IsStarted makes the first request of a
    // test certain to find it.
    bool startAndWait(int workers = 2) {
        return RestServer::Start(port, workers) &&
               testsupport::waitUntil([] { return RestServer::IsStarted(); });
    }

    // Reads the token at each call, so after a restart the new token is sent.
    std::string tokenLine() const { return "accessToken: " + RestServer::AccessToken() + "\r\n"; }

    // The Host line always names this server's own address and port, so the host check passes and
    // only extraLines decide the outcome.
    HttpReply get(const std::string& path, const std::string& extraLines) {
        return httpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                      std::to_string(port) + "\r\n" + extraLines + "\r\n");
    }

    int port = 0;
};

TEST_F(RestServerTest, ComesUpWithoutResourcesAndSendsCorsOnlyToAnAllowedOrigin) {
    ASSERT_TRUE(RestServer::Start(port, 2));
    // The service comes up on its own thread, possibly before this line: only the run is
    // certain to be under way.
    EXPECT_TRUE(RestServer::IsRunning());
    ASSERT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return LogCapture::contains("The service is up and running."); }));

    // A path without a resource still answers 404 with the CORS headers, so a page from the
    // allowed origin can read the error.
    const HttpReply withOrigin = get("/x", tokenLine() + "Origin: " + pageOrigin + "\r\n");
    EXPECT_EQ(withOrigin.status, 404);
    EXPECT_EQ(withOrigin.header("access-control-allow-origin"), pageOrigin);
    EXPECT_EQ(withOrigin.header("access-control-allow-methods"), "GET,POST,PUT,DELETE,OPTIONS");
    EXPECT_EQ(withOrigin.header("access-control-allow-headers"),
              "Content-Length,Content-Type,accessToken,Authorization");
    EXPECT_EQ(withOrigin.header("vary"), "Origin");

    // The same through an ordinary client.
    const QString curl = QStandardPaths::findExecutable("curl");
    // Runs only where curl is installed; otherwise this part is skipped.
    if (!curl.isEmpty()) {
        QProcess process;
        process.start(curl, {"-si", "--max-time", "5", "-H",
                             QString::fromStdString("Origin: " + pageOrigin), "-H",
                             QString::fromStdString("accessToken: " + RestServer::AccessToken()),
                             QString("http://127.0.0.1:%1/x").arg(port)});
        ASSERT_TRUE(process.waitForFinished(10000));
        const HttpReply viaCurl = HttpReply::parse(process.readAllStandardOutput().toStdString());
        EXPECT_EQ(viaCurl.status, 404);
        EXPECT_EQ(viaCurl.header("access-control-allow-origin"), pageOrigin);
        EXPECT_EQ(viaCurl.header("vary"), "Origin");
    }

    // Without an Origin header, none of the CORS headers and no Vary header are sent.
    const HttpReply withoutOrigin = get("/x", tokenLine());
    EXPECT_EQ(withoutOrigin.status, 404);
    EXPECT_FALSE(withoutOrigin.has("access-control-allow-origin"));
    EXPECT_FALSE(withoutOrigin.has("access-control-allow-methods"));
    EXPECT_FALSE(withoutOrigin.has("vary"));
}

TEST_F(RestServerTest, RefusesForeignPagesHostsAndMissingTokensBeforeTheHandlerRuns) {
    std::atomic<int> calls{0};
    auto resource = resourceAt("/api/app/appInfo", answering("{}", &calls));
    resource->setMethodHandler("OPTIONS", answering("{}", &calls));
    RestServer::AddResource(resource);
    ASSERT_TRUE(startAndWait());
    const std::string token = RestServer::AccessToken();
    // The token is expected to be 64 characters long.
    ASSERT_EQ(token.size(), 64u);
    const std::string host = "127.0.0.1:" + std::to_string(port);

    struct Case {
        const char* name;
        std::string lines;
        int status;
    };
    const Case cases[] = {
        {"token", "Host: " + host + "\r\naccessToken: " + token + "\r\n", 200},
        {"bearer",
         "Host: localhost:" + std::to_string(port) + "\r\nAuthorization: Bearer " + token + "\r\n",
         200},
        {"allowed origin",
         "Host: " + host + "\r\nOrigin: " + pageOrigin + "\r\naccessToken: " + token + "\r\n", 200},
        {"foreign origin",
         "Host: " + host + "\r\nOrigin: http://evil.example\r\naccessToken: " + token + "\r\n",
         403},
        {"null origin", "Host: " + host + "\r\nOrigin: null\r\naccessToken: " + token + "\r\n",
         403},
        {"rebound host",
         "Host: evil.example:" + std::to_string(port) + "\r\naccessToken: " + token + "\r\n", 403},
        {"other port", "Host: 127.0.0.1:1\r\naccessToken: " + token + "\r\n", 403},
        {"no host", "accessToken: " + token + "\r\n", 400},
        {"good host, then another",
         "Host: " + host + "\r\nHost: evil.example\r\naccessToken: " + token + "\r\n", 400},
        {"the same host twice",
         "Host: " + host + "\r\nhost: " + host + "\r\naccessToken: " + token + "\r\n", 400},
        {"no token", "Host: " + host + "\r\n", 401},
        {"wrong token", "Host: " + host + "\r\naccessToken: " + token.substr(1) + "x\r\n", 401},
        {"token prefix",
         "Host: " + host + "\r\nAuthorization: Bearer " + token.substr(0, 10) + "\r\n", 401},
    };
    int expectedCalls = 0;
    for (const auto& c : cases) {
        const HttpReply reply =
            httpExchange(port, "GET /api/app/appInfo HTTP/1.1\r\n" + c.lines + "\r\n");
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 200)
            ++expectedCalls;
        // The count is checked after each case, so a refused request that still ran the handler is
        // caught at the case that caused it.
        EXPECT_EQ(calls.load(), expectedCalls) << c.name;
    }

    // A browser's preflight cannot carry the token; the origin and host checks still hold.
    const Case preflights[] = {
        {"preflight", "Host: " + host + "\r\nOrigin: " + pageOrigin + "\r\n", 200},
        {"foreign preflight", "Host: " + host + "\r\nOrigin: http://evil.example\r\n", 403},
        {"rebound preflight", "Host: evil.example:" + std::to_string(port) + "\r\n", 403},
    };
    for (const auto& c : preflights) {
        const HttpReply reply =
            httpExchange(port, "OPTIONS /api/app/appInfo HTTP/1.1\r\n" + c.lines + "\r\n");
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 200)
            ++expectedCalls;
        EXPECT_EQ(calls.load(), expectedCalls) << c.name;
    }
}

TEST_F(RestServerTest, RefusalsWriteAtMostALineASecondWithTheCountHeldBack) {
    RestServer::AddResource(resourceAt("/api/app/appInfo", answering("{}")));
    ASSERT_TRUE(startAndWait());
    const int before = LogCapture::count("Refused a request");
    const auto started = std::chrono::steady_clock::now();
    int refused = 0;
    // Even requests carry a foreign origin (403), odd ones no token (401), so both kinds of
    // refusal share one rate limit.
    for (int i = 0; i < 300; ++i) {
        const std::string lines = i % 2 ? "" : "Origin: http://evil.example\r\n";
        const int status = get("/api/app/appInfo", lines).status;
        refused += status == 401 || status == 403;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_EQ(refused, 300);
    const int lines = LogCapture::count("Refused a request") - before;
    EXPECT_GE(lines, 1);
    // The bound allows one line per elapsed second plus two for the partial seconds at each end. A
    // run of 3 s may write up to 5 lines.
    EXPECT_LE(lines, int(seconds) + 2) << "in " << seconds << " s";

    // After a quiet second the next refusal is written, with what was held back before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Sent after a second with no refusals, so this one is written together with the count held
    // back since the last line.
    EXPECT_EQ(get("/api/app/appInfo", "").status, 401);
    EXPECT_TRUE(LogCapture::contains("more held back since the last such line"));
}

TEST_F(RestServerTest, KeepsTheAccessTokenInAUserOnlyFileWhileRunning) {
    // The file lives under HOME; the test expects it to exist only while the service runs.
    const QString path = qEnvironmentVariable("HOME") + "/data/rest-token";
    RestServer::SetAccessTokenFile(path);
    ASSERT_TRUE(startAndWait());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), RestServer::AccessToken());
    // Group and others must have no read permission on the file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    RestServer::Stop();
    // Stop deletes the file along with the token.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RestServerTest, AnswersFaultsWithTheirStatusAndText) {
    RestServer::AddResource(resourceAt(
        "/throws", [](const std::shared_ptr<Session>) { throw std::runtime_error("x"); }));
    RestServer::AddResource(resourceAt("/silent", [](const std::shared_ptr<Session>) {}));
    RestServer::AddResource(resourceAt("/ok", answering("fine")));
    ASSERT_TRUE(startAndWait());
    const std::string head = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n" + tokenLine();

    const HttpReply thrown = httpExchange(port, "GET /throws HTTP/1.1\r\n" + head + "\r\n");
    EXPECT_EQ(thrown.status, 500);
    // The body is "HTTP 500 " followed by the exception's message, 10 bytes in all, matching the
    // Content-Length header.
    EXPECT_EQ(thrown.body, "HTTP 500 x");
    EXPECT_EQ(thrown.header("content-length"), "10");

    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    // A handler that returns without closing its session gets a 500. A head over the limit gets
    // 431. A body of 70 KiB gets 413. POST on a resource with only GET gets 405.
    const Case cases[] = {
        {"unanswered", "GET /silent HTTP/1.1\r\n" + head + "\r\n", 500},
        {"garbage", "\x01\x02 not http at all\r\n\r\n", 400},
        {"bad header", "GET /ok HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"9 KiB head",
         "GET /ok HTTP/1.1\r\n" + head + "X-Pad: " + std::string(9 * 1024, 'a') + "\r\n\r\n", 431},
        {"70 KiB body",
         "POST /ok HTTP/1.1\r\n" + head + "Content-Length: 71680\r\n\r\n" + std::string(71680, 'b'),
         413},
        {"method without handler", "POST /ok HTTP/1.1\r\n" + head + "Content-Length: 0\r\n\r\n",
         405},
        {"answered", "GET /ok HTTP/1.1\r\n" + head + "\r\n", 200},
    };
    for (const auto& c : cases) {
        const HttpReply reply = httpExchange(port, c.raw);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // A 405 is left out of this check. Every other error body starts with "HTTP <status> " and
        // carries a Content-Length equal to its size.
        if (c.status >= 400 && c.status != 405) {
            EXPECT_EQ(reply.body.rfind("HTTP " + std::to_string(c.status) + " ", 0), 0u)
                << c.name << ": " << reply.body;
            EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size())) << c.name;
        }
    }
}

TEST_F(RestServerTest, RunsAtMostTheWorkerLimitOfHandlersAtOnce) {
    std::mutex mutex;
    std::condition_variable released;
    int running = 0;
    int started = 0;
    int permits = 0;
    // Each run takes one permit before it answers. running and started change under the mutex that
    // the waits use.
    RestServer::AddResource(resourceAt("/block", [&](const std::shared_ptr<Session> session) {
        std::unique_lock<std::mutex> lock(mutex);
        ++running;
        ++started;
        released.wait_for(lock, std::chrono::seconds(10), [&] { return permits > 0; });
        --permits;
        --running;
        lock.unlock();
        session->close(200, "done");
    }));
    ASSERT_TRUE(startAndWait(2));
    const std::string raw = "GET /block HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\n" + tokenLine() + "\r\n";

    std::vector<int> statuses(3, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back(
            [&, i] { statuses[std::size_t(i)] = httpExchange(port, raw, 15000).status; });
    auto startedCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return started;
    };
    // With two workers, exactly two handlers start; the third request stays in the queue.
    ASSERT_TRUE(testsupport::waitUntil([&] { return startedCount() == 2; }));
    // The third waits in the queue; give it every chance to start early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(startedCount(), 2);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One permit lets exactly one of the two handlers finish, which frees its worker for the
        // queued third.
        permits = 1;
    }
    released.notify_all();
    EXPECT_TRUE(testsupport::waitUntil([&] { return startedCount() == 3; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Two more permits release both handlers still waiting, so all three clients get 200.
        permits += 2;
    }
    released.notify_all();
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(statuses, std::vector<int>({200, 200, 200}));
}

TEST_F(RestServerTest, AnswersBusyOnceTheQueueIsFullWhileInlineHandlersStillAnswer) {
    auto gate = std::make_shared<HoldGate>();
    RestServer::AddResource(resourceAt("/block", holding(gate)));
    auto quick = std::make_shared<Resource>();
    quick->setPath("/quick");
    quick->setInlineMethodHandler("GET", answering("quick"));
    RestServer::AddResource(quick);
    ASSERT_TRUE(startAndWait(1));
    const std::string raw = "GET /block HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\n" + tokenLine() + "\r\n";
    // This request holds the single worker until the gate opens.
    std::thread first([&] { httpExchange(port, raw, 12000); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate->started == 1; }));

    // One worker waits on the first request; each later one that is not refused takes one of
    // the four places in the queue and stays unanswered until the client gives up.
    HttpReply busy;
    int attempts = 0;
    // Each 300 ms attempt either takes a queue place and times out with status 0, or gets 503.
    // With four places, the fifth attempt is the first that can be refused.
    while (busy.status != 503 && attempts < 12) {
        busy = httpExchange(port, raw, 300);
        ++attempts;
    }
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "HTTP 503 Service Unavailable");
    EXPECT_GE(attempts, 5) << "four requests fit in the queue";
    // Queued requests have not started while the worker is held.
    EXPECT_EQ(gate->started.load(), 1);
    // An inline handler needs no worker: it answers with every worker busy and the queue full.
    const HttpReply answered = get("/quick", tokenLine());
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "quick");
    gate->open();
    first.join();
    // Opening the gate lets the first request finish and the four queued ones run, so started
    // reaches 5.
    EXPECT_TRUE(testsupport::waitUntil([&] { return gate->started == 5; }));
}

TEST(HandlerPaceTest, QuickRunsInARowProveAHandlerTwoSlowRunsInARowAfterThatEndItForGood) {
    using std::chrono::microseconds;
    // The three figures of a run are checked against the 2000 µs bound given below. The cases
    // expect a run to be slow when its second or third figure is over the bound; a large first
    // figure alone, as in the preempted case, still counts as quick.
    const Server::RunCost quick{microseconds(100), microseconds(100), {}};
    struct Case {
        const char* name;
        Server::RunCost run;
        bool slow;
    };
    const Case cases[] = {
        {"quick", {microseconds(1500), microseconds(1200), microseconds(100)}, false},
        {"waited briefly", {microseconds(1800), microseconds(100), microseconds(1500)}, false},
        {"preempted on a loaded machine", {microseconds(30000), microseconds(900), {}}, false},
        {"waited long", {microseconds(20000), microseconds(100), microseconds(19000)}, true},
        {"computed long", {microseconds(2600), microseconds(2500), {}}, true},
    };
    for (const Case& c : cases) {
        // Before the proof a slow run (a cold first call, say) only starts the count again.
        Server::HandlerPace pace(microseconds(2000), 3);
        // The sequence quick, case, quick, quick: a slow case run resets the count, leaving two
        // quick runs in a row, which is not enough for the required three.
        pace.note(quick);
        pace.note(c.run);
        pace.note(quick);
        pace.note(quick);
        EXPECT_EQ(pace.provenQuick(), !c.slow) << c.name;
        // The third quick run in a row since any reset proves the handler quick, whatever the
        // case.
        pace.note(quick);
        ASSERT_TRUE(pace.provenQuick()) << c.name;
        // One slow run between quick ones is an accident of the machine.
        pace.note(c.run);
        EXPECT_TRUE(pace.provenQuick()) << c.name;
        pace.note(quick);
        // A single slow run was forgiven above. This one and the next form two slow runs in a row,
        // which end the proof for a slow case.
        pace.note(c.run);
        EXPECT_TRUE(pace.provenQuick()) << c.name;
        pace.note(c.run);
        EXPECT_EQ(pace.provenQuick(), !c.slow) << c.name;
        // Once a handler has lost its proof, five quick runs do not bring it back.
        for (int i = 0; i < 5; ++i)
            pace.note(quick);
        EXPECT_EQ(pace.provenQuick(), !c.slow) << c.name << ": never outlived once proven";
    }
}

TEST(HandlerPaceTest, ARunCountsUpToTheAnswerItGivesOnItsOwnThread) {
    using namespace std::chrono;
    // Computes until this thread has had the given processor time.
    const auto compute = [](milliseconds time) {
        // Reads this thread's CPU time, so the spin lasts 30 ms of processor time however loaded
        // the machine is.
        const auto threadTime = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return nanoseconds(now.tv_sec * 1000000000LL + now.tv_nsec);
        };
        const auto end = threadTime() + time;
        while (threadTime() < end) {
        }
    };
    {
        const Server::MeteredRun run;
        // answering ends the counted part of this thread's run, so the 30 ms spent after it stay
        // out of the cost.
        Server::MeteredRun::answering();
        compute(milliseconds(30));
        EXPECT_LT(run.cost().wall, milliseconds(15)) << "writing the answer is not counted";
    }
    {
        const Server::MeteredRun run;
        compute(milliseconds(30));
        EXPECT_GE(run.cost().wall, milliseconds(30)) << "no answer: all of it counts";
    }
    {
        const Server::MeteredRun run;
        // answering is called on another thread, so this run keeps counting.
        std::thread([] { Server::MeteredRun::answering(); }).join();
        compute(milliseconds(30));
        EXPECT_GE(run.cost().wall, milliseconds(30)) << "an answer on another thread ends nothing";
    }
    Server::MeteredRun::answering(); // no run on this thread: nothing to end
}

TEST_F(RestServerTest, AHandlerProvenQuickAnswersWithoutAWorkerOneNeverQuickInARowWaitsForOne) {
    Server::ServiceLimits limits;
    // Three quick runs in a row make a handler inline. The 10 ms bound leaves room so that load
    // does not turn quick runs into slow ones.
    limits.quickRunsBeforeInline = 3;
    // Room enough that a loaded machine does not make the quick handler's runs slow.
    limits.quickHandlerTime = std::chrono::milliseconds(10);
    RestServer::SetLimits(limits);
    auto gate = std::make_shared<HoldGate>();
    RestServer::AddResource(resourceAt("/block", holding(gate)));
    // Shared with the handler, whose last run may outlast the test.
    struct Runs {
        std::atomic<int> all{0};
        std::atomic<int> quick{0};
    };
    // The handler keeps its own reference to the counters, so they outlive the test if its last
    // run ends late.
    auto runs = std::make_shared<Runs>();
    const auto measured = [](const std::string& path, const Resource::Handler& handler) {
        auto resource = std::make_shared<Resource>();
        resource->setPath(path);
        // Registered with InlineWhileQuick: the handler runs on the I/O thread once it is proven
        // quick, and otherwise waits for a worker.
        resource->setMethodHandler("GET", handler, Resource::Runs::InlineWhileQuick);
        return resource;
    };
    RestServer::AddResource(measured("/quick", answering("quick")));
    // Runs 1 and 4 sleep and runs 2, 3, 5 and 6 are quick, so six runs never have three quick in a
    // row.
    RestServer::AddResource(measured("/wasSlow", [runs](const std::shared_ptr<Session> session) {
        // Every third run waits ten times the quick time, however loaded the machine is.
        if (++runs->all % 3 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        else
            ++runs->quick;
        session->close(200, "wasSlow");
    }));
    // Quick up to its answer, then thirty times the quick time of its own: only the time up
    // to the answer counts.
    RestServer::AddResource(measured("/answersFirst", [](const std::shared_ptr<Session> session) {
        session->close(200, "answersFirst");
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
        }
    }));
    ASSERT_TRUE(startAndWait(1));

    // On the one worker, in turn: three quick runs of the first and the third; the second is
    // never quick three times in a row.
    for (int i = 0; i < 3; ++i) {
        // Three runs of each handler, one after another on the single worker, prove both quick.
        EXPECT_EQ(get("/quick", tokenLine()).body, "quick");
        EXPECT_EQ(get("/answersFirst", tokenLine()).body, "answersFirst");
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(get("/wasSlow", tokenLine()).body, "wasSlow");

    // With the worker held, only a handler that runs on the I/O thread can answer.
    const auto request = [this](const std::string& path) {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
               tokenLine() + "\r\n";
    };
    // This request holds the only worker until the gate opens.
    std::thread holder([&] { httpExchange(port, request("/block"), 12000); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate->started == 1; }));
    // Both proven handlers answer on the I/O thread while the worker is held.
    EXPECT_EQ(get("/quick", tokenLine()).body, "quick");
    EXPECT_EQ(get("/answersFirst", tokenLine()).body, "answersFirst");
    // The unproven handler waits for the worker, so the client gives up after 300 ms with no
    // answer and the run count stays at 6.
    EXPECT_EQ(httpExchange(port, request("/wasSlow"), 300).status, 0);
    EXPECT_EQ(runs->all.load(), 6) << "it waits for the worker";
    gate->open();
    holder.join();
    // Once the worker is free, the queued request runs as the seventh run.
    EXPECT_TRUE(testsupport::waitUntil([&] { return runs->all == 7; }));
}

TEST_F(RestServerTest, StopThenStartPublishesOnlyTheNewResources) {
    // Stop with nothing running still returns true.
    EXPECT_TRUE(RestServer::Stop());
    RestServer::AddResource(resourceAt("/old", answering("old")));
    ASSERT_TRUE(startAndWait());
    // A second Start while the service is up fails and leaves the running service as it is.
    EXPECT_FALSE(RestServer::Start(port, 2)) << "a second start while up";
    EXPECT_EQ(get("/old", tokenLine()).status, 200);

    ASSERT_TRUE(RestServer::Stop());
    EXPECT_FALSE(RestServer::IsStarted());
    // Stop also clears the access token.
    EXPECT_TRUE(RestServer::AccessToken().empty());
    RestServer::AddResource(resourceAt("/new", answering("new")));
    ASSERT_TRUE(startAndWait());
    // The resource added before the first start is gone after the restart; only resources added
    // since then are served.
    EXPECT_EQ(get("/old", tokenLine()).status, 404);
    const HttpReply fresh = get("/new", tokenLine());
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, "new");

    ASSERT_TRUE(RestServer::Stop());
    // After Stop, the port accepts no connection.
    EXPECT_FALSE(RawSocket(port).connected());
}

TEST_F(RestServerTest, StopClosesConnectionsWithoutWaitingForARunningHandler) {
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    RestServer::AddResource(resourceAt("/hang", [&](const std::shared_ptr<Session> session) {
        entered = true;
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        lock.unlock();
        session->close(200, "late");
        finished = true;
    }));
    ASSERT_TRUE(startAndWait(1));
    HttpReply reply;
    reply.status = -1;
    std::thread client([&] {
        reply = httpExchange(port,
                             "GET /hang HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\n" + tokenLine() + "\r\n",
                             8000);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return entered.load(); }));

    // Stop returns while the handler is still blocked; it does not wait for handlers to finish.
    EXPECT_TRUE(RestServer::Stop());
    EXPECT_FALSE(finished.load());
    client.join();
    // The client sees its connection closed without any answer.
    EXPECT_EQ(reply.status, 0) << "the connection closes unanswered";

    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    wake.notify_all();
    // The handler captures the mutex, condition and flags by reference. Waiting for it to finish
    // keeps these locals alive until it returns.
    EXPECT_TRUE(testsupport::waitUntil([&] { return finished.load(); }));
}

TEST_F(RestServerTest, RefusesPortsOutsideTheRangeAndSurvivesATakenPort) {
    // Zero, negative ports and ports above 65535 are refused without starting anything.
    for (int bad : {0, -1, 65536, 70000}) {
        EXPECT_FALSE(RestServer::Start(bad, 2)) << bad;
        EXPECT_FALSE(RestServer::IsStarted()) << bad;
    }

    // This socket binds and listens on the port on loopback, so the service's own listen fails.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    // A port another program holds is a failed start, not one reported as started.
    EXPECT_FALSE(RestServer::Start(port, 2));
    EXPECT_TRUE(LogCapture::contains("Rest service could not listen on 127.0.0.1:"));
    EXPECT_FALSE(RestServer::IsStarted());
    EXPECT_TRUE(RestServer::AccessToken().empty());
    // Nothing of the failed start is left, so a new one begins once the port is free.
    ::close(holder);
    // With the holder closed, a new start on the same port succeeds.
    EXPECT_TRUE(RestServer::Start(port, 2));
    EXPECT_TRUE(testsupport::waitUntil([] { return RestServer::IsStarted(); }));
}
