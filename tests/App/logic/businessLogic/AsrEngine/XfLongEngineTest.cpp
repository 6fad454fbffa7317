#include "logic/businessLogic/AsrEngine/XFLongEngine.h"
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
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
using testsupport::WsRecordingServer;

const QDateTime kSigned(QDate(2026, 12, 14), QTime(2, 40), Qt::UTC);

/// A long-form reply: "data" holds the result document as text.
QString resultReply(const QList<QStringList>& blocks, bool ls, const QJsonValue& code = "0",
                    const QString& action = "result") {
    QJsonArray rt;
    for (const QStringList& words : blocks) {
        QJsonArray ws;
        for (const QString& word : words)
            ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", word}}}}});
        rt.append(QJsonObject{{"ws", ws}});
    }
    const QJsonObject data{{"cn", QJsonObject{{"st", QJsonObject{{"rt", rt}}}}}, {"ls", ls}};
    const QJsonObject root{
        {"code", code},
        {"action", action},
        {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

class XfLongEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.load();
        Configurations::get()->appConfig.setNoWss(false);
    }
    void TearDown() override { Configurations::get()->appConfig.setNoWss(false); }
};

TEST_F(XfLongEngineTest, SignedUrlUnderAFixedClockIsGolden) {
    XFLongEngine engine(QStringLiteral("wss://rtasr.example.com/v1/ws"), "a1b2", "key");
    engine.setClock([] { return kSigned; });
    // The signature holds "+" and "=", which reach the service encoded.
    EXPECT_EQ(engine.buildUrl(),
              QStringLiteral("wss://rtasr.example.com/v1/ws?appid=a1b2&ts=1797216000"
                             "&signa=ekC%2BrYPde4WmapPgVO9OCe3%2BqdM%3D&transStrategy=2"));
    EXPECT_EQ(engine.engineName(), QStringLiteral("电信XFLongEngine,a1b2"));
    EXPECT_EQ(XFLongEngine::endFrame(), QByteArray("{\"end\":true}"));
}

TEST_F(XfLongEngineTest, ResultsReplaceOrCloseTheSentence) {
    XFLongEngine engine(QStringLiteral("wss://127.0.0.1/v1/ws"), "a", "k");
    auto log = std::make_shared<RecordingCallback::Log>();
    engine.setCallback(new RecordingCallback(log));
    QSignalSpy signal(&engine, &IAsrEngine::handleResult);

    engine.OnTextMessageReceived(resultReply({{"ab", "cd"}, {"ef"}}, false));
    ASSERT_EQ(log->size(), 1);
    EXPECT_EQ(log->at(0).text, "abcdef");
    EXPECT_FALSE(log->at(0).isCorrectFinish);
    EXPECT_EQ(engine.getContent(), "abcdef");

    engine.OnTextMessageReceived(resultReply({{"xy"}}, false));
    EXPECT_EQ(engine.getContent(), "xy");

    engine.OnTextMessageReceived(resultReply({{"ab", "cd"}, {"ef"}}, true));
    ASSERT_EQ(log->size(), 3);
    EXPECT_EQ(log->at(2).finishText, "abcdef");
    EXPECT_TRUE(log->at(2).isCorrectFinish);
    EXPECT_TRUE(log->at(2).text.isEmpty());
    EXPECT_EQ(log->at(2).isFinish, -1);
    EXPECT_EQ(engine.getContent(), "xy");
    EXPECT_TRUE(signal.isEmpty());
}

TEST_F(XfLongEngineTest, RepliesThatChangeNothing) {
    struct Case {
        QString message;
        bool warned;
    };
    const QList<Case> cases = {
        {resultReply({{"ab"}}, false, 0), true},
        {resultReply({{"ab"}}, false, "10110"), true},
        {QStringLiteral("not json"), true},
        {resultReply({{"ab"}}, false, "0", "started"), false},
        {resultReply({{"ab"}}, false, "0", "error"), false},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture capture;
        XFLongEngine engine(QStringLiteral("wss://127.0.0.1/v1/ws"), "a", "k");
        auto log = std::make_shared<RecordingCallback::Log>();
        engine.setCallback(new RecordingCallback(log));
        engine.OnTextMessageReceived(resultReply({{"before"}}, false));
        engine.OnTextMessageReceived(c.message);
        EXPECT_EQ(log->size(), 1) << qPrintable(c.message);
        EXPECT_EQ(engine.getContent(), "before");
        EXPECT_EQ(capture.contains(QStringLiteral("识别出错： response:")), c.warned)
            << qPrintable(c.message);
    }
    // "RESULT" in another letter case still is a result.
    XFLongEngine engine(QStringLiteral("wss://127.0.0.1/v1/ws"), "a", "k");
    engine.OnTextMessageReceived(resultReply({{"ab"}}, false, "0", "RESULT"));
    EXPECT_EQ(engine.getContent(), "ab");
}

class XfLongOverTheWire : public XfLongEngineTest {
protected:
    void SetUp() override {
        XfLongEngineTest::SetUp();
        ASSERT_TRUE(server.listen());
    }
    WsRecordingServer server;
};

TEST_F(XfLongOverTheWire, StopWhileOpeningSendsTheEndFrameAfterTheAudio) {
    XFLongEngine engine(server.url(), "a", "k");
    engine.open();
    engine.start();
    engine.sendAudio(QByteArray(1280, 'a'));
    engine.sendAudio(QByteArray(1280, 'b'));
    engine.stop();
    EXPECT_EQ(engine.currentAction(), IAsrEngine::ToStop);
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    for (const auto& frame : server.frames)
        EXPECT_TRUE(frame.binary);
    EXPECT_EQ(server.frames.at(0).bytes, QByteArray(1280, 'a'));
    EXPECT_EQ(server.frames.at(1).bytes, QByteArray(1280, 'b'));
    EXPECT_EQ(server.frames.at(2).bytes, QByteArray("{\"end\":true}"));
    EXPECT_EQ(engine.currentAction(), IAsrEngine::ToStop);
    EXPECT_TRUE(server.requestUrls.at(0).contains(QLatin1String("transStrategy=2")));
}

TEST_F(XfLongOverTheWire, NeverConnectsFromAudio) {
    XFLongEngine engine(server.url(), "a", "k");
    engine.sendAudio(QByteArray(1280, 'a'));
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.currentAction(), IAsrEngine::NoAction);
    EXPECT_EQ(engine.queuedChunks(), 1);
    EXPECT_TRUE(server.requestUrls.isEmpty());
}

TEST_F(XfLongOverTheWire, ThePlainTextSettingOpensWs) {
    Configurations::get()->appConfig.setNoWss(true);
    XFLongEngine engine(server.url(QStringLiteral("wss")), "a", "k");
    engine.open();
    engine.sendAudio(QByteArray(320, 'a'));
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 1; }));
    EXPECT_EQ(server.frames.at(0).bytes, QByteArray(320, 'a'));
}

TEST(XfLongEngineFactory, ATypeFiveRecordGivesALongFormEngine) {
    EngineConfig record;
    record.type = Engines::XFLONG_ASR;
    record.urls = {QStringLiteral("wss://rtasr.example/v1/ws")};
    record.appId = QStringLiteral("id5");
    record.appKey = QStringLiteral("key5");
    Languages::LanguageParam param;
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    auto* longForm = dynamic_cast<XFLongEngine*>(engine.get());
    ASSERT_NE(longForm, nullptr);
    EXPECT_EQ(engine->engineConfig(), &record);
    EXPECT_EQ(engine->engineType(), 5);
    EXPECT_TRUE(longForm->buildUrl().startsWith("wss://rtasr.example/v1/ws?appid=id5&ts="));
}

} // namespace
