/*
 * Tests the asynchronous HttpClient by sending to a RecordingHttpServer and recording interceptor
 * callbacks as strings in events. sendAndWait builds the client in an inner scope, attaches a
 * RecordingInterceptor, sends, and destroys the client. It then waits for a complete event, so
 * every case checks delivery after the client is gone. The tables cover URLs, content types and
 * bodies per verb, headers, reply line handling, callback replacement, log masking, proxies and
 * requests that are never sent. RecordingInterceptor::alive counts the live interceptors, so tests
 * can check that each one is released.
 */
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/RecordingInterceptor.h"
#include "support/TestSupport.h"
#include "support/TinyProxy.h"

#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"

#include <QDir>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace HttpRequest;
using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::RecordingInterceptor;
using testhttp::ScriptedReply;
using testsupport::LogCapture;
using testsupport::TinyProxy;

namespace {

// True when any captured log line matches text.
bool logged(const QString& text) {
    return !LogCapture::instance().matching(text).isEmpty();
}

class HttpClientTest : public ::testing::Test {
protected:
    // Trace level lets every client log line reach the capture. alive is reset so each test counts
    // only its own interceptors.
    void SetUp() override {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        LogCapture::instance().clear();
        RecordingInterceptor::alive = 0;
    }

    /// Sends through a client that is gone when this returns; waits for the completion.
    void sendAndWait(const std::function<void(HttpClient&)>& build,
                     const std::function<void(HttpClient&)>& send, const QString& path = "/p") {
        events.clear();
        {
            // The client lives only inside this block, so the wait below checks that the reply
            // reaches an interceptor that outlives its client.
            HttpClient client(server.url(path));
            client.setInterceptor(new RecordingInterceptor(&events));
            build(client);
            send(client);
        }
        // Fails the test if waitUntil gives up before a complete event has been recorded.
        ASSERT_TRUE(testsupport::waitUntil([this] { return events.contains("complete"); }));
    }

    RecordingHttpServer server;
    QStringList events;
};

using Send = std::function<void(HttpClient&)>;
// Shared verb senders for the tables. kDelete goes through remove().
const Send kGet = [](HttpClient& c) { c.get(); };
const Send kPost = [](HttpClient& c) { c.post(); };
const Send kPut = [](HttpClient& c) { c.put(); };
const Send kDelete = [](HttpClient& c) { c.remove(); };

// The two content types differ: JSON has no space before charset, and form has no charset at all.
TEST_F(HttpClientTest, BuildsEachVerbsUrlContentTypeAndBody) {
    const QByteArray json = "application/json;charset=utf-8";
    const QByteArray form = "application/x-www-form-urlencoded";
    const struct {
        const char* name;
        std::function<void(HttpClient&)> build;
        Send send;
        QByteArray method;
        QByteArray target;
        QByteArray contentType; // empty: no Content-Type header at all
        QByteArray body;
    } cases[] = {
        {"GET with URL and form pairs",
         [](HttpClient& c) { c.param("a", 1).formParam("b", 2); },
         kGet,
         "GET",
         "/p?a=1&b=2",
         {},
         {}},
        {"GET with form pairs only",
         [](HttpClient& c) { c.formParam("b", 2); },
         kGet,
         "GET",
         "/p?b=2",
         {},
         {}},
        {"POST JSON from pairs keeps the blank and restores the line feed",
         [](HttpClient& c) { c.formParam("name", "x y").formParam("note", "line1\nline2"); }, kPost,
         "POST", "/p", json, R"({"name":"x y","note":"line1\nline2"})"},
        {"POST keeps URL pairs in the URL and form pairs in the body",
         [](HttpClient& c) { c.param("q", "1").formParam("b", "2"); }, kPost, "POST", "/p?q=1",
         json, R"({"b":"2"})"},
        {"POST JSON with a repeated name keeps the last value",
         [](HttpClient& c) { c.formParam("k", "1").formParam("k", "2"); }, kPost, "POST", "/p",
         json, R"({"k":"2"})"},
        {"POST JSON text wins over pairs",
         [](HttpClient& c) { c.formParam("k", "1").json(R"({"x":[1,2]})"); }, kPost, "POST", "/p",
         json, R"({"x":[1,2]})"},
        {"POST form encodes fully but leaves + literal",
         [](HttpClient& c) { c.useJson(false).formParam("a", "1+2").formParam("b", "x y&z"); },
         kPost, "POST", "/p", form, "a=1+2&b=x%20y%26z"},
        {"percent signs stay literal in URL, JSON and form",
         [](HttpClient& c) { c.param("q", "5%").formParam("t", "100% %41"); }, kPost, "POST",
         "/p?q=5%25", json, R"({"t":"100% %41"})"},
        {"percent escapes stay literal in a form body",
         [](HttpClient& c) { c.useJson(false).formParam("t", "%41%"); }, kPost, "POST", "/p", form,
         "t=%2541%25"},
        {"POST with nothing set", [](HttpClient&) {}, kPost, "POST", "/p", json, {}},
        {"PUT sends the JSON body", [](HttpClient& c) { c.formParam("a", "1"); }, kPut, "PUT", "/p",
         json, R"({"a":"1"})"},
        {"DELETE with useJson sets the type but sends no body",
         [](HttpClient& c) { c.useJson(true).formParam("a", "1"); },
         kDelete,
         "DELETE",
         "/p?a=1",
         json,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        events.clear();
        sendAndWait(c.build, c.send);
        ASSERT_EQ(server.requests.size(), 1);
        const RecordedRequest& request = server.requests.first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.hasHeader("Content-Type"), !c.contentType.isEmpty());
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        EXPECT_EQ(request.body, c.body);
        // Each case needs exactly one success carrying the body ok, followed by complete.
        EXPECT_EQ(events, QStringList({"success:ok", "complete"}));
    }
    EXPECT_EQ(RecordingInterceptor::alive, 0) << "every interceptor is released after its reply";
}

// A repeated header name sends only its last value, and headers() adds further pairs.
TEST_F(HttpClientTest, SendsRawHeadersWithTheLastValueOfAName) {
    sendAndWait(
        [](HttpClient& c) {
            c.header("X-Trace", "1").header("X-Trace", "2").headers({{"X-Other", "b"}});
        },
        kGet);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].header("X-Trace"), "2");
    EXPECT_EQ(server.requests[0].header("X-Other"), "b");
}

// Carriage returns and line feeds are removed and the lines joined. A 404 reaches fail with its
// body and the QNetworkReply error code.
TEST_F(HttpClientTest, ReplyReachesTheInterceptorWithLineEndsDropped) {
    const struct {
        const char* name;
        ScriptedReply reply;
        QString event;
    } cases[] = {
        {"three lines joined", ScriptedReply::text("one\ntwo\r\nthree\n"), "success:onetwothree"},
        {"404 with an envelope", ScriptedReply::text(R"({"rc":"1","data":""})", 404),
         QStringLiteral(R"(fail:{"rc":"1","data":""}:%1)")
             .arg(QNetworkReply::ContentNotFoundError)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.setHandler([&](const RecordedRequest&) { return c.reply; });
        sendAndWait([](HttpClient&) {}, kGet);
        EXPECT_EQ(events, QStringList({c.event, "complete"}));
    }
}

// Client-level callbacks stand in for the interceptor's own, which record nothing here. Client
// complete must therefore push to events itself, or sendAndWait would never end.
TEST_F(HttpClientTest, ClientCallbacksReplaceTheInterceptorsOwn) {
    QStringList replaced;
    sendAndWait(
        [&](HttpClient& c) {
            c.success([&](const QString& body) { replaced << "success:" + body; })
                .fail([&](const QString&, int) { replaced << "fail"; })
                .complete([&] {
                    replaced << "complete";
                    events << "complete"; // ends the wait
                });
        },
        kGet);
    EXPECT_EQ(replaced, QStringList({"success:ok", "complete"}));
    EXPECT_EQ(events, QStringList({"complete"})) << "the interceptor's own operations did not run";

    // This pass sets only fail, so the interceptor's own complete still runs and ends the wait.
    // The 500 arrives as InternalServerError.
    server.setHandler([](const RecordedRequest&) { return ScriptedReply::text("no", 500); });
    replaced.clear();
    events.clear();
    sendAndWait(
        [&](HttpClient& c) {
            c.fail([&](const QString& body, int error) {
                replaced << QStringLiteral("fail:%1:%2").arg(body).arg(error);
            });
        },
        kGet);
    EXPECT_EQ(replaced,
              QStringList({QStringLiteral("fail:no:%1").arg(QNetworkReply::InternalServerError)}));
    EXPECT_EQ(events, QStringList({"complete"}));
}

// The default success log line must give the full URL with its query plus the reply's msg, even
// though the client is destroyed before the reply arrives.
TEST_F(HttpClientTest, DefaultSuccessLineNamesTheUrlAfterTheClientIsGone) {
    server.setHandler([](const RecordedRequest&) {
        return ScriptedReply::text(R"({"status":200,"msg":"all fine","rc":"0","data":""})");
    });
    bool done = false;
    {
        HttpClient client(server.url("/gone"));
        client.param("a", "1");
        auto* interceptor = new DefaultHttpInterceptor(&client, HttpHelper::instance());
        client.setInterceptor(interceptor);
        client.get();
        // complete is attached after get() and still runs, because the reply is handled later on
        // the event loop.
        interceptor->complete([&] { done = true; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    bool named = false;
    for (const QString& line : LogCapture::instance().lines())
        named |= line.contains(server.url("/gone?a=1")) && line.contains("all fine");
    EXPECT_TRUE(named) << LogCapture::instance().lines().join('\n').toStdString();
}

// success, fail and complete each log one refusal without an interceptor, three in all. get()
// still sends the request.
TEST_F(HttpClientTest, CallbacksWithoutAnInterceptorAreRefusedButTheRequestGoesOut) {
    HttpClient client(server.url("/bare"));
    client.success([](const QString&) {}).fail([](const QString&, int) {}).complete([] {});
    EXPECT_EQ(LogCapture::instance().matching("需要注册拦截器, 可使用默认拦截器").size(), 3);
    client.get();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests.size() == 1; }));
}

// Values of sign, password, accessToken, Authorization, appSecret and token must not appear in the
// log, while an ordinary value like bob does. On the wire they are sent unchanged.
TEST_F(HttpClientTest, SecretsStayOutOfTheLogButGoOnTheWire) {
    sendAndWait(
        [](HttpClient& c) {
            c.param("sign", "S1GN")
                .formParam("password", "PW123")
                .formParam("user", "bob")
                .header("Authorization", "bearer T0KEN");
        },
        kPost);
    sendAndWait([](HttpClient& c) { c.useJson(false).formParam("accessToken", "T0KEN2"); }, kPost);
    {
        // The dump is what an unparsable reply writes at WARN level.
        HttpClient client(server.url("/dump"));
        client.header("Authorization", "bearer T0KEN3").json(R"({"appSecret":"SEC","n":1})");
        HttpHelper::instance()->dump(&client, R"({"token":"T0KEN4"})");
    }
    const QString log = LogCapture::instance().lines().join('\n');
    // Checking T0KEN also rules out T0KEN2 to T0KEN4, since each of them contains it.
    for (const char* secret : {"S1GN", "PW123", "T0KEN", "SEC"})
        EXPECT_FALSE(log.contains(secret)) << secret << " in\n" << log.toStdString();
    EXPECT_TRUE(log.contains("bob"));
    EXPECT_TRUE(log.contains("[参数]"));
    EXPECT_TRUE(log.contains("Http params:"));
    // Only the two posts reach the server; dump only writes to the log.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].header("Authorization"), "bearer T0KEN");
    EXPECT_TRUE(server.requests[0].body.contains("PW123"));
    EXPECT_EQ(server.requests[1].body, "accessToken=T0KEN2");
}

// Needs a tinyproxy binary. The Via header the proxy adds shows the request passed through it.
TEST_F(HttpClientTest, ValidProxyCarriesTheRequest) {
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start()) << "tinyproxy must be installed (scripts/debian-packages.txt)";
    sendAndWait([&](HttpClient& c) { c.proxy(QStringLiteral("127.0.0.1:%1").arg(proxy.port)); },
                kGet, "/via");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].header("Via").contains("pelorintest"))
        << server.requests[0].header("Via").toStdString();
    EXPECT_EQ(events, QStringList({"success:ok", "complete"}));
    EXPECT_TRUE(logged("Http 设置代理服务器"));
}

// A proxy must be host:port with exactly one colon, so a bare host, two colons or an IPv6 form
// fails on format. An empty, non-numeric or out-of-range port fails on the port, since 70000 is
// above 65535. Every case fails with code -1, then completes, and the server is never contacted.
TEST_F(HttpClientTest, InvalidProxySendsNothingAndEndsInFailureAndCompletion) {
    const QString badFormat = QStringLiteral("无效的代理格式，应该是 host:port");
    const QString badPort = QStringLiteral("无效的端口号");
    const struct {
        const char* proxy;
        QString text;
    } cases[] = {
        {"127.0.0.1", badFormat}, {"a:b:1", badFormat},        {"::1:8080", badFormat},
        {"127.0.0.1:", badPort},  {"127.0.0.1:http", badPort}, {"127.0.0.1:70000", badPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        events.clear();
        sendAndWait([&](HttpClient& cl) { cl.proxy(c.proxy); }, kGet);
        EXPECT_EQ(events, QStringList({"fail:" + c.text + ":-1", "complete"}));
    }
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(RecordingInterceptor::alive, 0);
}

TEST_F(HttpClientTest, UrlWithoutAHostSendsNothingAndEndsInFailureAndCompletion) {
    // Covers an empty host, a relative path and empty text, none of which is sent. The interceptor
    // is still released afterwards.
    for (const char* url : {"https:///api/user", "api-product/device/loginForDevice", ""}) {
        SCOPED_TRACE(url);
        events.clear();
        {
            HttpClient client(QString::fromLatin1(url));
            client.setInterceptor(new RecordingInterceptor(&events));
            client.post();
        }
        ASSERT_TRUE(testsupport::waitUntil([this] { return events.contains("complete"); }));
        // The unsent request's shape: no body, -1.
        EXPECT_EQ(events, QStringList({"fail::-1", "complete"}));
    }
    EXPECT_EQ(RecordingInterceptor::alive, 0);
}

// With the default interceptor, an unsent request reaches the response-level fail callback with
// empty code and msg. Those empty values overwrite the marker put in seen, and the only line
// logged is the no-host one.
TEST_F(HttpClientTest, AnUnsentRequestReachesTheEnvelopeFailureWithoutTheParser) {
    testsupport::LogCapture::instance().clear();
    Response seen;
    seen.code = QStringLiteral("not called");
    int code = 0;
    bool completed = false;
    {
        HttpClient client(QStringLiteral("api-product/device/loginForDevice"));
        auto* interceptor = new DefaultHttpInterceptor(&client, HttpHelper::instance());
        client.setInterceptor(interceptor);
        client.post();
        // The callbacks are attached after post() and still fire, so the failure is delivered
        // later and not inside post().
        interceptor
            ->fail([&](const Response& response, int error) {
                seen = response;
                code = error;
            })
            ->complete([&] { completed = true; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(seen.code.isEmpty());
    EXPECT_TRUE(seen.msg.isEmpty());
    // Neither the parser's error (an error event too) nor the envelope warning and dump.
    for (const char* text :
         {"JsonHelper::Parse", "send eror event", "获取的回应不是Json字符串!", "Requst Dump"})
        EXPECT_FALSE(logged(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(logged(QStringLiteral("no host in the request URL, nothing sent:")));
}

/// Qt's own messages while it lives.
using QtMessages = LogCapture::QtMessages;

TEST_F(HttpClientTest, FailedRequestLeavesNoQtWarningOnStandardError) {
    // Cleared so Qt messages from earlier tests do not count.
    QtMessages::clear();
    {
        QtMessages messages;
        events.clear();
        {
            // Nothing listens on port 1 of the loopback.
            HttpClient client(QStringLiteral("http://127.0.0.1:1/x"));
            client.setInterceptor(new RecordingInterceptor(&events));
            client.get();
        }
        ASSERT_TRUE(testsupport::waitUntil([this] { return events.contains("complete"); }));
    }
    // The refused connection must leave no Qt message at all, only the client's own failure line.
    EXPECT_TRUE(QtMessages::lines().isEmpty()) << QtMessages::lines().join('\n').toStdString();
    EXPECT_TRUE(logged("[结束] 失败:"));
}

TEST_F(HttpClientTest, InvalidProxyFailureReachesCallbacksAttachedAfterTheSend) {
    bool failed = false;
    bool completed = false;
    {
        HttpClient client(server.url());
        auto* interceptor = new DefaultHttpInterceptor(&client, HttpHelper::instance());
        // setInterceptor returns the client, so proxy can be chained onto it.
        client.setInterceptor(interceptor).proxy("nocolon");
        client.get();
        // The invalid proxy's failure arrives later on the event loop, so fail and complete
        // attached after get() still fire with -1.
        interceptor->fail([&](const Response&, int code) { failed = code == -1; })->complete([&] {
            completed = true;
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    EXPECT_TRUE(failed);
}

} // namespace
