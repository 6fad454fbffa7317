#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "RecordingCallback.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/WsTestPeers.h"
#include "util/XfUrlSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
using testsupport::WsRecordingServer;

const QDateTime kSigned(QDate(2026, 12, 14), QTime(2, 40), Qt::UTC);

QJsonObject objectOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

/// A dictation reply with the given pieces of text.
QString reply(const QString& pgs, const QStringList& words, bool ls = false,
              const QJsonValue& code = QStringLiteral("0")) {
    QJsonArray ws;
    for (const QString& word : words)
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", word}}}}});
    QJsonObject result{{"ws", ws}, {"ls", ls}};
    if (!pgs.isEmpty())
        result.insert("pgs", pgs);
    QJsonObject root{{"data", QJsonObject{{"result", result}}}};
    if (!code.isUndefined())
        root.insert("code", code);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

struct BoundSetting {
    explicit BoundSetting(const QString& languageAndAccent) {
        setting.asr_languageAndAccent = languageAndAccent;
        setting.asr_typingOutputMode = 1;
        context.setting = &setting;
    }
    ~BoundSetting() { context.setting = nullptr; }
    BaseSetting setting;
    DeviceContext context;
};

class XfEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.load();
        Configurations::get()->appConfig.setNoWss(false);
    }
    void TearDown() override { Configurations::get()->appConfig.setNoWss(false); }
};

TEST_F(XfEngineTest, SignedUrlUnderAFixedClockIsGolden) {
    XFEngine engine(QStringLiteral("wss://iat-api.example.com/v2/iat"), QStringLiteral("app"),
                    QStringLiteral("key123"), QStringLiteral("secret456"));
    // Day and month names stay English under another default locale and a local clock.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    engine.setClock([] { return kSigned.toLocalTime(); });
    const QString url = engine.buildUrl();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(url,
              QStringLiteral(
                  "wss://iat-api.example.com/v2/iat?authorization="
                  "YXBpX2tleT0ia2V5MTIzIiwgYWxnb3JpdGhtPSJobWFjLXNoYTI1NiIsIGhlYWRlcnM9Imhvc3QgZGF0"
                  "ZSByZXF1ZXN0LWxpbmUiLCBzaWduYXR1cmU9ImlCTVo4cXJTZzVPRGhGSW4vQkRlQlJKRVBiZEZGbXlq"
                  "N1ZPUktPNW9DVlk9Ig%3D%3D&host=iat-api.example.com"
                  "&date=Mon%2C%2014%20Dec%202026%2002%3A40%3A00%20GMT"));
}

TEST_F(XfEngineTest, SignerPiecesForOtherVerbs) {
    EXPECT_EQ(XfUrlSigner::httpDate(kSigned), QStringLiteral("Mon, 14 Dec 2026 02:40:00 GMT"));
    const QByteArray origin = XfUrlSigner::signatureOrigin(
        QStringLiteral("its.example.com"), XfUrlSigner::httpDate(kSigned), QStringLiteral("POST"),
        QStringLiteral("/v2/its"));
    EXPECT_EQ(origin, QByteArray("host: its.example.com\ndate: Mon, 14 Dec 2026 02:40:00 GMT\n"
                                 "POST /v2/its HTTP/1.1"));
    // The authorization is whole, however long the key.
    const QString longKey(300, QLatin1Char('k'));
    const QByteArray text =
        QByteArray::fromBase64(XfUrlSigner::authorization(longKey, "s", origin).toLatin1());
    EXPECT_TRUE(
        text.startsWith("api_key=\"" + longKey.toLatin1() + "\", algorithm=\"hmac-sha256\""));
    EXPECT_TRUE(text.endsWith("=\"")) << text.constData();
}

TEST_F(XfEngineTest, FrameTemplateFollowsTheDeviceSetting) {
    struct Case {
        QString setting;
        bool ptt;
        int outputMode;
        QString language;
        QString accent;
        QString rlang;
        int pttValue;
        QString dwa;
    };
    const QList<Case> cases = {
        {"zh_cn", true, 1, "zh_cn", "mandarin", {}, 1, "wpgs"},
        {"zh_cn,cantonese", true, 1, "zh_cn", "cantonese", {}, 1, "wpgs"},
        {"en_us,,en", false, 1, "en_us", "mandarin", "en", 0, "wpgs"},
        {"zh_cn", true, 0, "zh_cn", "mandarin", {}, 1, ""},
    };
    for (const Case& c : cases) {
        BoundSetting bound(c.setting);
        bound.setting.asr_enablePtt = c.ptt;
        bound.setting.asr_typingOutputMode = c.outputMode;
        XFEngine engine(QStringLiteral("wss://127.0.0.1/v2/iat"), QStringLiteral("app7"),
                        QStringLiteral("k"), QStringLiteral("s"));
        engine.setContext(&bound.context);
        engine.buildParams();
        const QJsonObject params = engine.frameTemplate();
        const QJsonObject business = params.value("business").toObject();
        EXPECT_EQ(params.value("common").toObject().value("app_id").toString(), "app7");
        EXPECT_EQ(business.value("language").toString(), c.language) << qPrintable(c.setting);
        EXPECT_EQ(business.value("accent").toString(), c.accent) << qPrintable(c.setting);
        EXPECT_EQ(business.contains("rlang"), !c.rlang.isEmpty()) << qPrintable(c.setting);
        EXPECT_EQ(business.value("rlang").toString(), c.rlang);
        EXPECT_EQ(business.value("ptt").toInt(-1), c.pttValue);
        EXPECT_EQ(business.value("dwa").toString("absent"), c.dwa);
        EXPECT_EQ(business.value("vad_eos").toInt(), 20000);
        EXPECT_EQ(business.value("domain").toString(), "iat");
        const QJsonObject data = params.value("data").toObject();
        EXPECT_EQ(data.value("format").toString(), "audio/L16;rate=16000");
        EXPECT_EQ(data.value("encoding").toString(), "raw");
    }
}

TEST_F(XfEngineTest, DynamicCorrectionFoldsRepliesIntoSentences) {
    BoundSetting bound(QStringLiteral("zh_cn"));
    XFEngine engine(QStringLiteral("wss://127.0.0.1/v2/iat"), "a", "k", "s");
    engine.setContext(&bound.context);
    auto log = std::make_shared<RecordingCallback::Log>();
    engine.setCallback(new RecordingCallback(log));
    QSignalSpy signal(&engine, &IAsrEngine::handleResult);

    engine.OnTextMessageReceived(reply("rpl", {"你"}));
    engine.OnTextMessageReceived(reply("rpl", {"你", "好"}));
    engine.OnTextMessageReceived(reply("apd", {"天气"}));
    engine.OnTextMessageReceived(reply("rpl", {"天气", "好"}, true));
    ASSERT_EQ(log->size(), 4);
    ASSERT_EQ(signal.size(), 4);
    EXPECT_EQ(log->at(0).text, "你");
    EXPECT_EQ(log->at(1).text, "你好");
    EXPECT_FALSE(log->at(1).isCorrectFinish);
    EXPECT_EQ(log->at(2).text, "你好");
    EXPECT_EQ(log->at(2).finishText, "你好");
    EXPECT_TRUE(log->at(2).isCorrectFinish);
    const AsrResult last = log->at(3);
    EXPECT_EQ(last.text, "天气好");
    EXPECT_EQ(last.finishText, "天气好");
    EXPECT_EQ(last.isFinish, 1);
    EXPECT_FALSE(last.isCorrectFinish);
    EXPECT_TRUE(last.content.isEmpty());
    EXPECT_EQ(engine.getContent(), "你好天气好");
    EXPECT_EQ(signal.at(3).at(0).value<AsrResult>().text, "天气好");
}

TEST_F(XfEngineTest, WithoutDynamicCorrectionEveryReplyClosesThePreviousSentence) {
    BoundSetting bound(QStringLiteral("zh_cn"));
    bound.setting.asr_typingOutputMode = 0;
    XFEngine engine(QStringLiteral("wss://127.0.0.1/v2/iat"), "a", "k", "s");
    engine.setContext(&bound.context);
    auto log = std::make_shared<RecordingCallback::Log>();
    engine.setCallback(new RecordingCallback(log));
    engine.OnTextMessageReceived(reply("", {"今天"}));
    engine.OnTextMessageReceived(reply("", {"下雨"}));
    ASSERT_EQ(log->size(), 2);
    EXPECT_TRUE(log->at(0).isCorrectFinish);
    EXPECT_EQ(log->at(0).finishText, "");
    EXPECT_EQ(log->at(1).finishText, "今天");
    EXPECT_EQ(log->at(1).text, "今天");
    EXPECT_EQ(engine.getContent(), "今天下雨");
}

TEST_F(XfEngineTest, ReplyCodesDecideWhatIsParsed) {
    struct Case {
        QJsonValue code;
        bool parsed;
    };
    const QList<Case> cases = {
        {QStringLiteral("0"), true},
        {0, true},
        {QJsonValue(QJsonValue::Undefined), true},
        {10165, false},
        {QStringLiteral("10165"), false},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture capture;
        XFEngine engine(QStringLiteral("wss://127.0.0.1/v2/iat"), "a", "k", "s");
        auto log = std::make_shared<RecordingCallback::Log>();
        engine.setCallback(new RecordingCallback(log));
        const QString message = reply("rpl", {"好"}, false, c.code);
        engine.OnTextMessageReceived(message);
        EXPECT_EQ(log->size(), c.parsed ? 1 : 0) << qPrintable(message);
        EXPECT_EQ(capture.contains(QStringLiteral("识别出错： response:")), !c.parsed);
    }
    XFEngine engine(QStringLiteral("wss://127.0.0.1/v2/iat"), "a", "k", "s");
    auto log = std::make_shared<RecordingCallback::Log>();
    engine.setCallback(new RecordingCallback(log));
    engine.OnTextMessageReceived(QStringLiteral("[1,2]"));
    engine.OnTextMessageReceived(QStringLiteral("not json"));
    EXPECT_EQ(log->size(), 0);
}

class XfOverTheWire : public XfEngineTest {
protected:
    void SetUp() override {
        XfEngineTest::SetUp();
        ASSERT_TRUE(server.listen());
        engine = std::make_unique<XFEngine>(server.url(), "app", "k", "s");
        engine->setContext(&bound.context);
    }
    QList<int> statuses(int connection) const {
        QList<int> out;
        for (const auto& frame : server.frames)
            if (frame.connection == connection)
                out << objectOf(frame.text()).value("data").toObject().value("status").toInt(-1);
        return out;
    }

    WsRecordingServer server;
    BoundSetting bound{QStringLiteral("zh_cn")};
    std::unique_ptr<XFEngine> engine;
};

TEST_F(XfOverTheWire, FrameStatusesStartAgainOnEveryConnection) {
    engine->start();
    for (int i = 0; i < 3; ++i)
        engine->sendAudio(QByteArray(640, char('a' + i)));
    engine->stop();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 4; }));
    EXPECT_EQ(statuses(0), (QList<int>{0, 1, 1, 2}));
    for (const auto& frame : server.frames) {
        EXPECT_FALSE(frame.binary);
        const QJsonObject sent = objectOf(frame.text());
        EXPECT_TRUE(sent.value("common").isObject());
        EXPECT_TRUE(sent.value("business").isObject());
    }
    EXPECT_EQ(
        objectOf(server.frames.at(0).text()).value("data").toObject().value("audio").toString(),
        QString::fromLatin1(QByteArray(640, 'a').toBase64()));
    EXPECT_EQ(
        objectOf(server.frames.at(3).text()).value("data").toObject().value("audio").toString("x"),
        QString());
    EXPECT_EQ(engine->currentAction(), IAsrEngine::ToStop);

    // A second utterance, whose connection the service drops before any end frame.
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return engine->currentAction() == IAsrEngine::NoAction; }));
    engine->sendAudio(QByteArray(640, 'x'));
    engine->sendAudio(QByteArray(640, 'y'));
    ASSERT_TRUE(waitUntil([&] { return statuses(1).size() == 2; }));
    EXPECT_EQ(statuses(1), (QList<int>{0, 1}));
    server.clients.at(1)->close();
    ASSERT_TRUE(waitUntil([&] {
        return engine->currentAction() == IAsrEngine::NoAction && server.clients.size() == 2;
    }));
    engine->start();
    engine->sendAudio(QByteArray(640, 'z'));
    ASSERT_TRUE(waitUntil([&] { return statuses(2).size() == 1; }));
    EXPECT_EQ(statuses(2), (QList<int>{0}));
}

TEST_F(XfOverTheWire, TheLastResultClosesTheConnectionNormally) {
    QWebSocket* peer = nullptr;
    server.onConnect = [&peer](QWebSocket* socket) { peer = socket; };
    QSignalSpy results(engine.get(), &IAsrEngine::handleResult);
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return peer && engine->currentAction() == IAsrEngine::NoAction; }));
    QSignalSpy closed(peer, &QWebSocket::disconnected);
    peer->sendTextMessage(reply("rpl", {"好"}));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(closed.isEmpty());
    peer->sendTextMessage(reply("rpl", {"好的"}, true));
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_EQ(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_EQ(results.size(), 2);
}

TEST_F(XfOverTheWire, StopWhileConnectingEndsBehindTheQueuedAudio) {
    engine->start();
    engine->sendAudio(QByteArray(640, 'a'));
    engine->stop();
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 2; }));
    EXPECT_EQ(statuses(0), (QList<int>{0, 2}));
}

TEST_F(XfEngineTest, KeepsTlsWhenThePlainTextSettingIsOn) {
    Configurations::get()->appConfig.setNoWss(true);
    testsupport::PlainHttpPeer http;
    ASSERT_TRUE(http.listen());
    XFEngine engine(http.url(QStringLiteral("wss")), "a", "k", "s");
    QSignalSpy errors(&engine, &IAsrEngine::error);
    engine.start();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("TransferEngine(中转服务)"));
    const QString message = errors.at(0).at(1).toString();
    EXPECT_TRUE(message.contains(QLatin1String("SslHandshakeFailedError")));
    // The four-part form carries the socket's own text.
    EXPECT_TRUE(message.contains(QStringLiteral(",出错信息:"))) << qPrintable(message);
    EXPECT_EQ(http.requests, 0);
}

TEST(XfEngineFactory, ATypeOneRecordGivesADictationEngineOnTheChosenUrl) {
    EngineConfig record;
    record.type = Engines::XF_ASR;
    record.urls = {QStringLiteral("wss://one.example/v2/iat"),
                   QStringLiteral("wss://two.example/v2/iat")};
    record.appId = QStringLiteral("app");
    record.appKey = QStringLiteral("key");
    record.appSecret = QStringLiteral("secret");
    struct Case {
        int flag;
        QString prefix;
    };
    for (const Case& c : {Case{1, "wss://two.example/v2/iat?"},
                          Case{0, "wss://one.example/v2/iat?"}, Case{5, "?authorization="}}) {
        Languages::LanguageParam param;
        param.flag = c.flag;
        Languages::LanguageSetting setting;
        setting.param = &param;
        setting.engine = &record;
        std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
        auto* xf = dynamic_cast<XFEngine*>(engine.get());
        ASSERT_NE(xf, nullptr) << c.flag;
        EXPECT_EQ(engine->engineConfig(), &record);
        EXPECT_EQ(engine->engineType(), 1);
        EXPECT_TRUE(xf->buildUrl().startsWith(c.prefix)) << qPrintable(xf->buildUrl());
        EXPECT_EQ(engine->engineName(), QStringLiteral("讯飞云平台app"));
    }
}

} // namespace
