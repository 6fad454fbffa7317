/*
 * Drives OcrClient against a recording server that stands in for the OCR service. A first
 * recognition fetches an access token with client credentials and then posts the image as a base64
 * JPEG form field; later calls reuse the token. SetUp resets RunEnv, installs a fake device and an
 * EventView that collects the usage scripts, gives the OCR engine a key and secret, and points the
 * OCR URL at the server. The handler answers the token path with tokenReply and anything else with
 * ocrReply, so tests change replies by assigning those members. Tests cover language parameters,
 * reply parsing, token refusal and refetch, token failures, a null callback and file input.
 */
#include "logic/client/OcrClient.h"
#include "RunEnvFixture.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "logic/client/ServiceSettings.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

/// Stands in for the page that receives statistics events.
class EventView : public QObject {
    Q_OBJECT
public:
    // Records each script and reports success; usageEvents counts the recorded scripts that
    // mention "baidu_ocr".
    Q_INVOKABLE bool runJs(const QString& script) {
        scripts.append(script);
        return true;
    }
    int usageEvents() const { return scripts.filter(QStringLiteral("baidu_ocr")).size(); }
    QStringList scripts;
};

/// One callback as the caller saw it.
struct Result {
    // Counting calls lets tests require exactly one callback. code starts at -1 so an unset code
    // differs from success 0.
    int calls = 0;
    QStringList words;
    QString message;
    int code = -1;
};

// Token "tok-1" is expected back as the access_token query item on recognition requests.
const QByteArray kTokenReply = R"({"access_token":"tok-1","expires_in":2592000})";
const QByteArray kTwoLines =
    R"({"log_id":1,"words_result_num":2,"words_result":[{"words":"line one"},{"words":"line two"}]})";
// A body that is not JSON, used for both token and recognition replies.
const QByteArray kHtml = "<html><body>502 Bad Gateway</body></html>";

class OcrClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        runenvtest::resetRunEnv();
        RunEnv::currentDevice = &device.context;
        RunEnv::deviceView = &view;
        // Only the OCR engine gets credentials. The secret is later checked never to appear in the
        // log.
        for (EngineConfig* engine : Engines::instance()->engines()) {
            if (engine->type == Engines::BAIDU_OCR) {
                engine->appKey = QStringLiteral("api-key");
                engine->appSecret = QStringLiteral("very-secret-key");
            }
        }
        Configurations::get()->appConfig.setValue(ServiceSettings::OcrUrlKey,
                                                  server.url(QString()));
        // Routing by target prefix sends every token request to tokenReply and everything else to
        // ocrReply.
        server.setHandler([this](const testhttp::RecordedRequest& r) {
            const bool token = r.target.startsWith("/oauth/2.0/token");
            return testhttp::ScriptedReply::text(token ? tokenReply : ocrReply);
        });
        // A white image with a black block, so the JPEG compared in tests has real content.
        image = QImage(64, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(4, 4, 30, 10, Qt::black);
        testsupport::LogCapture::instance().clear();
    }

    void TearDown() override { runenvtest::resetRunEnv(); }

    // The returned callback writes into result, so result must outlive the request.
    OcrClient::OcrCallback record(Result* result) {
        return [result](QStringList words, const QString& message, int code) {
            ++result->calls;
            result->words = words;
            result->message = message;
            result->code = code;
        };
    }

    bool recognize(const QString& language, Result* result) {
        client.recognize(image, language, record(result));
        // Waits up to 10 s for the first callback; false if it never comes.
        return testsupport::waitUntil([result] { return result->calls > 0; }, 10000);
    }

    /// Replies are handled when the log says so; the callback, if any, came before.
    static bool logged(const QString& text) {
        return testsupport::waitUntil(
            [&] { return !testsupport::LogCapture::instance().matching(text).isEmpty(); }, 10000);
    }

    /// The JPEG bytes the service would read from a form body.
    static QByteArray decodedImage(const QByteArray& body) {
        for (const QByteArray& pair : body.split('&')) {
            if (!pair.startsWith("image="))
                continue;
            QByteArray value = pair.mid(6);
            // If the client left a base64 "+" unescaped, it would turn into a space here, and the
            // aborting base64 decode would return an empty array that fails the comparison.
            value.replace('+', ' '); // what a form decoder makes of a bare plus
            return QByteArray::fromBase64(QByteArray::fromPercentEncoding(value),
                                          QByteArray::AbortOnBase64DecodingErrors);
        }
        return {};
    }

    QByteArray jpeg() const {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encodes the same image the same way the client does, so the bytes should match exactly.
        image.save(&buffer, "JPG");
        return bytes;
    }

    runenvtest::FakeDevice device{QStringLiteral("ocr-device")};
    EventView view;
    testhttp::RecordingHttpServer server;
    QByteArray tokenReply = kTokenReply;
    QByteArray ocrReply = kTwoLines;
    QImage image;
    OcrClient client;
};

TEST_F(OcrClientTest, FirstRecognitionFetchesTheTokenThenOnlyRecognizes) {
    Result first;
    ASSERT_TRUE(recognize(QStringLiteral("CHN_ENG"), &first));
    EXPECT_EQ(first.words, (QStringList{"line one", "line two"}));
    EXPECT_EQ(first.message, QString());
    EXPECT_EQ(first.code, 0);

    // Exactly two requests: the token fetch, then the recognition.
    ASSERT_EQ(server.requests.size(), 2);
    const testhttp::RecordedRequest& token = server.requests.at(0);
    EXPECT_EQ(token.method, "POST");
    // The credentials travel in the query of the token request.
    EXPECT_EQ(token.target, "/oauth/2.0/token?grant_type=client_credentials&client_id=api-key"
                            "&client_secret=very-secret-key");
    const testhttp::RecordedRequest& ocr = server.requests.at(1);
    EXPECT_EQ(ocr.method, "POST");
    EXPECT_EQ(ocr.target, "/rest/2.0/ocr/v1/general_basic?access_token=tok-1");
    EXPECT_EQ(ocr.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(ocr.body.startsWith("image="));
    EXPECT_TRUE(ocr.body.endsWith("&language_type=CHN_ENG")) << ocr.body.toStdString();
    // The base64 text is percent-encoded once; a "%25" would mean it was encoded a second time.
    EXPECT_FALSE(ocr.body.contains("%25")) << "the encoded image is not encoded again";
    EXPECT_EQ(decodedImage(ocr.body), jpeg());

    Result second;
    ASSERT_TRUE(recognize(QStringLiteral("CHN_ENG"), &second));
    // The cached token is reused, so the second recognition adds only one request.
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.requests.at(2).target.startsWith("/rest/2.0/ocr/v1/general_basic"));
    // One usage event per successful recognition; the script carries the api key but, as the log
    // loop checks, the secret is never logged.
    EXPECT_TRUE(testsupport::waitUntil([&] { return view.usageEvents() == 2; }));
    EXPECT_TRUE(view.scripts.filter("baidu_ocr").first().contains("api-key"));
    for (const QString& line : testsupport::LogCapture::instance().lines())
        EXPECT_FALSE(line.contains("very-secret-key")) << line.toStdString();
}

TEST_F(OcrClientTest, LanguageSelectsDetectionOrTheLanguageType) {
    const struct {
        const char* language;
        const char* tail;
    } cases[] = {{"auto", "&detect_language=true"},
                 {"Auto", "&language_type=Auto"},
                 {"ENG", "&language_type=ENG"}};
    for (const auto& c : cases) {
        server.requests.clear();
        Result result;
        ASSERT_TRUE(recognize(QString::fromLatin1(c.language), &result)) << c.language;
        const QByteArray body = server.requests.last().body;
        EXPECT_TRUE(body.endsWith(c.tail)) << c.language << ": " << body.right(40).toStdString();
        // Exactly one "&" means the body holds the image and one language field, never both.
        EXPECT_EQ(body.count('&'), 1) << c.language;
    }
}

TEST_F(OcrClientTest, RecognitionRepliesGiveLinesOrTheServiceError) {
    const struct {
        const char* name;
        QByteArray reply;
        QStringList words;
        QString message;
        int code;
        int usageEvents;
    } cases[] = {
        {"two lines", kTwoLines, {"line one", "line two"}, "", 0, 1},
        {"no text in the image", R"({"words_result_num":0,"words_result":[]})", {}, "", 0, 1},
        {"an element that is no object",
         R"({"words_result":[{"words":"a"},7]})",
         {"a", ""},
         "",
         0,
         1},
        {"service error",
         R"({"error_code":17,"error_msg":"Open api daily request limit reached"})",
         {},
         "Open api daily request limit reached",
         17,
         0},
        {"HTML error page", kHtml, {}, QStringLiteral("获取的回应不是Json字符串!"), 1, 0},
    };
    for (const auto& c : cases) {
        ocrReply = c.reply;
        view.scripts.clear();
        Result result;
        ASSERT_TRUE(recognize(QStringLiteral("ENG"), &result)) << c.name;
        EXPECT_EQ(result.calls, 1) << c.name;
        EXPECT_EQ(result.words, c.words) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        // Lets a queued usage script arrive before counting.
        QCoreApplication::processEvents();
        EXPECT_EQ(view.usageEvents(), c.usageEvents) << c.name;
    }
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("获取的回应不是Json字符串!"), QsLogging::WarnLevel)
                  .size(),
              1);
}

TEST_F(OcrClientTest, RefusedTokenIsDroppedAndFetchedAgain) {
    const struct {
        int code;
        bool refetched;
    } cases[] = {{110, true}, {111, true}, {17, false}};
    for (const auto& c : cases) {
        // A fresh client per row, so each row starts without a token.
        OcrClient fresh;
        Result ok;
        fresh.recognize(image, "ENG", record(&ok));
        ASSERT_TRUE(testsupport::waitUntil([&] { return ok.calls == 1; }));
        ocrReply = QStringLiteral(
                       R"({"error_code":%1,"error_msg":"Access token invalid or no longer valid"})")
                       .arg(c.code)
                       .toUtf8();
        Result refused;
        fresh.recognize(image, "ENG", record(&refused));
        ASSERT_TRUE(testsupport::waitUntil([&] { return refused.calls == 1; }));
        EXPECT_EQ(refused.code, c.code);
        EXPECT_EQ(refused.message, "Access token invalid or no longer valid");
        EXPECT_TRUE(refused.words.isEmpty());

        ocrReply = kTwoLines;
        // Cleared so the first request recorded is the next call's first request.
        server.requests.clear();
        Result next;
        fresh.recognize(image, "ENG", record(&next));
        ASSERT_TRUE(testsupport::waitUntil([&] { return next.calls == 1; }));
        EXPECT_EQ(next.code, 0);
        EXPECT_EQ(server.requests.first().target.startsWith("/oauth/2.0/token"), c.refetched)
            << c.code;
    }
}

TEST_F(OcrClientTest, TokenFailures) {
    // An error token reply gives code 1 and a fixed message, and no recognition request is sent.
    tokenReply = R"({"error":"invalid_client","error_description":"no such client"})";
    Result refused;
    ASSERT_TRUE(recognize("ENG", &refused));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message, QStringLiteral("获取百度接口权限失败"));
    EXPECT_TRUE(refused.words.isEmpty());
    EXPECT_EQ(server.requests.size(), 1) << "no recognition without a token";
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("获取百度AccessToken出错: invalid_client no such client",
                               QsLogging::ErrorLevel)
                     .isEmpty());

    // A non-JSON token reply logs a warning and never calls back.
    tokenReply = kHtml;
    Result none;
    client.recognize(image, "ENG", record(&none));
    ASSERT_TRUE(logged(QStringLiteral("获取的回应不是Json字符串!")));
    QCoreApplication::processEvents();
    EXPECT_EQ(none.calls, 0);
    // Two requests, one token fetch per attempt; neither failure cached a token.
    EXPECT_EQ(server.requests.size(), 2);

    // Nobody listens on the discard port of the loopback.
    Configurations::get()->appConfig.setValue(ServiceSettings::OcrUrlKey, "http://127.0.0.1:9");
    Result unreachable;
    // An unreachable server gives the same code 1 and message, plus an error log line.
    ASSERT_TRUE(recognize("ENG", &unreachable));
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_EQ(unreachable.message, QStringLiteral("获取百度接口权限失败"));
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("Fail to get Baidu ocr access token:", QsLogging::ErrorLevel)
                     .isEmpty());
}

TEST_F(OcrClientTest, WithoutACallbackEveryPathEndsQuietly) {
    // Each path finishes quietly. First a token and a recognition (2 requests), then a recognition
    // refused with 110 that drops the token (3), then a token fetch refused as invalid_client (4).
    client.recognize(image, "ENG", nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.usageEvents() == 1; }));
    ocrReply = R"({"error_code":110,"error_msg":"gone"})";
    client.recognize(image, "ENG", nullptr);
    ASSERT_TRUE(logged(QStringLiteral("OCR access token refused")));
    tokenReply = R"({"error":"invalid_client","error_description":"x"})";
    client.recognize(image, "ENG", nullptr);
    ASSERT_TRUE(logged(QStringLiteral("invalid_client")));
    EXPECT_EQ(server.requests.size(), 4);
}

TEST_F(OcrClientTest, RecognizesAFileAndRefusesAMissingOne) {
    // A missing file is refused with an error log before returning, so the count is checked at
    // once and the callback must never run.
    client.recognizeFile(QStringLiteral("/nonexistent/shot.png"), "ENG",
                         [](QStringList, const QString&, int) { ADD_FAILURE(); });
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("File doesn't exist", QsLogging::ErrorLevel)
                  .size(),
              1);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(image.save(path));
    Result result;
    // An existing file is loaded and re-encoded as JPEG, so its bytes match jpeg() of the same
    // image.
    client.recognizeFile(path, "ENG", record(&result));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.calls == 1; }));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(decodedImage(server.requests.last().body), jpeg());
}

} // namespace

#include "OcrClientTest.moc"
