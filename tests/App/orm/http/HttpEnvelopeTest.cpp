/*
 * Checks how DefaultHttpInterceptor and HttpHelper turn a reply body into a Response and a success
 * or fail outcome. The tests use two envelope layouts: status/msg/rc/data, and
 * resp_code/resp_msg/datas. Before each test the fixture raises the QsLogging level to trace,
 * clears LogCapture and sets the UI language to "cn", so warnings can be counted and backend
 * messages stay as sent unless a case changes the language. Further tests cover message
 * translation through codeText, the log dump, network failures, the raw text interceptor, Response
 * formatting and the bearer header that BaseClient adds. LogCapture and Configurations are
 * process-wide, so each test clears or sets what it reads.
 */
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "orm/client/BaseClient.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace HttpRequest;
using testhttp::RecordingHttpServer;
using testsupport::LogCapture;

namespace {

// True when any captured line contains the text; tests use it to assert that a warning was or was
// not written.
bool logged(const QString& text) {
    return !LogCapture::instance().matching(text).isEmpty();
}

// Compared literally against captured lines, so it must match the production warning text exactly.
const char* const kNotJson = "获取的回应不是Json字符串!";

class HttpEnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Trace admits every message, so LogCapture sees the warnings the tests look for.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        LogCapture::instance().clear();
        // With "cn", translateError keeps the backend message, as the translation table shows, so
        // envelope tests see msg exactly as sent.
        Configurations::get()->appConfig.language = QStringLiteral("cn");
    }

    /// The outcome of an HTTP success carrying the body, as a default interceptor reports it.
    QString outcome(const QByteArray& body, Response* response = nullptr) {
        // Feeds the body to onSuccess as if the HTTP request had succeeded, and records which
        // callback fired. The result is read right after onSuccess returns, so both callbacks must
        // run synchronously.
        QString result;
        // Built on the HttpHelper singleton with no parent; it lives only for this call.
        DefaultHttpInterceptor interceptor(nullptr, HttpHelper::instance());
        interceptor.success([&](const Response& r) {
            result = "success";
            if (response)
                *response = r;
        });
        // The int passed to fail becomes part of the result, e.g. "fail 40001", so the table can
        // pin the code each body yields.
        interceptor.fail([&](const Response& r, int code) {
            result = QStringLiteral("fail %1").arg(code);
            if (response)
                *response = r;
        });
        interceptor.onSuccess(QString::fromUtf8(body));
        return result;
    }
};

// The table pins that only the string rc "0" succeeds. A code that reads as a nonzero integer,
// such as "40001" or "7", becomes the fail value. Anything else fails with 10000: a numeric JSON
// rc (which also leaves code empty), "00", "E1", or a missing code. Object datas is stored as
// indented JSON text; object data or array datas leaves data empty.
TEST_F(HttpEnvelopeTest, ReadsBothEnvelopeFormsAndDecidesTheOutcome) {
    const struct {
        const char* name;
        QByteArray body;
        QString outcome;
        int status;
        QString msg;
        QString code;
        QString data;
        bool warned;
    } cases[] = {
        {"first form, string data", R"({"status":200,"msg":"ok","rc":"0","data":"payload"})",
         "success", 200, "ok", "0", "payload", false},
        {"first form, object data is not text",
         R"({"status":200,"msg":"ok","rc":"0","data":{"a":1}})", "success", 200, "ok", "0", "",
         false},
        {"first form, null data still picks the first form",
         R"({"msg":"m","rc":"0","data":null,"resp_msg":"x"})", "success", 0, "m", "0", "", false},
        {"numeric rc is no code", R"({"status":200,"msg":"ok","rc":0,"data":""})", "fail 10000",
         200, "ok", "", "", false},
        {"backend error code", R"({"status":200,"msg":"bad","rc":"40001","data":""})", "fail 40001",
         200, "bad", "40001", "", false},
        {"several zeros", R"({"rc":"00","data":""})", "fail 10000", 0, "", "00", "", false},
        {"code that is not a number", R"({"rc":"E1","data":""})", "fail 10000", 0, "", "E1", "",
         false},
        {"fractional status reads as 0", R"({"status":1.5,"rc":"0","data":""})", "success", 0, "",
         "0", "", false},
        {"second form, object datas indented",
         R"({"status":1,"resp_code":"0","resp_msg":"ok","datas":{"a":1}})", "success", 1, "ok", "0",
         "{\n    \"a\": 1\n}\n", false},
        {"second form, string datas", R"({"resp_code":"7","resp_msg":"no","datas":"s"})", "fail 7",
         0, "no", "7", "s", false},
        {"second form, array datas", R"({"resp_code":"0","datas":[1]})", "success", 0, "", "0", "",
         false},
        {"array body", "[1,2]", "fail 10000", 0, "", "", "", true},
        {"plain text body", "hello", "fail 10000", 0, "", "", "", true},
        {"empty body", "", "fail 10000", 0, "", "", "", true},
    };
    // The log is cleared per case, so warned reflects this body only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::instance().clear();
        // A fresh Response means fields the parser leaves alone compare against their defaults, 0
        // and empty.
        Response r;
        EXPECT_EQ(outcome(c.body, &r), c.outcome);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(logged(kNotJson), c.warned);
    }
}

// parseResponse hands data out as a QJsonValue. Object data keeps its two-element list there,
// while r.data stays empty because an object is not text.
TEST_F(HttpEnvelopeTest, PayloadIsHandedOutWhole) {
    QJsonValue payload;
    Response r;
    HttpHelper::instance()->parseResponse(
        QJsonDocument::fromJson(R"({"rc":"0","data":{"list":[1,2]}})").object(), payload, r);
    EXPECT_EQ(payload.toObject().value("list").toArray().size(), 2);
    EXPECT_TRUE(r.data.isEmpty());
}

// Outside "cn" (here "en" and "zh"), a code that reads as a nonzero integer, negative ones
// included, replaces msg with codeText(code), or with a fixed fallback when codeText is unset.
// Codes "0", "x1" and "" keep the backend message, as does any code under "cn".
TEST_F(HttpEnvelopeTest, TranslatesFailureMessagesOutsideTheChineseUi) {
    const struct {
        const char* language;
        const char* code;
        bool withCodeText;
        QString msg;
    } cases[] = {
        {"en", "40001", true, "text for 40001"},
        {"en", "40001", false, "错误"},
        {"zh", "-3", true, "text for -3"},
        {"cn", "40001", true, "backend"},
        {"en", "0", true, "backend"},
        {"en", "x1", true, "backend"},
        {"en", "", true, "backend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.code << " " << c.withCodeText);
        // The language stays set after the loop; the next test's SetUp puts "cn" back.
        Configurations::get()->appConfig.language = c.language;
        DefaultHttpInterceptor interceptor(nullptr, HttpHelper::instance());
        if (c.withCodeText)
            interceptor.codeText = [](int code) { return QStringLiteral("text for %1").arg(code); };
        Response r;
        r.code = c.code;
        r.msg = "backend";
        HttpHelper::instance()->translateError(&interceptor, r);
        EXPECT_EQ(r.msg, c.msg);

        // toResponse applies the same rule.
        const QByteArray body =
            QStringLiteral(R"({"msg":"backend","rc":"%1","data":""})").arg(c.code).toUtf8();
        EXPECT_EQ(HttpHelper::instance()->toResponse(&interceptor, nullptr, body).msg, c.msg);
    }
}

// A body that is not JSON must give exactly one error-level parser line, exactly one statistics
// event naming JsonHelper::Parse, and the not-JSON warning. The exact counts catch duplicate
// logging.
TEST_F(HttpEnvelopeTest, NonJsonReplyGivesTheParserErrorLineAndEvent) {
    DefaultHttpInterceptor interceptor(nullptr, HttpHelper::instance());
    HttpHelper::instance()->toResponse(&interceptor, nullptr, "<html>");
    const QStringList errors = LogCapture::instance().matching(
        QStringLiteral("JsonHelper::Parse() -  has error:"), QsLogging::ErrorLevel);
    EXPECT_EQ(errors.size(), 1);
    int events = 0;
    for (const QString& line :
         LogCapture::instance().matching(QStringLiteral("send eror event to statistic:")))
        events += line.contains(QStringLiteral("JsonHelper::Parse")) ? 1 : 0;
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(logged(kNotJson));
}

// dump writes a header line, a URL line and a response line at warning level. So a threshold of
// Trace or Warn admits all three, and Error admits none.
TEST_F(HttpEnvelopeTest, DumpWritesThreeLinesOnlyWhenWarnIsAdmitted) {
    const struct {
        QsLogging::Level level;
        int lines;
    } cases[] = {{QsLogging::TraceLevel, 3}, {QsLogging::WarnLevel, 3}, {QsLogging::ErrorLevel, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        QsLogging::Logger::instance().setLoggingLevel(c.level);
        LogCapture::instance().clear();
        HttpClient client("http://127.0.0.1:1/dumped");
        HttpHelper::instance()->dump(&client, "reply body");
        const LogCapture& log = LogCapture::instance();
        // Each marker is counted separately and the counts are summed, so one missing line and one
        // extra line cannot hide each other only by chance.
        EXPECT_EQ(log.matching("Requst Dump: ").size() + log.matching("[URL]").size() +
                      log.matching("[Response]:").size(),
                  c.lines);
        if (c.lines) {
            EXPECT_TRUE(logged("http://127.0.0.1:1/dumped"));
            EXPECT_TRUE(logged("reply body"));
        }
    }
}

TEST_F(HttpEnvelopeTest, NetworkFailureHandsOnTheParsedEnvelopeAndTheErrorValue) {
    DefaultHttpInterceptor interceptor(nullptr, HttpHelper::instance());
    Response got;
    int error = 0;
    interceptor.fail([&](const Response& r, int e) {
        got = r;
        error = e;
    });
    // The error value 204 reaches fail unchanged, while rc and msg come from parsing the body as
    // an envelope.
    interceptor.onFail(R"({"status":401,"msg":"login","rc":"401","data":""})", 204);
    EXPECT_EQ(error, 204);
    EXPECT_EQ(got.code, "401");
    EXPECT_EQ(got.msg, "login");

    DefaultHttpInterceptor silent(nullptr, HttpHelper::instance());
    // With no fail callback, onFail writes a failure line to the log instead, which is the only
    // observable effect.
    silent.failCallback = nullptr;
    LogCapture::instance().clear();
    silent.onFail(R"({"msg":"down","rc":"1","data":""})", 1);
    EXPECT_TRUE(logged("[请求] 失败: "));
}

// The defaults of RawHttpInterceptor log nothing on success and write a " fail:" line on failure.
// The setters return the interceptor pointer, so they chain. The callbacks receive the raw text
// and, on failure, the int as given.
TEST_F(HttpEnvelopeTest, RawInterceptorHandsOnTextAndItsDefaultsOnlyLogFailures) {
    RawHttpInterceptor raw(nullptr, HttpHelper::instance());
    LogCapture::instance().clear();
    raw.onSuccess("body");
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());
    raw.onFail("broken", 3);
    EXPECT_TRUE(logged(" fail:"));
    raw.onComplete();

    QStringList seen;
    raw.success([&](const QString& b) { seen << b; })
        ->fail([&](const QString& t, int c) { seen << QStringLiteral("%1/%2").arg(t).arg(c); })
        ->complete([&] { seen << "done"; });
    raw.onSuccess("a");
    raw.onFail("b", 2);
    raw.onComplete();
    EXPECT_EQ(seen, QStringList({"a", "b/2", "done"}));
}

TEST_F(HttpEnvelopeTest, ResponseTextAndFailureLog) {
    // toString keeps its separators even when every field is empty, so the exact spacing is pinned
    // here.
    EXPECT_EQ(Response().toString(), " status : 0; msg : ; rc : ; data:  ");
    Response r;
    r.status = 2;
    r.msg = "m";
    r.code = "5";
    r.data = "d";
    EXPECT_EQ(r.toString(), " status : 2; msg : m; rc : 5; data: d ");

    LogCapture::instance().clear();
    // A zero code writes nothing; only a nonzero code produces the failure line.
    Response::logFailure("nothing", 0);
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());
    Response::logFailure("broken", 42);
    EXPECT_TRUE(logged("Failed - msg: broken ,code: 42"));
}

// Authorize 0 sends no Authorization header. Authorize 1 sends "bearer " plus the configured
// token, even when the token is empty. Both the default and the raw interceptor of BaseClient get
// the same header.
TEST_F(HttpEnvelopeTest, BackendClientAddsTheBearerHeaderOnlyWhenAuthorized) {
    RecordingHttpServer server;
    const struct {
        int authorize;
        const char* token;
        bool hasHeader;
        QByteArray header;
    } cases[] = {{0, "tok", false, {}}, {1, "tok", true, "bearer tok"}, {1, "", true, "bearer "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.authorize << " " << c.token);
        server.requests.clear();
        Configurations::get()->appConfig.accessToken = c.token;
        // Each case gets a new BaseClient, so the token is read from configuration after this case
        // set it.
        BaseClient base(server.url(), c.authorize);
        bool done = false;
        {
            // The client leaves scope before the wait. The test still expects the request to reach
            // the server and complete to fire.
            HttpClient client(base.baseUrl + "api");
            DefaultHttpInterceptor* interceptor = base.defaultInterceptor(client);
            client.get();
            // Registering complete after get() works because the reply is only handled once
            // waitUntil runs the event loop.
            interceptor->complete([&] { done = true; });
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].hasHeader("Authorization"), c.hasHeader);
        // QTcp header values are trimmed by the recorder; compare without the trailing blank.
        EXPECT_EQ(server.requests[0].header("Authorization"), c.header.trimmed());

        done = false;
        {
            HttpClient client(base.baseUrl + "raw");
            RawHttpInterceptor* interceptor = base.rawInterceptor(client);
            client.get();
            interceptor->complete([&] { done = true; });
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        // requests[1] is the raw interceptor's request; it must carry the header exactly when the
        // first one did.
        EXPECT_EQ(server.requests[1].hasHeader("Authorization"), c.hasHeader);
    }
    // The token is cleared so later tests do not inherit it through the shared configuration.
    Configurations::get()->appConfig.accessToken.clear();
}

} // namespace
