/*
 * Tests AIUIEngine against a local speech service fixture. The tests check the signed opening
 * query, the framing of raw audio and the end marker, how results are merged by segment mark and
 * scene, and how error replies and socket errors are handled. makeEngine fixes the clock and the
 * adapter list, so the auth_id and the checksum can be computed again in ExpectedQuery. Tests that
 * need no network call OnTextMessageReceived and OnError directly on an engine pointed at an
 * unused port.
 */
#include "EngineTestSupport.h"
#include "SpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/WsTestPeers.h"

#include "engine/AIUIEngine.h"
#include "engine/IEngineCallback.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace wickamtest;
using testsupport::LogCapture;

namespace {

// Key used both by the engine and when the checksum is computed again.
const QString kKey = QStringLiteral("test-app-key");
// The MAC of the single adapter that makeEngine hands to the engine.
const QString kMac = QStringLiteral("AA:BB:CC:DD:EE:FF");

// Collects result.content through the callback, because the copy sent with the signal carries no
// content.
struct ContentCallback : IEngineCallback {
    explicit ContentCallback(QStringList* contents) : contents(contents) {}
    void onResult(IEngine*, const AsrResult& result) override { *contents << result.content; }
    QStringList* contents;
};

// With the adapter AA:BB:CC:DD:EE:FF, the auth_id becomes 20 zeros followed by "aabbccddeeff".
std::unique_ptr<AIUIEngine> makeEngine(const QString& url, TestClock& clock) {
    auto engine = std::make_unique<AIUIEngine>(url, QStringLiteral("app1"), kKey);
    engine->setClock(clock.source());
    engine->setAdapterSource(
        [] { return adapters({adapter("AA:BB:CC:DD:EE:FF", true, true, false)}); });
    return engine;
}

/// The parameter JSON and the query the service expects, computed here from the test keys.
struct ExpectedQuery {
    QByteArray json;
    QByteArray base64;
    QByteArray query;
    QByteArray checksum;
    // The keys are written in sorted order, the same order QJsonDocument uses, so the result
    // matches the engine's compact JSON byte for byte.
    ExpectedQuery(const QString& scene, qint64 curtime) {
        json = "{\"aue\":\"raw\",\"auth_id\":\"00000000000000000000aabbccddeeff\","
               "\"close_delay\":\"200\",\"data_type\":\"audio\",\"dwa\":\"wpgs\","
               "\"interact_mode\":\"continuous\",\"ptt\":\"1\",\"result_level\":\"complete\","
               "\"sample_rate\":\"16000\",\"scene\":\"" +
               scene.toUtf8() + "\",\"vad_bos\":\"1000\"}";
        base64 = json.toBase64();
        const QByteArray time = QByteArray::number(curtime);
        // The checksum is the hex SHA-256 of the app key, then curtime in seconds, then the Base64
        // parameter text, joined in that order.
        checksum =
            QCryptographicHash::hash(kKey.toUtf8() + time + base64, QCryptographicHash::Sha256)
                .toHex();
        // The Base64 text goes into the query as it is, with no percent-encoding.
        query = "appid=app1&checksum=" + checksum + "&curtime=" + time + "&param=" + base64 +
                "&signtype=sha256";
    }
};

// Each character of words becomes its own ws entry, so "ab" gives two words.
QString resultMessage(const char* pgs, const char* words, bool isFinish = false, bool ls = false) {
    QJsonArray ws;
    for (const char* w = words; *w; ++w)
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", QString(QChar(*w))}}}}});
    const QJsonObject text{{"pgs", pgs}, {"ws", ws}, {"ls", ls}};
    const QJsonObject data{{"is_finish", isFinish}, {"text", text}};
    const QJsonObject root{{"code", "0"}, {"action", "result"}, {"data", data}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

TEST(WickamAIUIEngineTest, SignedQueryGoesOutByteForByteWithBase64Unencoded) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v1/aiui"), clock);
    EngineEvents events(engine.get());
    // A scene whose parameter text encodes to "+", "/" and "=".
    const QString scene = QStringLiteral("?中ÿ");
    engine->setLangParam(scene);
    LogCapture log;
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    // curtime is the test clock in whole seconds, because the clock stands still.
    const ExpectedQuery expected(scene, clock.at.toSecsSinceEpoch());
    ASSERT_TRUE(expected.base64.contains('+') && expected.base64.contains('/') &&
                expected.base64.contains('='));
    EXPECT_EQ(QJsonDocument(engine->requestParams()).toJson(QJsonDocument::Compact), expected.json);
    const QByteArray head = service.peers().value(0).head;
    EXPECT_EQ(head.left(head.indexOf("\r\n")), "GET /v1/aiui?" + expected.query + " HTTP/1.1");
    EXPECT_TRUE(head.contains("\r\nOrigin: " + service.url("/v1/aiui").toUtf8() + "\r\n"));
    // The checksum can be replayed within its window: the log keeps it masked.
    EXPECT_TRUE(log.contains("checksum=***"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QString::fromLatin1(expected.checksum))) << line.toStdString();
}

TEST(WickamAIUIEngineTest, SecureServiceTrustedByTheDefaultConfigurationConnects) {
    testsupport::TestTls tls;
    ASSERT_TRUE(tls.ok) << "openssl must be installed";
    tls.trustInClients();
    SpeechServiceFixture service(&tls.server);
    // Uses a certificate that the client side trusts, so the engine's default TLS configuration
    // connects.
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v1/aiui"), clock);
    EngineEvents events(engine.get());
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }))
        << events.errors.join(" | ").toStdString();
    const ExpectedQuery expected("main", clock.at.toSecsSinceEpoch());
    EXPECT_EQ(service.peers().value(0).target, "/v1/aiui?" + expected.query);
    EXPECT_EQ(service.peers().value(0).origin, service.url("/v1/aiui"));
}

TEST(WickamAIUIEngineTest, AudioGoesRawAndStopQueuesTheEndMarkerBehindIt) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v1/aiui"), clock);
    EngineEvents events(engine.get());
    engine->start();
    // The audio is sent while the socket is still opening, so it waits in the queue.
    engine->sendAudio(QByteArray("\x00\x01\xff", 3));
    // Stopped while the socket still opens: the marker waits behind the audio.
    engine->stop();
    EXPECT_EQ(engine->action, IEngine::ToStop);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    engine->sendAudio("pcm2");
    // The queued audio goes first, then the end marker, then "pcm2". Stopping does not keep later
    // audio from going out.
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 3; }));
    const auto frames = service.frames();
    EXPECT_EQ(frames[0].bytes, QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(frames[1].bytes, "--end--");
    EXPECT_EQ(frames[2].bytes, "pcm2");
    for (const auto& frame : frames)
        EXPECT_TRUE(frame.binary);
    // A second stop on the open socket sends another end marker at once.
    engine->stop();
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 4; }));
    EXPECT_EQ(service.frames()[3].bytes, "--end--");
    EXPECT_TRUE(service.frames()[3].binary);
}

TEST(WickamAIUIEngineTest, ResultTableBySegmentMarkAndScene) {
    // Each case starts with "A" under revision and receives the words "B".
    const struct {
        const char* name;
        const char* scene;
        const char* pgs;
        bool isFinish;
        bool correct;
        const char* finishText;
        const char* text;
        int finishFlag;
        const char* content;
    } cases[] = {
        {"finish, english", "English", "rpl", true, true, "AB", "", 1, "A"},
        {"finish, main", "main", "apd", true, true, "AB", "", 1, "A"},
        {"append, english", "english", "apd", false, true, "A", "B", 0, "B"},
        {"append, main", "main", "apd", false, true, "A", "A", 0, "AB"},
        {"replace, english", "ENGLISH", "rpl", false, false, "", "B", 0, "B"},
        {"replace, main", "main", "rpl", false, false, "", "B", 0, "B"},
        {"other, english", "english", "xx", false, false, "", "", 0, "A"},
        {"other, main", "main", "", false, false, "", "", 0, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        auto engine = makeEngine("ws://127.0.0.1:1/v1/aiui", clock);
        QStringList contents;
        engine->setCallback(new ContentCallback(&contents));
        engine->setLangParam(c.scene);
        // Builds the URL without connecting, which is where the scene in setLangParam takes
        // effect.
        engine->buildUrl();
        EngineEvents events(engine.get());
        engine->OnTextMessageReceived(resultMessage("rpl", "A"));
        engine->OnTextMessageReceived(resultMessage(c.pgs, "B", c.isFinish));
        // Every result message gives one signal, so two messages give two results.
        ASSERT_EQ(events.results.size(), 2);
        const AsrResult& r = events.results[1];
        EXPECT_EQ(r.isCorrectFinish, c.correct);
        EXPECT_EQ(r.finishText, c.finishText);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.isFinish, c.finishFlag);
        EXPECT_TRUE(r.content.isEmpty()) << "the signal's copy carries no content";
        // The callback sees the merged content; the table shows that it depends on the scene as
        // well as on the segment mark.
        EXPECT_EQ(contents.value(1), c.content);
    }
}

TEST(WickamAIUIEngineTest, SecondAppendReportsTheFirstSegmentAsFinal) {
    TestClock clock;
    auto engine = makeEngine("ws://127.0.0.1:1/v1/aiui", clock);
    engine->buildUrl();
    EngineEvents events(engine.get());
    engine->OnTextMessageReceived(resultMessage("apd", "ab"));
    // The second "apd" message reports the first segment as final text, and the content becomes
    // the two segments joined.
    engine->OnTextMessageReceived(resultMessage("apd", "cd", false, true));
    ASSERT_EQ(events.results.size(), 2);
    EXPECT_EQ(events.results[1].finishText, "ab");
    EXPECT_EQ(events.results[1].text, "ab");
    EXPECT_EQ(engine->getContent(), "abcd");
}

TEST(WickamAIUIEngineTest, ErrorCodesAndOtherRepliesGiveNoResult) {
    const struct {
        const char* name;
        QByteArray reply;
        const char* line;
    } cases[] = {
        {"clock skew", R"({"code":"10114","action":"result","data":{}})",
         "服务器时间与本地电脑时间不一致!"},
        {"a numeric code", R"({"code":0,"action":"result","data":{}})", "识别出错： response:"},
        {"another code", R"({"code":"10105","action":"result"})", "识别出错： response:"},
        {"not a result", R"({"code":"0","action":"started"})", nullptr},
        {"not JSON", "[1,2", "not object"},
        {"an array", "[1]", "not object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TestClock clock;
        auto engine = makeEngine("ws://127.0.0.1:1/v1/aiui", clock);
        EngineEvents events(engine.get());
        engine->OnTextMessageReceived(QString::fromUtf8(c.reply));
        EXPECT_TRUE(events.results.isEmpty());
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
    }
    LogCapture log;
    TestClock clock;
    auto engine = makeEngine("ws://127.0.0.1:1/v1/aiui", clock);
    // Without a "result" action, even a failing code does not produce the clock-skew line.
    engine->OnTextMessageReceived(R"({"code":"10105"})");
    EXPECT_FALSE(log.contains("服务器时间与本地电脑时间不一致!"));
}

TEST(WickamAIUIEngineTest, RemoteCloseIsOnlyLoggedOtherErrorsAreReported) {
    LogCapture log;
    TestClock clock;
    auto engine = makeEngine("ws://127.0.0.1:1/v1/aiui", clock);
    EngineEvents events(engine.get());
    // With the action at NoAction, a remote close is only logged and no signal is emitted.
    engine->OnError(QAbstractSocket::RemoteHostClosedError);
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_TRUE(log.contains(
        "连接状态:UnconnectedState,Socket服务信息:RemoteHostClosedError,识别模块动作:NoAction"));
    engine->action = IEngine::ToStart;
    // Any other error emits error() with the socket state, the error name and the current action.
    engine->OnError(QAbstractSocket::ConnectionRefusedError);
    ASSERT_EQ(events.errors.size(), 1);
    EXPECT_EQ(events.events, QStringList({"error:AIUI识别服务"}));
    EXPECT_EQ(
        events.errors[0],
        "连接状态:UnconnectedState,Socket服务信息:ConnectionRefusedError,识别模块动作:ToStart");
    EXPECT_EQ(engine->action, IEngine::ToStart) << "errors leave the action";
    EXPECT_EQ(engine->engineName(), "讯飞AIUI,app1");
}

} // namespace
