/*
 * Drives TranslationClient against a local RecordingHttpServer. SetUpTestSuite registers, for each
 * target code in kBindings, an engine record, a language parameter and a setting, all pointing at
 * that server. Each test sets reply, which the handler returns to whatever request arrives, while
 * a fixed clock keeps signed URLs constant. translate() sends one request and waits for the HTTP
 * layer's "[结束]" log line, then hands back what the callback recorded; last() and query() read
 * what the server received. The cases cover requests that must never be sent, the request form of
 * each engine type, direct and relay forms chosen by RunEnv::area, and how each reply shape maps
 * to callback calls, text and code.
 */
#include "logic/client/TranslationClient.h"
#include "RunEnvFixture.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "logic/client/ServiceSettings.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

/// One callback as the caller saw it.
struct Result {
    // calls counts the callbacks, and code stays -1 when no callback came.
    int calls = 0;
    QString text;
    int code = -1;
    QString from;
    QString to;
};

/// A translation binding: the target code, the engine record behind it.
struct Binding {
    const char* to;
    Engines::EngineType type;
    const char* path;
};

// Each target code is bound to one engine record whose URL points at the fixture.
const Binding kBindings[] = {
    {"zh", Engines::BAIDU_TRANS, "/api/trans/vip/translate"},
    {"de", Engines::GOOGLE_TRANS, "/translate_a/single"},
    {"fr", Engines::GOOGLE_TRANS, "/language/translate/v2"},
    {"ja", Engines::GOOGLE_TRANS, "/language/translate/V2"},
    {"cn", Engines::XF_TRANS, "/v1/its"},
    {"c\"n", Engines::XF_TRANS, "/v1/its"},
    {"xx", Engines::GOOGLE_TTS, "/other"},
    {"en", Engines::TELECOM_TRANS, "/unused"},
};

class TranslationClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testhttp::RecordingHttpServer* s = server();
        for (const Binding& b : kBindings) {
            // The catalogue reads an iFlytek translation setting as a Baidu record's; the
            // record is bound as one and then given its own type.
            const Engines::EngineType bound =
                b.type == Engines::XF_TRANS ? Engines::BAIDU_TRANS : b.type;
            // The id "test-<code>" serves as both the engine's id and its name; the values "1",
            // "2" and "3" given to addEngine reappear below as appid, salt and key, as key and
            // apiKey, and as app_id.
            const QString id = QStringLiteral("test-") + QString::fromUtf8(b.to);
            EngineConfig* engine = Engines::instance()->addEngine(
                id, id, QStringLiteral("1"), s->url(QString::fromLatin1(b.path)),
                QStringLiteral("2"), QStringLiteral("3"), bound, Engines::TRANS);
            const QString section = QStringLiteral("Test ") + QString::fromUtf8(b.to);
            Languages::instance()->addLanguageParam(bound, section, QString(),
                                                    QString::fromUtf8(b.to), QString(), section, 0);
            Languages::instance()->addLanguageSetting(section, QStringLiteral("TRANS"), 1,
                                                      id + QLatin1Char(',') +
                                                          Engines::typeName(bound));
            engine->type = b.type;
        }
    }

    static testhttp::RecordingHttpServer* server() {
        // Created once and never deleted, so the server and the URLs stored in the engine records
        // stay valid for every test.
        static testhttp::RecordingHttpServer* s = new testhttp::RecordingHttpServer;
        return s;
    }

    void SetUp() override {
        runenvtest::resetRunEnv();
        RunEnv::area = 2;
        server()->requests.clear();
        // The handler reads reply when a request arrives, so a test sets reply before it calls
        // translate.
        server()->setHandler([this](const testhttp::RecordedRequest&) {
            return testhttp::ScriptedReply::text(reply);
        });
        // Relay requests therefore arrive at paths beginning "/relay", which the area 1 cases
        // expect.
        Configurations::get()->appConfig.setValue(ServiceSettings::TranslateRelayUrlKey,
                                                  server()->url("/relay"));
        // A fixed clock makes the date inside each signed URL the same on every run, so whole URLs
        // can be compared as constants.
        client.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(6, 0), Qt::UTC); };
        testsupport::LogCapture::instance().clear();
    }

    void TearDown() override { runenvtest::resetRunEnv(); }

    TranslationClient::Completion record(Result* result) {
        return [result](const QString& text, int code, QString from, QString to) {
            ++result->calls;
            result->text = text;
            result->code = code;
            result->from = from;
            result->to = to;
        };
    }

    /// Sends one translation and waits until the HTTP layer has handled its reply (its
    /// "[结束]" line comes just before the reply handlers run, on this thread); the callback,
    /// if any, came then.
    Result translate(const QString& text, const QString& from, const QString& to) {
        Result result;
        const auto handled = [] {
            return testsupport::LogCapture::instance().matching(QStringLiteral("[结束]")).size();
        };
        // Lines are counted before the call, so only a "[结束]" line written after it counts; the
        // wait gives up after 10 s.
        const int before = handled();
        client.translate(text, from, to, record(&result));
        EXPECT_TRUE(testsupport::waitUntil([&] { return handled() > before; }, 10000))
            << "no reply for " << to.toStdString();
        return result;
    }

    static testhttp::RecordedRequest last() { return server()->requests.last(); }
    static QUrlQuery query(const testhttp::RecordedRequest& r) {
        // The recorded target is only a path and query, so a scheme and host are put in front to
        // let QUrl parse it.
        return QUrlQuery(QUrl::fromEncoded("http://h" + r.target).query(QUrl::FullyEncoded));
    }

    QByteArray reply;
    TranslationClient client;
};

TEST_F(TranslationClientTest, NothingIsSentWithoutBindingTextOrKnownEngine) {
    // Cases: an unbound code, empty text, a code bound to an engine of another kind, and a device
    // that has translation limited; none may reach the callback or the server.
    RunEnv::currentDevice = nullptr;
    runenvtest::FakeDevice limited(QStringLiteral("limited"));
    limited.context.translateLimited = true;
    const struct {
        const char* name;
        QString text;
        QString to;
        bool limit;
        const char* log;
        QsLogging::Level level;
    } cases[] = {
        {"no binding", "hello", "no-such", false,
         "Translate: No language is found, param - no-such", QsLogging::ErrorLevel},
        {"empty text", "", "zh", false, nullptr, QsLogging::ErrorLevel},
        {"another engine type", "hello", "xx", false,
         "Translate: No engine is specifed for param - xx", QsLogging::ErrorLevel},
        {"translation limited", "hello", "zh", true, "Translate limited", QsLogging::WarnLevel},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture::instance().clear();
        RunEnv::currentDevice = c.limit ? &limited.context : nullptr;
        Result result;
        client.translate(c.text, "en", c.to, record(&result));
        QCoreApplication::processEvents();
        EXPECT_EQ(result.calls, 0) << c.name;
        if (c.log) {
            EXPECT_EQ(testsupport::LogCapture::instance().matching(c.log, c.level).size(), 1)
                << c.name << "\n"
                << testsupport::LogCapture::instance().lines().join('\n').toStdString();
        }
    }
    RunEnv::currentDevice = nullptr;
    // A predicate that is never true makes this a plain 100 ms wait, giving any stray request time
    // to arrive before the server is checked.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server()->requests.isEmpty());
}

TEST_F(TranslationClientTest, BaiduRequestIsSignedAndItsRepliesParsed) {
    // Only the "dst" of object entries is joined: the bare 3 and the entry without "src" still
    // give "AB".
    reply = R"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":"A"},3,{"dst":"B"}]})";
    Result ok = translate("a+b c&d", "en", "zh");
    EXPECT_EQ(ok.calls, 1);
    EXPECT_EQ(ok.text, "AB");
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.from, "en");
    EXPECT_EQ(ok.to, "zh");
    const testhttp::RecordedRequest r = last();
    EXPECT_EQ(r.method, "GET");
    // The query text is percent-encoded ('+' as %2B, ' ' as %20, '&' as %26), while the sign is
    // computed from the raw text with appid 1, salt 2 and key 3.
    EXPECT_EQ(r.target,
              "/api/trans/vip/translate?q=a%2Bb%20c%26d&from=en&to=zh&appid=1&salt=2&sign=" +
                  TranslationClient::baiduSign("1", "a+b c&d", "2", "3").toLatin1());
    // Pins baiduSign to a fixed value for fixed arguments.
    EXPECT_EQ(TranslationClient::baiduSign("1", "a", "2", "3"), "0989f4dc2b982b332f598e169cbc3a11");

    // A service error still calls back once, with code 1 and the error text; a reply that is not
    // JSON, or that lacks the result array, gives no callback and only a warning. from and to stay
    // empty in all three.
    const struct {
        const char* name;
        QByteArray reply;
        int calls;
        QString text;
        int code;
        const char* warning;
    } cases[] = {
        {"service error", R"({"error_code":"54001","error_msg":"Invalid Sign"})", 1,
         QStringLiteral("获取翻译出错: 54001 Invalid Sign"), 1, "获取翻译出错: 54001 Invalid Sign"},
        {"not JSON", "<html>busy</html>", 0, {}, -1, "获取的回应不是Json字符串!"},
        {"no result array",
         R"({"from":"en","to":"zh","trans_result":{}})",
         0,
         {},
         -1,
         "未获取到有效结果!"},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        testsupport::LogCapture::instance().clear();
        Result result = translate("a", "en", "zh");
        EXPECT_EQ(result.calls, c.calls) << c.name;
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_TRUE(result.from.isEmpty() && result.to.isEmpty()) << c.name;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return !testsupport::LogCapture::instance()
                        .matching(c.warning, QsLogging::WarnLevel)
                        .isEmpty();
        })) << c.name;
    }
}

TEST_F(TranslationClientTest, GoogleFormsDirectAndThroughTheRelay) {
    const QByteArray web = R"([[["Hallo ","Hello ",null],["Welt","world",null]],null,"en"])";
    const QByteArray relayWeb = R"({"resp_code":"0","datas":[[["Hallo ","x"],["Welt","y"]]]})";
    const QByteArray v2 =
        R"({"data":{"translations":[{"translatedText":"Bonjour","detectedSourceLanguage":"en"}]}})";
    const QByteArray relayV2 =
        R"({"resp_code":"0","datas":{"data":{"translations":[{"translatedText":"Bonjour","detectedSourceLanguage":"en"}]}}})";
    const struct {
        const char* name;
        int area;
        const char* to;
        QByteArray reply;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        int calls;
        QString text;
        int code;
        QString from;
    } cases[] = {
        {"web direct",
         2,
         "de",
         web,
         "GET",
         "/translate_a/single?client=gtx&sl=en&tl=de&dt=t&q=hello%20world",
         {},
         1,
         "Hallo Welt",
         0,
         ""},
        {"web relay",
         1,
         "de",
         relayWeb,
         "GET",
         "/relay/translate/gTranslate?from=en&to=de&enContent=hello%20world",
         {},
         1,
         "Hallo Welt",
         0,
         ""},
        {"web empty array",
         2,
         "de",
         "[]",
         "GET",
         "/translate_a/single?client=gtx&sl=en&tl=de&dt=t&q=hello%20world",
         {},
         0,
         {},
         -1,
         {}},
        {"V2 in upper case is the web form",
         2,
         "ja",
         web,
         "GET",
         "/language/translate/V2?client=gtx&sl=en&tl=ja&dt=t&q=hello%20world",
         {},
         1,
         "Hallo Welt",
         0,
         ""},
        {"v2 direct",
         2,
         "fr",
         v2,
         "POST",
         "/language/translate/v2?q=hello%20world&format=text&model=base&target=fr&key=2",
         {},
         1,
         "Bonjour",
         0,
         "en"},
        {"v2 relay", 1, "fr", relayV2, "POST", "/relay/translate/gTranslateV2",
         R"({"format":"text","key":"2","model":"base","q":"hello world","target":"fr"})", 1,
         "Bonjour", 0, "en"},
        {"v2 relay refused", 1, "fr", R"({"resp_code":"1","datas":{}})", "POST",
         "/relay/translate/gTranslateV2",
         R"({"format":"text","key":"2","model":"base","q":"hello world","target":"fr"})", 1, "", 1,
         ""},
        {"v2 wrong shape",
         2,
         "fr",
         R"({"data":{}})",
         "POST",
         "/language/translate/v2?q=hello%20world&format=text&model=base&target=fr&key=2",
         {},
         1,
         "",
         1,
         ""},
    };
    for (const auto& c : cases) {
        // Area 1 sends through the relay, and area 2 goes directly to the engine's URL.
        RunEnv::area = c.area;
        reply = c.reply;
        testsupport::LogCapture::instance().clear();
        Result result = translate("hello world", "en", c.to);
        const testhttp::RecordedRequest r = last();
        EXPECT_EQ(r.method, c.method) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
        if (!c.body.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(c.body))
                << c.name << ": " << r.body.toStdString();
        }
        EXPECT_FALSE(r.hasHeader("Authorization")) << c.name;
        EXPECT_EQ(result.calls, c.calls) << c.name;
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.from, c.from) << c.name;
        // Only the v2 successes report the target code.
        if (c.calls == 1 && c.code == 0 && QByteArray(c.to) == "fr") {
            EXPECT_EQ(result.to, "fr") << c.name;
        }
        // Every case that calls back with code 1 logs exactly one format error.
        if (c.code == 1) {
            EXPECT_EQ(testsupport::LogCapture::instance()
                          .matching("Google 翻译出错 - 结果格式有问题", QsLogging::ErrorLevel)
                          .size(),
                      1)
                << c.name;
        }
    }
}

TEST_F(TranslationClientTest, IflytekUrlIsSignedForThePostOfItsPath) {
    // With the fixed clock the whole signed URL is a constant: authorization, host and the date
    // from client.clock are all query parameters.
    EXPECT_EQ(
        client.xfSignedUrl("https://its.example/v1/its", "api-key", "api-secret", "/v1/its"),
        "https://its.example/v1/its?authorization="
        "YXBpX2tleT0iYXBpLWtleSIsIGFsZ29yaXRobT0iaG1hYy1zaGEyNTYiLCBoZWFkZXJzPSJob3N0IGRhdGUgcmVxdW"
        "VzdC1saW5lIiwgc2lnbmF0dXJlPSIzR0hGYm1hSm1IeTJ4cDJPUkM3WStZNnYxNEU2OUNhclBYOHkvNi9rajlvPSI%"
        "3D&host=its.example&date=Tue%2C%2015%20Dec%202026%2006%3A00%3A00%20GMT");
    const QString withPort = client.xfSignedUrl("http://127.0.0.1:8080", "k", "s", "/v1/its");
    // The host parameter keeps a port that is not the default one.
    EXPECT_TRUE(withPort.contains("&host=127.0.0.1:8080&")) << withPort.toStdString();
}

TEST_F(TranslationClientTest, IflytekBodyAndReplies) {
    const QByteArray inner =
        QJsonDocument(QJsonObject{{"trans_result",
                                   QJsonObject{{"src", "hello"}, {"dst", QStringLiteral("你好")}}}})
            .toJson()
            .toBase64();
    // The translation comes back base64-encoded inside payload.result.text and is decoded before
    // it reaches the callback.
    reply =
        R"({"header":{"code":0,"message":"success"},"payload":{"result":{"seq":"0","status":"3","text":")" +
        inner + R"("}}})";
    Result ok = translate("hello", "en", "cn");
    EXPECT_EQ(ok.calls, 1);
    EXPECT_EQ(ok.text, QStringLiteral("你好"));
    EXPECT_EQ(ok.code, 0);
    testhttp::RecordedRequest r = last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.target.startsWith("/v1/its?authorization=")) << r.target.toStdString();
    EXPECT_TRUE(r.target.endsWith("&date=Tue%2C%2015%20Dec%202026%2006%3A00%3A00%20GMT"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // res_id is built from the two codes, and the input text is sent base64-encoded in
    // payload.input_data.
    EXPECT_EQ(body["header"].toObject(),
              (QJsonObject{{"app_id", "1"}, {"status", 3}, {"res_id", "its_en_cn_word"}}));
    EXPECT_EQ(body["parameter"].toObject(),
              (QJsonObject{
                  {"its", QJsonObject{{"from", "en"}, {"to", "cn"}, {"result", QJsonObject()}}}}));
    EXPECT_EQ(
        body["payload"].toObject(),
        (QJsonObject{{"input_data",
                      QJsonObject{{"encoding", "utf8"}, {"status", 3}, {"text", "aGVsbG8="}}}}));

    const int sent = server()->requests.size();
    // Codes that contain a quote must still yield a body that parses as JSON, with the quotes kept
    // in from and to.
    translate("hello", "e\"n", "c\"n");
    ASSERT_EQ(server()->requests.size(), sent + 1);
    const QJsonDocument quotedBody = QJsonDocument::fromJson(last().body);
    ASSERT_TRUE(quotedBody.isObject()) << last().body.toStdString();
    EXPECT_EQ(quotedBody["parameter"]["its"]["to"].toString(), "c\"n");
    EXPECT_EQ(quotedBody["parameter"]["its"]["from"].toString(), "e\"n");

    // None of these replies reaches the callback; a nonzero header code also logs its message
    // twice.
    const struct {
        const char* name;
        QByteArray reply;
        const char* warning;
    } cases[] = {
        {"header code not 0", R"({"header":{"code":10163,"message":"params invalid"}})",
         "params invalid"},
        {"no header code", R"({"header":{"message":"no code"}})", nullptr},
        {"no payload", R"({"header":{"code":0}})", nullptr},
        {"text not a translation", R"({"header":{"code":0},"payload":{"result":{"text":"e30="}}})",
         nullptr},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        testsupport::LogCapture::instance().clear();
        Result result = translate("hello", "en", "cn");
        EXPECT_EQ(result.calls, 0) << c.name;
        if (c.warning) {
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return testsupport::LogCapture::instance()
                           .matching(c.warning, QsLogging::WarnLevel)
                           .size() >= 2;
            })) << c.name
                << ": the body line and the message line";
        }
    }
}

TEST_F(TranslationClientTest, TelecomRepliesThroughTheChatBotChannel) {
    // The chat-bot URL is the server root, so the request path begins with the chat-bot route
    // itself; apiKey=2 is the engine record's second value.
    Configurations::get()->appConfig.setValue(ServiceSettings::ChatBotUrlKey,
                                              server()->url(QString()));
    const struct {
        const char* name;
        QByteArray reply;
        int calls;
        const char* codeText;
    } cases[] = {
        {"answered", R"({"code":"200","success":true,"data":{"status":2,"content":"Hello"}})", 1,
         "调用成功"},
        {"still answering", R"({"code":"200","success":true,"data":{"status":1,"content":"He"}})",
         0, "调用成功"},
        {"refused", R"({"code":"102","success":false,"data":{"status":2,"content":"x"}})", 0,
         "签名不通过"},
        {"unknown code", R"({"code":"7","success":true})", 0, nullptr},
        {"not JSON", "<html>busy</html>", 0, nullptr},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        testsupport::LogCapture::instance().clear();
        Result result = translate(QStringLiteral("你好"), "zh", "en");
        EXPECT_TRUE(last().target.startsWith("/csrobot/cschannels/openapi/chat/bizDialog?apiKey=2"))
            << c.name << ": " << last().target.toStdString();
        EXPECT_EQ(result.calls, c.calls) << c.name;
        if (c.calls == 1) {
            EXPECT_EQ(result.text, "Hello") << c.name;
            EXPECT_EQ(result.code, 0) << c.name;
        }
        // Known codes are logged at debug level with their text, for example "102" with "签名不通过".
        if (c.codeText) {
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return !testsupport::LogCapture::instance()
                            .matching(QStringLiteral("TELECOM_TRANS code="), QsLogging::DebugLevel)
                            .filter(QString::fromUtf8(c.codeText))
                            .isEmpty();
            })) << c.name
                << "\n"
                << testsupport::LogCapture::instance().lines().join('\n').toStdString();
        }
    }
}

} // namespace
