/*
 * Tests AIUIEngine against a local WebSocket server that records the engine's handshake URLs and
 * frames and can send replies back. The engine builds a signed URL from the bound device's
 * settings and a clock, streams audio as binary frames ending with a marker, and turns the
 * service's JSON replies into AsrResult values. The test callback and the test share a log, so the
 * results can be read after each reply. A connected test opens the engine, waits for the
 * connection, plays replies with play() and then checks the log and the engine's running content.
 */
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "RecordingCallback.h"
#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"
#include "support/WsTestPeers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
using testsupport::WsRecordingServer;

/// One reply of the service, in its own message format.
QString reply(const QString& pgs, const QStringList& words, bool isFinish = false, bool ls = false,
              const QString& action = QStringLiteral("result"),
              const QString& code = QStringLiteral("0")) {
    // Each word goes in its own "cw" entry holding one candidate "w", so a list of N words gives N
    // segments whose text the engine joins.
    QJsonArray ws;
    for (const QString& word : words)
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", word}}}}});
    const QJsonObject text{{"pgs", pgs}, {"ls", ls}, {"ws", ws}};
    const QJsonObject message{{"code", code},
                              {"action", action},
                              {"data", QJsonObject{{"is_finish", isFinish}, {"text", text}}}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

/// A device bound to the engine: a settings record and a cached auth id, so no backend call.
struct BoundDevice {
    // A context whose authId is already set lets the engine skip looking the id up; the context
    // points at this struct's own setting, so the struct is used in place.
    BoundDevice() {
        context.setting = &setting;
        context.authId = QStringLiteral("abc");
    }
    BaseSetting setting;
    DeviceContext context;
};

class AiuiEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp reloads the app config and clears noWss, and TearDown clears it again, so a test
        // that sets it cannot leak into the next one.
        ASSERT_TRUE(server.listen());
        Configurations::get()->appConfig.load();
        Configurations::get()->appConfig.setNoWss(false);
        log = std::make_shared<RecordingCallback::Log>();
    }
    void TearDown() override { Configurations::get()->appConfig.setNoWss(false); }

    /// An engine bound to `device`, opened and connected to the service stand-in.
    std::unique_ptr<AIUIEngine> connectedEngine(BoundDevice& device) {
        auto engine = std::make_unique<AIUIEngine>(server.url(), QStringLiteral("app1"),
                                                   QStringLiteral("appkey1"));
        engine->setContext(&device.context);
        engine->setCallback(new RecordingCallback(log));
        engine->open();
        // One client together with NoAction means the handshake has finished and the engine is
        // idle, so a test can send at once.
        EXPECT_TRUE(waitUntil([&] {
            return server.clients.size() == 1 && engine->currentAction() == IAsrEngine::NoAction;
        }));
        return engine;
    }

    /// Sends the replies from the service and waits until `expected` results arrived.
    void play(const QStringList& replies, int expected) {
        // All replies arrive over one socket in order, so waiting for the expected result count
        // also covers every reply sent before the last.
        for (const QString& text : replies)
            server.clients.last()->sendTextMessage(text);
        EXPECT_TRUE(waitUntil([&] { return log->size() >= expected; }));
    }

    WsRecordingServer server;
    std::shared_ptr<RecordingCallback::Log> log;
};

TEST_F(AiuiEngineTest, ParamsFollowTheBoundDeviceSetting) {
    const auto expected = [](const char* scene, const char* ptt) {
        // Expected params for the bound device: the auth id "abc" is left-padded with zeros to 32
        // characters.
        return QJsonObject{
            {"scene", scene},       {"auth_id", QStringLiteral("00000000000000000000000000000abc")},
            {"data_type", "audio"}, {"interact_mode", "continuous"},
            {"close_delay", "200"}, {"result_level", "complete"},
            {"aue", "raw"},         {"dwa", "wpgs"},
            {"ptt", ptt},           {"sample_rate", "16000"},
            {"vad_bos", "1000"}};
    };
    BoundDevice device;
    AIUIEngine engine(server.url(), QStringLiteral("app1"), QStringLiteral("appkey1"));
    engine.setContext(&device.context);
    engine.buildUrl();
    EXPECT_EQ(engine.requestParams(), expected("main", "1"));

    // "english,us" keeps only the part before the comma as the scene, and turning off PTT sends
    // ptt "0".
    device.setting.asr_languageAndAccent = QStringLiteral("english,us");
    device.setting.asr_enablePtt = false;
    engine.buildUrl();
    EXPECT_EQ(engine.requestParams(), expected("english", "0"));

    // Without a device the defaults hold; the id then comes from the computer.
    DeviceServices& services = DeviceServices::instance();
    const auto savedMac = services.macAddress;
    // Unbound, the id comes from this MAC: the colons are dropped, the letters lowercased and the
    // result zero-padded to 32 characters. The real function is put back afterwards for later
    // tests.
    services.macAddress = [] { return QStringLiteral("AA:BB:CC:DD:EE:01"); };
    AIUIEngine unbound(server.url(), QStringLiteral("app1"), QStringLiteral("appkey1"));
    unbound.buildUrl();
    QJsonObject plain = expected("main", "1");
    plain.insert("auth_id", QStringLiteral("00000000000000000000aabbccddee01"));
    EXPECT_EQ(unbound.requestParams(), plain);
    services.macAddress = savedMac;
}

TEST_F(AiuiEngineTest, SignedUrlUnderAFixedClock) {
    BoundDevice device;
    AIUIEngine engine(QStringLiteral("wss://aiui.example/v1/aiui"), QStringLiteral("app1"),
                      QStringLiteral("appkey1"));
    engine.setContext(&device.context);
    // A fixed clock makes curtime, and with it the checksum, the same on every run.
    engine.setClock([] { return QDateTime::fromSecsSinceEpoch(1700000000); });
    const QString param = QStringLiteral(
        "eyJhdWUiOiJyYXciLCJhdXRoX2lkIjoiMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDBhYmMiLCJjbG9zZV9k"
        "ZWxheSI6IjIwMCIsImRhdGFfdHlwZSI6ImF1ZGlvIiwiZHdhIjoid3BncyIsImludGVyYWN0X21vZGUiOiJjb250"
        "aW51b3VzIiwicHR0IjoiMSIsInJlc3VsdF9sZXZlbCI6ImNvbXBsZXRlIiwic2FtcGxlX3JhdGUiOiIxNjAwMCIs"
        "InNjZW5lIjoibWFpbiIsInZhZF9ib3MiOiIxMDAwIn0");
    // SHA-256 of "appkey1" + "1700000000" + the Base64 text with its "=".
    EXPECT_EQ(engine.buildUrl(),
              QStringLiteral("wss://aiui.example/v1/aiui?appid=app1&checksum="
                             "6b382ac84b49546e2f09b7c3bae2c237371aa3d0c1118ab8667f3d0a60adbfa5"
                             "&curtime=1700000000&param=") +
                  param + QStringLiteral("%3D&signtype=sha256"));

    engine.setClock([] { return QDateTime::fromSecsSinceEpoch(1700000001); });
    // A second second on the clock: the checksum is recomputed from the URL's own curtime and its
    // fully decoded param, which shows that the signature covers the time the URL carries.
    const QUrlQuery next(QUrl(engine.buildUrl()).query());
    EXPECT_EQ(next.queryItemValue("curtime"), QStringLiteral("1700000001"));
    const QString nextParam = next.queryItemValue("param", QUrl::FullyDecoded);
    const QString hashed = QString::fromLatin1(
        QCryptographicHash::hash(("appkey1" + QStringLiteral("1700000001") + nextParam).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
    EXPECT_EQ(next.queryItemValue("checksum"), hashed) << "the URL carries the time it hashed";
}

TEST_F(AiuiEngineTest, AudioGoesAsBinaryFramesAndEndsWithTheMarker) {
    BoundDevice device;
    auto engine = connectedEngine(device);
    EXPECT_TRUE(server.requestUrls.value(0).contains(QLatin1String("signtype=sha256")));
    engine->start();
    engine->sendAudio(QByteArray("\x01\x02pcm", 5));
    engine->sendAudio(QByteArray("more"));
    engine->stop();
    // Two audio chunks plus the end marker that stop() sends make three frames, and each must be
    // binary.
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    for (const auto& frame : server.frames)
        EXPECT_TRUE(frame.binary);
    EXPECT_EQ(server.frames.at(0).bytes, QByteArray("\x01\x02pcm", 5));
    EXPECT_EQ(server.frames.at(1).bytes, QByteArray("more"));
    EXPECT_EQ(server.frames.at(2).bytes, QByteArray("--end--"));
    EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);
    // The engine name joins a fixed service label with the app id.
    EXPECT_EQ(engine->engineName(), QStringLiteral("讯飞AIUI,app1"));
}

TEST_F(AiuiEngineTest, ChineseSceneClosesTheSentenceOnAppend) {
    BoundDevice device;
    auto engine = connectedEngine(device);
    QSignalSpy signalled(engine.get(), &IAsrEngine::handleResult);
    // "rpl" replaces the current words and "apd" closes them. Trace: 你 becomes 你好, then "apd 今天"
    // closes 你好, so that result carries text and finishText 你好, and the content becomes 你好今天.
    play({reply("rpl", {"你"}), reply("rpl", {"你", "好"}), reply("apd", {"今天"})}, 3);
    ASSERT_EQ(log->size(), 3);
    EXPECT_EQ(log->at(0).text, QStringLiteral("你"));
    EXPECT_EQ(log->at(1).text, QStringLiteral("你好"));
    const AsrResult closed = log->at(2);
    EXPECT_EQ(closed.text, QStringLiteral("你好"));
    EXPECT_EQ(closed.finishText, QStringLiteral("你好"));
    EXPECT_TRUE(closed.isCorrectFinish);
    EXPECT_EQ(closed.isFinish, 0);
    EXPECT_EQ(closed.content, QStringLiteral("你好今天"));
    EXPECT_EQ(engine->getContent(), QStringLiteral("你好今天"));

    ASSERT_EQ(signalled.size(), 3);
    // The copy sent through the handleResult signal has empty content, while the callback's copy
    // keeps it.
    EXPECT_TRUE(signalled.at(2).at(0).value<AsrResult>().content.isEmpty())
        << "listeners of the signal see no content";
    EXPECT_EQ(signalled.at(2).at(0).value<AsrResult>().finishText, QStringLiteral("你好"));
}

TEST_F(AiuiEngineTest, EnglishSceneKeepsClosedSentencesOutOfTheContent) {
    BoundDevice device;
    // In the English scene a closed sentence is not kept in the content: after "apd world" the
    // content is only "world", even though finishText is "hello".
    device.setting.asr_languageAndAccent = QStringLiteral("english");
    auto engine = connectedEngine(device);
    play({reply("rpl", {"hello"}), reply("apd", {"world"})}, 2);
    ASSERT_EQ(log->size(), 2);
    EXPECT_EQ(log->at(1).text, QStringLiteral("world"));
    EXPECT_EQ(log->at(1).finishText, QStringLiteral("hello"));
    EXPECT_TRUE(log->at(1).isCorrectFinish);
    EXPECT_EQ(engine->getContent(), QStringLiteral("world")) << "finished text stays empty";
}

TEST_F(AiuiEngineTest, FinishClosesWithTheCurrentWordsAndKeepsTheSentence) {
    BoundDevice device;
    auto engine = connectedEngine(device);
    // A finishing reply closes the current words (你好 plus 吗 gives finishText 你好吗) and leaves the
    // text empty, yet the content still holds only the earlier sentence 你好.
    play({reply("rpl", {"你好"}), reply("rpl", {"吗"}, true)}, 2);
    ASSERT_EQ(log->size(), 2);
    const AsrResult last = log->at(1);
    EXPECT_EQ(last.finishText, QStringLiteral("你好吗"));
    EXPECT_TRUE(last.text.isEmpty());
    EXPECT_TRUE(last.isCorrectFinish);
    EXPECT_EQ(last.isFinish, 1);
    EXPECT_EQ(engine->getContent(), QStringLiteral("你好")) << "the sentence stays";
}

TEST_F(AiuiEngineTest, ErrorsAndOtherActionsDeliverNothing) {
    testsupport::LogCapture capture;
    testsupport::ToastRecorder::instance().clear();
    BoundDevice device;
    auto engine = connectedEngine(device);
    // Six replies: two with non-zero codes, one with another action, a JSON array, text that is
    // not JSON, and one valid reply. Waiting for a single result is enough because the valid reply
    // comes last.
    play({reply("rpl", {"x"}, false, false, "result", "10114"),
          reply("rpl", {"y"}, false, false, "started"), QStringLiteral("[1,2]"),
          QStringLiteral("not json"), reply("rpl", {"z"}, false, false, "result", "10105"),
          reply("rpl", {"last"})},
         1);
    ASSERT_EQ(log->size(), 1) << "only the final valid reply is delivered";
    EXPECT_EQ(log->at(0).text, QStringLiteral("last"));
    const QString toast = QStringLiteral("服务器时间与本地电脑时间不一致!");
    // Only one toast with the time-mismatch text, and exactly two warning lines with the
    // recognition-error prefix, are expected from these replies.
    const int toasts = testsupport::ToastRecorder::instance().containing(toast);
    int warnings = 0;
    for (const QString& line : capture.lines()) {
        warnings += line.contains(QStringLiteral("识别出错： response:")) ? 1 : 0;
    }
    EXPECT_EQ(toasts, 1) << "only 10114 shows the time-difference toast";
    EXPECT_EQ(warnings, 2);
}

TEST_F(AiuiEngineTest, ErrorsNameTheAiuiService) {
    AIUIEngine engine(server.url(), QStringLiteral("app1"), QStringLiteral("appkey1"));
    QSignalSpy errors(&engine, &IAsrEngine::error);
    // OnError is called directly on an engine that was never opened, so the message reports the
    // unconnected state and NoAction next to the socket error.
    engine.OnError(QAbstractSocket::ConnectionRefusedError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("AIUI识别服务"));
    EXPECT_EQ(errors.at(0).at(1).toString(),
              QStringLiteral("连接状态:UnconnectedState,Socket服务信息:ConnectionRefusedError,"
                             "识别模块动作:NoAction"));
}

TEST_F(AiuiEngineTest, AnOldConnectionIsRenewedWithTheQueuedAudio) {
    BoundDevice device;
    const QDateTime base = QDateTime::currentDateTime();
    QDateTime current = base;
    // The server closes the socket when it receives the end marker, which makes the engine open a
    // new connection.
    server.onFrame = [](QWebSocket* peer, const WsRecordingServer::Frame& frame) {
        if (frame.bytes == "--end--")
            peer->close();
    };
    AIUIEngine engine(server.url(), QStringLiteral("app1"), QStringLiteral("appkey1"));
    engine.setContext(&device.context);
    engine.setClock([&current] { return current; });
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    // Moving the clock 58 seconds past the open makes the next chunk go down the renewal path: the
    // old connection gets the end marker and the chunk waits in the queue.
    current = base.addSecs(58);
    engine.sendAudio(QByteArray("late"));
    ASSERT_TRUE(waitUntil([&] {
        return engine.currentAction() == IAsrEngine::NoAction && engine.queuedChunks() == 1 &&
               server.clients.size() == 1 && !server.frames.isEmpty();
    }));
    // The only frame so far is the marker, so the queued chunk was not sent on the old connection.
    EXPECT_EQ(server.frames.at(0).bytes, QByteArray("--end--"));
    ASSERT_TRUE(waitUntil([&] { return engine.currentAction() == IAsrEngine::NoAction; }));
    engine.sendAudio(QByteArray("next"));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    // After renewal the queued chunk goes first, on connection 1, ahead of the chunk sent later.
    EXPECT_EQ(server.frames.at(1).bytes, QByteArray("late"));
    EXPECT_EQ(server.frames.at(1).connection, 1);
    EXPECT_EQ(server.frames.at(2).bytes, QByteArray("next"));
}

TEST_F(AiuiEngineTest, PlainTextOnlyByTheUsersChoice) {
    BoundDevice device;
    Configurations::get()->appConfig.setNoWss(true);
    AIUIEngine engine(server.url(QStringLiteral("wss")), QStringLiteral("app1"),
                      QStringLiteral("appkey1"));
    engine.setContext(&device.context);
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1; }));
    EXPECT_TRUE(server.requestUrls.value(0).startsWith(QLatin1String("ws://")));
}

} // namespace
