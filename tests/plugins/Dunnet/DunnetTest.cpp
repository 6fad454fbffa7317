/*
 * Tests the Dunnet speed-test plug-in against local recording HTTP servers. chooseServer probes
 * each "host:port" with a GET and emits bestServer with the fastest answer, or an empty string
 * when none answers, while testServer emits serverUsable from one reply's status. answerAfter
 * holds back one server's reply to make it the slower one. Several tests wait again after the
 * first result to show that late replies or replaced choices emit nothing more.
 * AppServerTester::fastest, the selection rule, is checked on its own with hand-made probe times.
 */
#include "support/LoopbackPort.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include "AppServerTester.h"
#include "Dunnet.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using testhttp::RecordingHttpServer;
using testhttp::ScriptedReply;

namespace {

// The "host:port" form both given to chooseServer and expected back in bestServer.
QString hostPort(const RecordingHttpServer& server) {
    return QStringLiteral("127.0.0.1:%1").arg(server.port());
}

/// The next reply of the server is written only after `delayMs`.
void answerAfter(RecordingHttpServer& server, int delayMs) {
    // The reply is queued with its parts held; the timer releases it through sendNextPart after
    // delayMs.
    ScriptedReply reply = ScriptedReply::text("o");
    reply.parts = {"o", "k"};
    reply.holdParts = true;
    server.queueReply(reply);
    // The server is the timer's context object, so the call is dropped if the server is destroyed
    // first.
    QTimer::singleShot(delayMs, &server, [&server] { server.sendNextPart(); });
}

TEST(DunnetTest, FasterOfTwoServersWinsWithItsPort) {
    RecordingHttpServer slow;
    RecordingHttpServer fast;
    // Only slow is delayed, 300 ms, so fast has to win.
    answerAfter(slow, 300);
    Dunnet plugin;
    QSignalSpy best(&plugin, &SpeedTestInterface::bestServer);
    plugin.chooseServer({hostPort(slow), hostPort(fast)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return best.size() == 1; }));
    EXPECT_EQ(best[0][0].toString(), hostPort(fast));
    ASSERT_EQ(fast.requests.size(), 1);
    EXPECT_EQ(fast.requests[0].method, "GET");
    EXPECT_EQ(fast.requests[0].target, "/api/api-product/ipBlack/getClientIpAddress");
    // The losing server was still probed once.
    EXPECT_EQ(slow.requests.size(), 1);
    // Long enough for more replies to land; the count staying at 1 shows a later answer adds no
    // second result.
    QTest::qWait(100);
    EXPECT_EQ(best.size(), 1);
}

// fastest maps probe URL to time; the expectations show ties going to the first URL in map order,
// by host, then by port, with no port first, while only a strictly smaller time replaces the best.
TEST(DunnetTest, ChoiceTakesTheStrictlySmallestTimeInUrlOrder) {
    auto url = [](const char* server) { return AppServerTester::probeUrl(server); };
    const struct {
        const char* name;
        QMap<QUrl, qint64> times;
        const char* best;
    } cases[] = {
        {"none answered", {}, ""},
        {"one with a port", {{url("b:8080"), 5}}, "b:8080"},
        {"no port gives the host alone", {{url("a:8080"), 9}, {url("b"), 3}}, "b"},
        {"a tie goes to the host that sorts first", {{url("b:80"), 4}, {url("a:90"), 4}}, "a:90"},
        {"a tie on one host goes to the lower port",
         {{url("a:9000"), 4}, {url("a:81"), 4}},
         "a:81"},
        {"a tie: no port sorts first", {{url("a:1"), 4}, {url("a"), 4}}, "a"},
        {"the smaller time wins whatever the order", {{url("a:1"), 40}, {url("z:9"), 3}}, "z:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty map must give an empty best, the same as when no server answers.
        EXPECT_EQ(AppServerTester::fastest(c.times), c.best);
    }
}

TEST(DunnetTest, ServerGivenTwiceKeepsOneEntryAndReportsOnce) {
    RecordingHttpServer server;
    Dunnet plugin;
    QSignalSpy best(&plugin, &SpeedTestInterface::bestServer);
    // Both copies are probed, so the server sees two requests, yet only one result names it.
    plugin.chooseServer({hostPort(server), hostPort(server)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return best.size() == 1; }));
    EXPECT_EQ(best[0][0].toString(), hostPort(server));
    EXPECT_EQ(server.requests.size(), 2);
    QTest::qWait(100);
    EXPECT_EQ(best.size(), 1);
}

TEST(DunnetTest, NoServerAnsweringGivesOneEmptyResult) {
    Dunnet plugin;
    QSignalSpy best(&plugin, &SpeedTestInterface::bestServer);
    // Two loopback ports where no server of this test listens and one empty entry: every probe
    // fails, and one empty result must still come.
    plugin.chooseServer({QStringLiteral("127.0.0.1:%1").arg(testsupport::freeLoopbackPort()),
                         QString(),
                         QStringLiteral("127.0.0.1:%1").arg(testsupport::freeLoopbackPort())});
    ASSERT_TRUE(testsupport::waitUntil([&] { return best.size() == 1; }));
    EXPECT_EQ(best[0][0].toString(), QString());
    QTest::qWait(100);
    EXPECT_EQ(best.size(), 1);
}

// Unlike the all-failed case, an empty list produces no result at all, not even an empty one.
TEST(DunnetTest, EmptyListEmitsNothing) {
    Dunnet plugin;
    QSignalSpy best(&plugin, &SpeedTestInterface::bestServer);
    plugin.chooseServer({});
    QTest::qWait(100);
    EXPECT_EQ(best.size(), 0);
}

// The first server answers only after 200 ms, and the second call replaces that choice before
// then; the 400 ms wait shows the late reply never reports.
TEST(DunnetTest, ReplacedChoiceNeverReports) {
    RecordingHttpServer first;
    RecordingHttpServer second;
    answerAfter(first, 200);
    Dunnet plugin;
    QSignalSpy best(&plugin, &SpeedTestInterface::bestServer);
    plugin.chooseServer({hostPort(first)});
    plugin.chooseServer({hostPort(second)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return best.size() == 1; }));
    EXPECT_EQ(best[0][0].toString(), hostPort(second));
    QTest::qWait(400);
    EXPECT_EQ(best.size(), 1);
}

// The slot calls chooseServer while bestServer is being emitted: the first choice, a dead port
// only, gives "", then each repeat gives the live server, and the slot stops asking after three
// results.
TEST(DunnetTest, NewChoiceFromInsideTheResultSlotIsClean) {
    RecordingHttpServer server;
    Dunnet plugin;
    QStringList results;
    QObject::connect(&plugin, &SpeedTestInterface::bestServer, [&](const QString& best) {
        results << best;
        // The main program asks again from its slot after an empty answer.
        if (results.size() < 3)
            plugin.chooseServer(
                {hostPort(server),
                 QStringLiteral("127.0.0.1:%1").arg(testsupport::freeLoopbackPort())});
    });
    plugin.chooseServer({QStringLiteral("127.0.0.1:%1").arg(testsupport::freeLoopbackPort())});
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, QStringList({"", hostPort(server), hostPort(server)}));
    QTest::qWait(100);
    EXPECT_EQ(results.size(), 3);
}

// The first reply is a queued 404, which must count as unusable; the second request finds no
// queued reply and must count as usable.
TEST(DunnetTest, ServerUsableFollowsTheReplyStatus) {
    RecordingHttpServer server;
    server.queueReply(ScriptedReply::text("missing", 404));
    Dunnet plugin;
    QSignalSpy usable(&plugin, &SpeedTestInterface::serverUsable);
    plugin.testServer(hostPort(server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return usable.size() == 1; }));
    EXPECT_FALSE(usable[0][0].toBool());
    plugin.testServer(hostPort(server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return usable.size() == 2; }));
    EXPECT_TRUE(usable[1][0].toBool());
    // value(1) gives an empty request when there was no second one, so the comparison fails
    // instead of reading out of range.
    EXPECT_EQ(server.requests.value(1).target, "/api/api-product/ipBlack/getClientIpAddress");
}

// The silent reply never answers, so only the transfer timeout can end the probe; the timing
// bounds allow for the coarse timer and the 30000 ms wait is just the outer limit.
TEST(DunnetTest, StalledReplyFailsAfterTheTransferTimeout) {
    RecordingHttpServer server;
    ScriptedReply silent;
    silent.silent = true;
    server.queueReply(silent);
    Dunnet plugin;
    QSignalSpy usable(&plugin, &SpeedTestInterface::serverUsable);
    QElapsedTimer clock;
    clock.start();
    plugin.testServer(hostPort(server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return usable.size() == 1; }, 30000));
    EXPECT_FALSE(usable[0][0].toBool());
    EXPECT_GE(clock.elapsed(), 2500) << "Qt times the transfer with a coarse timer";
    EXPECT_LT(clock.elapsed(), 6000);
}

} // namespace
