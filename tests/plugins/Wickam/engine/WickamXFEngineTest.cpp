/*
 * Tests XFEngine against the speech service fixture. The tests cover the HMAC-signed authorization
 * query with an English HTTP date under a Chinese locale, the JSON text frames with status 0, 1
 * and 2, how the language parameter is split into business fields, the restart after the age
 * limit, result merging and code checks, and error reporting. makeEngine only fixes the clock, so
 * every signature and date comes from the test clock. rawQuery reads query values without decoding
 * them, so escaping can be checked exactly.
 */
#include "EngineTestSupport.h"
#include "SpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "engine/XFEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

using namespace wickamtest;
using testsupport::LogCapture;

namespace {

const QString kKey = QStringLiteral("xf-key");
const QString kSecret = QStringLiteral("xf-secret");

// Takes the key as a parameter so that one test can sign with a very long key.
std::unique_ptr<XFEngine> makeEngine(const QString& url, TestClock& clock,
                                     const QString& key = kKey) {
    auto engine = std::make_unique<XFEngine>(url, QStringLiteral("app2"), key, kSecret);
    engine->setClock(clock.source());
    return engine;
}

// Gives an empty object when the text is not a JSON object.
QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

/// The query values of an opening request's head, as they came (no decoding).
QMap<QString, QString> rawQuery(const QByteArray& head) {
    const QByteArray line = head.left(head.indexOf("\r\n"));
    const QByteArray target = line.split(' ').value(1);
    QMap<QString, QString> out;
    // A pair with no "=" gives indexOf -1, so both the key and the value become the whole pair.
    for (const QByteArray& pair : target.mid(target.indexOf('?') + 1).split('&')) {
        const int eq = pair.indexOf('=');
        out.insert(QString::fromLatin1(pair.left(eq)), QString::fromLatin1(pair.mid(eq + 1)));
    }
    return out;
}

/// Restores the C library's time locale and Qt's default locale.
struct ChineseLocale {
    // Saved before the constructor body switches the time locale, so the destructor can restore
    // it.
    QByteArray savedTime = std::setlocale(LC_TIME, nullptr);
    bool cLibrary = false;
    ChineseLocale() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // Stays false where the zh_CN.UTF-8 locale is not installed, and the result appears in the
        // date check's message.
        cLibrary = std::setlocale(LC_TIME, "zh_CN.UTF-8") != nullptr;
    }
    ~ChineseLocale() {
        std::setlocale(LC_TIME, savedTime.constData());
        QLocale::setDefault(QLocale::c());
    }
};

// A null pgs leaves the member out, and an undefined code leaves "code" out.
QString resultMessage(const QJsonValue& code, const char* pgs, const char* words, bool ls) {
    QJsonArray ws;
    for (const char* w = words; *w; ++w)
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", QString(QChar(*w))}}}}});
    QJsonObject result{{"ws", ws}, {"ls", ls}};
    if (pgs)
        result.insert("pgs", pgs);
    QJsonObject root{{"data", QJsonObject{{"result", result}}}};
    if (!code.isUndefined())
        root.insert("code", code);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

TEST(WickamXFEngineTest, AuthorizationSignsHostDateAndRequestLineWithAnEnglishDate) {
    ChineseLocale chinese;
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    // A key longer than any fixed buffer is signed whole.
    const QString longKey = QString(300, QLatin1Char('k'));
    auto engine = makeEngine(service.url("/v2/iat"), clock, longKey);
    EngineEvents events(engine.get());
    LogCapture log;
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    // The date is in English RFC 1123 form even under the Chinese Qt and C library locales.
    const QString date = QStringLiteral("Tue, 15 Dec 2026 09:30:05 GMT");
    EXPECT_EQ(XFEngine::httpDate(clock.at), date)
        << "C library locale switched: " << chinese.cLibrary;
    const QMap<QString, QString> query = rawQuery(service.peers().value(0).head);
    EXPECT_EQ(query.keys(), QStringList({"authorization", "date", "host"}));
    EXPECT_EQ(query.value("host"), "127.0.0.1");
    // In the query, commas, spaces and colons in the date are percent-encoded as %2C, %20 and %3A.
    EXPECT_EQ(query.value("date"), "Tue%2C%2015%20Dec%202026%2009%3A30%3A05%20GMT");
    // The signature is HMAC-SHA256 under the secret over the host line, the date line and the
    // request line, joined by newlines, then Base64-encoded.
    const QByteArray signature =
        QMessageAuthenticationCode::hash("host: 127.0.0.1\ndate: " + date.toUtf8() +
                                             "\nGET /v2/iat HTTP/1.1",
                                         kSecret.toUtf8(), QCryptographicHash::Sha256)
            .toBase64();
    const QByteArray authorization = "api_key=\"" + longKey.toUtf8() +
                                     "\", algorithm=\"hmac-sha256\", headers=\"host date "
                                     "request-line\", signature=\"" +
                                     signature + "\"";
    // The authorization value is the Base64 of the api_key, algorithm, headers and signature text.
    EXPECT_EQ(QByteArray::fromBase64(query.value("authorization").toLatin1()), authorization);
    EXPECT_EQ(query.value("authorization"), QString::fromLatin1(authorization.toBase64()))
        << "the Base64 text goes out unencoded";
    // Neither the authorization nor the signature in it reaches the log.
    EXPECT_TRUE(log.contains("authorization=***"));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(query.value("authorization").left(40))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(signature))) << line.toStdString();
    }
}

TEST(WickamXFEngineTest, FramesCarryStatusZeroOneOneTwoAndTheWholeTemplate) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v2/iat"), clock);
    EngineEvents events(engine.get());
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    engine->sendAudio("one");
    engine->sendAudio("two");
    engine->sendAudio("six");
    engine->stop();
    EXPECT_EQ(engine->action, IEngine::ToStop);
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 4; }));
    // The first frame has status 0, the middle frames 1, and the frame sent on stop has status 2
    // with empty audio.
    const QList<int> statuses{0, 1, 1, 2};
    const QStringList audio{"b25l", "dHdv", "c2l4", ""};
    const auto frames = service.frames();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(frames[i].binary);
        const QJsonObject frame = json(frames[i].bytes);
        EXPECT_EQ(frame.value("data")["status"].toInt(-1), statuses[i]);
        EXPECT_EQ(frame.value("data")["audio"].toString("none"), audio[i]);
        EXPECT_EQ(frame.value("data")["format"].toString(), "audio/L16;rate=16000");
        EXPECT_EQ(frame.value("data")["encoding"].toString(), "raw");
        EXPECT_EQ(frame.value("common").toObject(), QJsonObject({{"app_id", "app2"}}));
        EXPECT_EQ(frame.value("business")["domain"].toString(), "iat");
        // Each frame is exactly the compact JSON of its own parsed object.
        EXPECT_EQ(frames[i].bytes, QJsonDocument(frame).toJson(QJsonDocument::Compact));
    }
}

TEST(WickamXFEngineTest, LanguageParameterSplitsIntoTheBusinessMembers) {
    const struct {
        const char* lang;
        const char* business;
    } cases[] = {
        {nullptr,
         R"({"accent":"mandarin","domain":"iat","dwa":"wpgs","language":"main","ptt":1,"vad_eos":20000})"},
        {"zh_cn,mandarin",
         R"({"accent":"mandarin","domain":"iat","dwa":"wpgs","language":"zh_cn","ptt":1,"vad_eos":20000})"},
        {"en_us",
         R"({"accent":"mandarin","domain":"iat","dwa":"wpgs","language":"en_us","ptt":1,"vad_eos":20000})"},
        {"zh_cn,cantonese,zh-hk",
         R"({"accent":"cantonese","domain":"iat","dwa":"wpgs","language":"zh_cn","ptt":1,"rlang":"zh-hk","vad_eos":20000})"},
        {"zh_cn,,x",
         R"({"accent":"mandarin","domain":"iat","dwa":"wpgs","language":"zh_cn","ptt":1,"rlang":"x","vad_eos":20000})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "never set");
        TestClock clock;
        auto engine = makeEngine("ws://127.0.0.1:1/v2/iat", clock);
        if (c.lang)
            engine->setLangParam(c.lang);
        engine->buildParams();
        EXPECT_EQ(QJsonDocument(engine->requestParams().value("business").toObject())
                      .toJson(QJsonDocument::Compact),
                  QByteArray(c.business));
    }
}

TEST(WickamXFEngineTest, FirstFrameAfterAnAgeLimitReconnectIsStatusZeroAgain) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v2/iat"), clock);
    EngineEvents events(engine.get());
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    engine->sendAudio("a");
    // At 58 s, "b" ends the connection with a status 2 frame and waits for the next connection.
    clock.at = clock.at.addSecs(58);
    engine->sendAudio("b");
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 2; }));
    service.closePeer(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("disconnected") == 1; }));
    engine->sendAudio("c");
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 2; }));
    engine->sendAudio("d");
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 5; }));
    QList<int> statuses;
    QStringList audio;
    for (const auto& frame : service.frames()) {
        statuses << json(frame.bytes).value("data")["status"].toInt(-1);
        audio << QString::fromLatin1(
            QByteArray::fromBase64(json(frame.bytes).value("data")["audio"].toString().toLatin1()));
    }
    // The held "b" opens the second connection with status 0, and "c" and "d" follow with status
    // 1.
    EXPECT_EQ(statuses, QList<int>({0, 2, 0, 1, 1}));
    EXPECT_EQ(audio, QStringList({"a", "", "b", "c", "d"}));
    EXPECT_EQ(service.frames()[2].peer, 1);
}

TEST(WickamXFEngineTest, LastResultWithReplaceFinishesAndClosesTheSocket) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    TestClock clock;
    auto engine = makeEngine(service.url("/v2/iat"), clock);
    EngineEvents events(engine.get());
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("connected") == 1; }));
    service.sendText(resultMessage(QJsonValue(0), "apd", "ab", false));
    // An "rpl" segment with ls replaces "ab" with "xy" and finishes the utterance; the engine then
    // closes the socket.
    service.sendText(resultMessage(QJsonValue(0), "rpl", "xy", true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("disconnected") == 1; }));
    ASSERT_EQ(events.results.size(), 2);
    const AsrResult& last = events.results[1];
    EXPECT_EQ(last.finishText, "xy");
    EXPECT_EQ(last.text, "xy");
    EXPECT_FALSE(last.isCorrectFinish);
    EXPECT_EQ(last.isFinish, 1);
    // Results that do not finish carry isFinish -1.
    EXPECT_EQ(events.results[0].isFinish, -1);
    EXPECT_EQ(engine->getContent(), "xy") << "the revised segment replaced ab, then became final";
    EXPECT_TRUE(service.waitFor([&] { return service.peers().value(0).closed; }));
}

TEST(WickamXFEngineTest, CodeIsReadAsNumberOrTextAndOnlyZeroIsSuccess) {
    const struct {
        const char* name;
        QJsonValue code;
        bool result;
    } cases[] = {
        {"numeric 0", QJsonValue(0), true},
        {"text 0", QJsonValue("0"), true},
        {"no code", QJsonValue(), true},
        {"empty text", QJsonValue(""), true},
        {"numeric 10165", QJsonValue(10165), false},
        {"text 10165", QJsonValue("10165"), false},
        {"a flag", QJsonValue(true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TestClock clock;
        auto engine = makeEngine("ws://127.0.0.1:1/v2/iat", clock);
        EngineEvents events(engine.get());
        // A default QJsonValue is null, so it is mapped to Undefined to leave "code" out of the
        // message.
        const QJsonValue code = c.code.isNull() ? QJsonValue(QJsonValue::Undefined) : c.code;
        engine->OnTextMessageReceived(resultMessage(code, "apd", "w", false));
        EXPECT_EQ(events.results.size(), c.result ? 1 : 0);
        EXPECT_EQ(log.contains("识别出错： response:"), !c.result);
    }
}

TEST(WickamXFEngineTest, AppendAndUnknownMarksMoveTheSegmentIntoTheFinishedText) {
    LogCapture log;
    TestClock clock;
    auto engine = makeEngine("ws://127.0.0.1:1/v2/iat", clock);
    EngineEvents events(engine.get());
    engine->OnTextMessageReceived(resultMessage(QJsonValue("0"), "apd", "ab", false));
    // A missing pgs is logged and handled like "apd": the previous segment "ab" moves into the
    // finished text.
    engine->OnTextMessageReceived(resultMessage(QJsonValue("0"), nullptr, "cd", false));
    // Text that is not JSON is logged as "Not object:" and gives no result.
    engine->OnTextMessageReceived("not json");
    ASSERT_EQ(events.results.size(), 2);
    EXPECT_TRUE(events.results[1].isCorrectFinish);
    EXPECT_EQ(events.results[1].finishText, "ab");
    EXPECT_EQ(events.results[1].text, "ab");
    EXPECT_EQ(engine->getContent(), "abcd");
    EXPECT_TRUE(log.contains("pgs 异常 ： result - "));
    EXPECT_TRUE(log.contains("Not object:"));
    EXPECT_TRUE(log.contains("[Asr] Calcuted Result:"));
    // clean() empties the accumulated content.
    engine->clean();
    EXPECT_TRUE(engine->getContent().isEmpty());
    EXPECT_TRUE(log.contains("XFEngine::clean()"));
}

TEST(WickamXFEngineTest, EverySocketErrorIsReported) {
    LogCapture log;
    TestClock clock;
    auto engine = makeEngine("ws://127.0.0.1:1/v2/iat", clock);
    EngineEvents events(engine.get());
    // Unlike the AIUI engine, this engine reports a remote close as an error too.
    engine->OnError(QAbstractSocket::RemoteHostClosedError);
    engine->OnError(QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(events.events, QStringList({"error:XF识别服务", "error:XF识别服务"}));
    EXPECT_TRUE(events.errors.value(1).startsWith(
        "连接状态:UnconnectedState,Socket服务信息:ConnectionRefusedError,识别模块动作:NoAction,"
        "出错信息:"));
    EXPECT_EQ(engine->engineName(), "讯飞云平台app2");
}

} // namespace
