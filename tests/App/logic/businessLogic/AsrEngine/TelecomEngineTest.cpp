/*
 * Tests how TelecomEngine signs its URL, how it turns service replies into readiness and results,
 * and in what order it sends frames over a real local WebSocket. The unit cases feed JSON built by
 * resultReply straight into OnTextMessageReceived. They watch what comes out through a
 * RecordingCallback log and the handleResult signal. The wire fixture runs a WsRecordingServer
 * that answers every connection with code 200 and sends readiness only when a test asks, so audio
 * queued before readiness can be seen. Configurations is a process-wide singleton, so each fixture
 * reloads it and resets the plain-text setting before and after every test.
 */
#include "logic/businessLogic/AsrEngine/TelecomEngine.h"
#include "RecordingCallback.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/WsTestPeers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
using testsupport::WsRecordingServer;

// Fixed instant returned by the injected clock, so the timestamp and the signature in the golden
// URL stay the same on every run.
const QDateTime kSigned(QDate(2026, 12, 14), QTime(2, 40), Qt::UTC);

// Invalid or non-object text gives an empty object, so later lookups return undefined values and
// toInt falls back to its default, such as the -1 used in the start-frame checks.
QJsonObject objectOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Single-line serialisation, so the replies fed to the engine carry no whitespace.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Each piece becomes {"text": piece} in data.results. A status given with statusInData goes inside
// data; otherwise it goes at the top level unless it is undefined, in which case the reply has no
// status key. For example, ({"ab","cd"}, 1) gives
// {"code":10000,"data":{"results":[{"text":"ab"},{"text":"cd"}]},"res_status":1}, with keys in
// QJsonObject's sorted order.
QString resultReply(const QStringList& pieces, const QJsonValue& resStatus,
                    const QJsonValue& code = 10000, bool statusInData = false) {
    QJsonArray results;
    for (const QString& piece : pieces)
        results.append(QJsonObject{{"text", piece}});
    QJsonObject data{{"results", results}};
    QJsonObject root{{"code", code}};
    if (statusInData)
        data.insert("res_status", resStatus);
    else if (!resStatus.isUndefined())
        root.insert("res_status", resStatus);
    root.insert("data", data);
    return compact(root);
}

class TelecomEngineTest : public ::testing::Test {
protected:
    // Every test starts from loaded defaults on TLS. TearDown clears the plain-text flag again
    // because one test turns it on and the singleton outlives the test.
    void SetUp() override {
        Configurations::get()->appConfig.load();
        Configurations::get()->appConfig.setNoWss(false);
    }
    void TearDown() override { Configurations::get()->appConfig.setNoWss(false); }
};

TEST_F(TelecomEngineTest, SignedUrlUnderAFixedClockAndUuidIsGolden) {
    TelecomEngine engine(QStringLiteral("wss://asr.example/ws"), "id", "tk", "ts");
    // With both the clock and the UUID source pinned, every query parameter, appSign included, is
    // reproducible.
    engine.setClock([] { return kSigned; });
    engine.setUuidSource(
        [] { return QUuid(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}")); });
    EXPECT_EQ(
        engine.buildUrl(),
        QStringLiteral("wss://asr.example/ws?apiKey=tk"
                       "&appSign=4927a654913a11dac89dc6c75cbe0ae788992c5ea00cd40f5252d5a540468d83"
                       "&traceId=12345678-9abc-def0-1234-56789abcdef0&timestamp=1797216000"));

    // A fresh engine uses the real UUID source, so only the format is checked: 36 characters with
    // hyphens at 1-based positions 9, 14, 19 and 24, which is QUuid's form without braces.
    TelecomEngine fresh(QStringLiteral("wss://asr.example/ws"), "id", "tk", "ts");
    const QString traceId =
        QUrlQuery(QUrl(fresh.buildUrl()).query()).queryItemValue(QStringLiteral("traceId"));
    ASSERT_EQ(traceId.size(), 36);
    for (int position : {9, 14, 19, 24})
        EXPECT_EQ(traceId.at(position - 1), QLatin1Char('-')) << position;
    // The name joins a fixed prefix with the appId passed first to the constructor.
    EXPECT_EQ(fresh.engineName(), QStringLiteral("电信TelecomEngine,id"));
}

// Each case starts from a ready engine that has already taken one status-1 result "before", so
// sentenceAfter shows whether the new message replaced the running content. Status 1 delivers the
// joined text ("ab"+"cd" gives "abcd") and replaces the content. Status 3 delivers it as
// finishText with isFinish 1 and leaves "before". Status 4 delivers nothing. A code given as the
// string "10000" is accepted. A missing status, or one found only inside data, is treated as
// status 1.
TEST_F(TelecomEngineTest, ResultsByStatus) {
    struct Case {
        QString message;
        bool delivered;
        QString text;
        QString finishText;
        int isFinish;
        QString sentenceAfter;
    };
    const QList<Case> cases = {
        {resultReply({"ab", "cd"}, 1), true, "abcd", "", 0, "abcd"},
        {resultReply({"ab", "cd"}, 1, QStringLiteral("10000")), true, "abcd", "", 0, "abcd"},
        {resultReply({"ab", "cd"}, 3), true, "", "abcd", 1, "before"},
        {resultReply({"ab", "cd"}, 4), false, "", "", 0, "before"},
        // Only the top-level status counts.
        {resultReply({"ab", "cd"}, 3, 10000, true), true, "abcd", "", 0, "abcd"},
        {resultReply({"ab", "cd"}, QJsonValue::Undefined), true, "abcd", "", 0, "abcd"},
    };
    for (const Case& c : cases) {
        TelecomEngine engine(QStringLiteral("wss://127.0.0.1/ws"), "id", "k", "s");
        auto log = std::make_shared<RecordingCallback::Log>();
        engine.setCallback(new RecordingCallback(log));
        // Readiness must come first, because results that arrive before it are dropped.
        engine.OnTextMessageReceived(QStringLiteral("{\"code\":10000}"));
        ASSERT_TRUE(engine.isReady());
        engine.OnTextMessageReceived(resultReply({"before"}, 1));
        // The spy is created after "before", so it counts only the case's own message.
        QSignalSpy signal(&engine, &IAsrEngine::handleResult);
        engine.OnTextMessageReceived(c.message);
        // The log already holds one entry from "before"; a delivered case adds the second one.
        ASSERT_EQ(log->size(), c.delivered ? 2 : 1) << qPrintable(c.message);
        EXPECT_EQ(signal.size(), c.delivered ? 1 : 0);
        EXPECT_EQ(engine.getContent(), c.sentenceAfter) << qPrintable(c.message);
        if (!c.delivered)
            continue;
        const AsrResult result = log->at(1);
        EXPECT_EQ(result.text, c.text) << qPrintable(c.message);
        EXPECT_EQ(result.finishText, c.finishText);
        EXPECT_EQ(result.isCorrectFinish, !c.finishText.isEmpty());
        EXPECT_EQ(result.isFinish, c.isFinish);
        EXPECT_EQ(result.content, c.sentenceAfter);
        // Only the callback's copy carries content; the signal's copy of the same result has an
        // empty content.
        EXPECT_TRUE(signal.at(0).at(0).value<AsrResult>().content.isEmpty());
    }
}

// Readiness needs code 10000, as a number or a string, in an object with no other keys. Other
// codes, an extra data key, an array or a boolean code leave the engine unready. No case changes
// the action or emits an error.
TEST_F(TelecomEngineTest, ReadinessAndOtherCodes) {
    struct Case {
        QString message;
        bool ready;
    };
    const QList<Case> cases = {
        {"{\"code\":10000}", true},  {"{\"code\":\"10000\"}", true},
        {"{\"code\":102}", false},   {"{\"code\":\"104\"}", false},
        {"{\"code\":10002}", false}, {"{\"code\":10000,\"data\":{}}", false},
        {"[10000]", false},          {"{\"code\":true}", false},
    };
    for (const Case& c : cases) {
        TelecomEngine engine(QStringLiteral("wss://127.0.0.1/ws"), "id", "k", "s");
        auto log = std::make_shared<RecordingCallback::Log>();
        engine.setCallback(new RecordingCallback(log));
        QSignalSpy errors(&engine, &IAsrEngine::error);
        engine.OnTextMessageReceived(c.message);
        EXPECT_EQ(engine.isReady(), c.ready) << qPrintable(c.message);
        EXPECT_EQ(engine.currentAction(), IAsrEngine::NoAction);
        EXPECT_TRUE(errors.isEmpty());
        // Results before readiness are dropped.
        engine.OnTextMessageReceived(resultReply({"x"}, 1));
        EXPECT_EQ(log->size(), c.ready ? 1 : 0) << qPrintable(c.message);
    }
}

/// The service's side of the handshake: 200 on connection, readiness on demand.
class TelecomOverTheWire : public TelecomEngineTest {
protected:
    // The engine is built after listen() because server.url() needs the bound port.
    void SetUp() override {
        TelecomEngineTest::SetUp();
        // Code 200 is the acceptance that makes the engine send a start frame. It goes out on
        // every new connection.
        server.onConnect = [this](QWebSocket* peer) {
            peer->sendTextMessage(QStringLiteral("{\"code\":200}"));
        };
        ASSERT_TRUE(server.listen());
        engine = std::make_unique<TelecomEngine>(server.url(), "id", "k", "s");
    }
    // Parses the text of the i-th recorded frame; binary frames would parse to an empty object.
    QJsonObject frame(int i) const { return objectOf(server.frames.at(i).text()); }

    WsRecordingServer server;
    std::unique_ptr<TelecomEngine> engine;
};

// Before readiness, only the start frame goes out and both chunks wait in the queue. The start
// frame has exactly three keys: rec_status 0, a req_id matching a fixed pattern, and the option
// block.
TEST_F(TelecomOverTheWire, AudioWaitsForReadinessThenGoesInOrder) {
    engine->open();
    engine->start();
    engine->sendAudio(QByteArray(640, 'a'));
    engine->sendAudio(QByteArray(640, 'b'));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    const QJsonObject start = frame(0);
    EXPECT_EQ(start.value("rec_status").toInt(-1), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^7B[0-9A-F]{30}$"))
                    .match(start.value("req_id").toString())
                    .hasMatch())
        << qPrintable(start.value("req_id").toString());
    const QJsonObject option = start.value("option").toObject();
    EXPECT_EQ(option.value("sample_rate").toInt(), 16000);
    EXPECT_TRUE(option.value("enable_punctuation").toBool());
    EXPECT_TRUE(option.value("enable_inverse_text_normalization").toBool());
    EXPECT_EQ(start.size(), 3);
    EXPECT_EQ(engine->queuedChunks(), 2);

    // Readiness sent by the service releases the two queued chunks as frames 1 and 2.
    server.clients.at(0)->sendTextMessage(QStringLiteral("{\"code\":\"10000\"}"));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    engine->sendAudio(QByteArray(640, 'c'));
    // Stop after chunk c puts the end frame {"rec_status":2} behind it and leaves the action at
    // ToStop.
    engine->stop();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 5; }));
    const char expected[] = {'a', 'b', 'c'};
    // Each audio frame has rec_status 1 and its PCM in base64 in audio_stream.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame(i + 1).value("rec_status").toInt(), 1);
        EXPECT_EQ(QByteArray::fromBase64(frame(i + 1).value("audio_stream").toString().toLatin1()),
                  QByteArray(640, expected[i]));
    }
    EXPECT_EQ(server.frames.at(4).text(), QStringLiteral("{\"rec_status\":2}"));
    EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);
}

// Stop before readiness queues the end marker as a chunk of its own, so the queue holds 2.
// Readiness then flushes the audio and the end in order and empties the queue.
TEST_F(TelecomOverTheWire, StopBeforeReadinessSendsTheAudioThenTheEndOnceReady) {
    engine->open();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    engine->sendAudio(QByteArray(640, 'a'));
    engine->stop();
    EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);
    EXPECT_EQ(engine->queuedChunks(), 2);
    server.clients.at(0)->sendTextMessage(QStringLiteral("{\"code\":10000}"));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    EXPECT_EQ(frame(1).value("rec_status").toInt(), 1);
    EXPECT_EQ(server.frames.at(2).text(), QStringLiteral("{\"rec_status\":2}"));
    EXPECT_EQ(engine->queuedChunks(), 0);
}

// A repeated 200, here given as a string, produces a new start frame with a new req_id.
TEST_F(TelecomOverTheWire, EachAcceptanceSendsANewStartFrame) {
    engine->open();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    server.clients.at(0)->sendTextMessage(QStringLiteral("{\"code\":\"200\"}"));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 2; }));
    EXPECT_EQ(frame(1).value("rec_status").toInt(-1), 0);
    EXPECT_NE(frame(0).value("req_id").toString(), frame(1).value("req_id").toString());
}

// "--end--" followed by zero bytes counts as the end marker, and it goes out as {"rec_status":2}.
// "--end--x" does not match, so it goes out as ordinary audio with rec_status 1.
TEST_F(TelecomOverTheWire, AnEndChunkUpToItsFirstZeroByteEndsTheAudio) {
    engine->open();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    server.clients.at(0)->sendTextMessage(QStringLiteral("{\"code\":10000}"));
    ASSERT_TRUE(waitUntil([&] { return engine->isReady(); }));
    engine->sendAudio(QByteArray("--end--\0\0\0", 10));
    engine->sendAudio(QByteArray("--end--x"));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    EXPECT_EQ(server.frames.at(1).text(), QStringLiteral("{\"rec_status\":2}"));
    EXPECT_EQ(frame(2).value("rec_status").toInt(), 1);
}

// With the plain-text setting on, a "wss" address is dialled as ws, which is why the plain test
// server still receives the start frame.
TEST_F(TelecomOverTheWire, ThePlainTextSettingOpensWs) {
    Configurations::get()->appConfig.setNoWss(true);
    TelecomEngine plain(server.url(QStringLiteral("wss")), "id", "k", "s");
    plain.open();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    EXPECT_EQ(frame(0).value("rec_status").toInt(-1), 0);
}

// The factory reads the record through setting.engine, builds a TelecomEngine, keeps the record
// pointer and reports type 4. The record's appKey becomes the apiKey of the URL.
TEST(TelecomEngineFactory, ATypeFourRecordGivesATelecomEngine) {
    EngineConfig record;
    record.type = Engines::TELECOM_ASR;
    record.urls = {QStringLiteral("wss://asr.example/ws")};
    record.appId = QStringLiteral("id4");
    record.appKey = QStringLiteral("key4");
    record.appSecret = QStringLiteral("secret4");
    Languages::LanguageParam param;
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    auto* telecom = dynamic_cast<TelecomEngine*>(engine.get());
    ASSERT_NE(telecom, nullptr);
    EXPECT_EQ(engine->engineConfig(), &record);
    EXPECT_EQ(engine->engineType(), 4);
    EXPECT_TRUE(telecom->buildUrl().startsWith("wss://asr.example/ws?apiKey=key4&appSign="));
}

} // namespace
