/*
 * Drives the page query bridge end to end: a served page calls CefViewQuery and
 * CallBridge.invokeMethod from its first script, the wired view hands requests to CefProxy, and
 * each test reads back what the page recorded by evaluating script in it. The suite registers two
 * echo entries once, one expected to run on the GUI thread and one on a worker, and both report
 * their parameters and the thread they ran on. A shared counter shows whether any handler was
 * reached at all. Before each load the test sets the web server port, because whether a page
 * counts as the program's own follows from its origin matching that port. One test drives
 * PageBridge directly with raw ids, and one watches the web channel messages under the bridge.
 */
#include "WebViewFixture.h"

#include "form/webview/CefViewWidget.h"
#include "form/webview/engine/PageBridge.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QWebEnginePage>

#include <atomic>
#include <limits>

namespace {

// Atomic because the worker entry increments it off the GUI thread; it is never reset, so tests
// compare it with a snapshot rather than with zero.
std::atomic<int> handlerCalls{0};

// Copies every parameter into a JSON object as text. For a repeated key such as x=1&x=2 the tests
// only check that x is non-empty, not which value wins.
RestfulResult echo(QMap<QString, QVariant>* params) {
    ++handlerCalls;
    QJsonObject object;
    for (auto it = params->cbegin(); it != params->cend(); ++it)
        object.insert(it.key(), it.value().toString());
    // True only when the handler runs on the application's main thread; this flag is how the tests
    // tell the GUI entry from the worker entry.
    object.insert(QStringLiteral("gui"),
                  QThread::currentThread() == QCoreApplication::instance()->thread());
    return RestfulResult().success(QStringLiteral("ok"), object);
}

// The page makes its calls from its first script, before the channel is up.
const QByteArray bridgePage = R"(<html><head><script>
window.results = {};
function ask(key, request) {
  CefViewQuery({ request: request,
    onSuccess: function (r) { results[key] = { ok: true, response: r }; },
    onFailure: function (code, message) { results[key] = { ok: false, code: code, message: message }; } });
}
ask('gui', 'test/echo?x=1&x=2');
ask('worker', 'test/echoWorker?x=1&x=2');
ask('empty', '/');
ask('none', 'test/notRegistered');
var cancelled = CefViewQuery({ request: 'test/echo?c=1',
  onSuccess: function () { results.cancelled = 'success'; },
  onFailure: function () { results.cancelled = 'failure'; } });
CefViewQueryCancel(cancelled);
CallBridge.invokeMethod('m', 1, 'a');
ask('after', 'test/echo?after=1');
</script></head><body>bridge</body></html>)";

// Watches the channel under the bridge: which messages the page sends carry a query, and
// what comes back for them, a reply to the message or an answer signal.
const QByteArray countingPage = R"(<html><head><script>
window.replies = 0;
window.answerSignals = 0;
var transport = qt.webChannelTransport, handle = transport.onmessage, send = transport.send;
var queryMessages = {};
transport.send = function (text) {
  var data = JSON.parse(text);
  if (data.id !== undefined && text.indexOf('test/echo') >= 0) queryMessages[data.id] = true;
  send.call(transport, text);
};
transport.onmessage = function (message) {
  var data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
  if (data.type === 10 && queryMessages[data.id]) ++replies;
  if (data.type === 1) ++answerSignals;
  handle.call(transport, message);
};
window.answers = 0;
function count() { ++answers; }
for (var i = 0; i < 3; ++i)
  CefViewQuery({ request: 'test/echo?n=' + i, onSuccess: count, onFailure: count });
CefViewQuery({ request: 'test/echoWorker', onSuccess: count, onFailure: count });
</script></head><body>counting</body></html>)";

class PageBridgeTest : public ::testing::Test {
protected:
    // Registration happens once per suite because the distributor is a process-wide singleton. The
    // tests expect the final true to mean the GUI thread and false a worker.
    static void SetUpTestSuite() {
        webtest::setUpBrowser();
        IDistributor::instance().registerQuery(
            QStringLiteral("test/echo"), QStringLiteral("echo on the GUI thread"),
            [](QList<QVariant>*, QMap<QString, QVariant>* p) { return echo(p); }, true);
        IDistributor::instance().registerQuery(
            QStringLiteral("test/echoWorker"), QStringLiteral("echo on a worker"),
            [](QList<QVariant>*, QMap<QString, QVariant>* p) { return echo(p); }, false);
    }
    // Log lines are cleared so that log assertions see only this test. The handler serves
    // bridgePage for every path, so /bridge.html needs no file.
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        server.setHandler([](const testhttp::RecordedRequest&) {
            testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(bridgePage);
            // The header declares the body as UTF-8 HTML so that the browser renders it as a page
            // and runs its script.
            reply.headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
            return reply;
        });
    }

    /// A page view wired to the query bridge as the windows wire theirs, and shown.
    void wire(CefViewWidget& view) {
        // Queries and method calls go to CefProxy as in the real windows. A second connection
        // records each method call so that tests can check how many arrived and their arguments.
        QObject::connect(&view, &QCefView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        QObject::connect(&view, &QCefView::invokeMethod, CefProxy::instance(),
                         &CefProxy::onMethodProxy);
        QObject::connect(&view, &QCefView::invokeMethod,
                         [this](int, int64_t, const QString& method, const QVariantList& args) {
                             methods.append({method, args});
                         });
        view.resize(400, 300);
        view.show();
    }

    // Reads results[key] back from the page as a map; an unset key converts to an empty map, whose
    // "ok" reads false.
    QVariantMap result(CefViewWidget& view, const char* key) {
        return webtest::evaluate(view, QStringLiteral("results['%1']").arg(QLatin1String(key)))
            .toMap();
    }

    // A fresh server for each test; its port is the one handed to setWebServerPort when the page
    // must count as the program's own.
    testhttp::RecordingHttpServer server;
    QList<QPair<QString, QVariantList>> methods;
};

// Here the configured port is the serving server's, so the page is the program's own and every
// registered query reaches its handler.
TEST_F(PageBridgeTest, AnOwnPageGetsItsAnswersFromGuiAndWorkerEntries) {
    webtest::setWebServerPort(server.port());
    CefViewWidget view(QString(), nullptr, nullptr);
    wire(view);
    ASSERT_TRUE(webtest::load(view, server.url(QStringLiteral("/bridge.html"))));
    // 'after' is asked last, and GUI-thread answers arrive in order, so its presence means the
    // earlier GUI queries are settled. The worker answer can come at any time and is waited for by
    // name.
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("results.after && results.gui && "
                                                            "results.worker && results.empty")));

    // The response is a JSON text whose "request" repeats the full query and whose "data" is
    // itself a JSON text holding the handler's object.
    for (const char* key : {"gui", "worker"}) {
        const QVariantMap answer = result(view, key);
        ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool()) << key;
        const QJsonObject reply =
            QJsonDocument::fromJson(answer.value(QStringLiteral("response")).toString().toUtf8())
                .object();
        EXPECT_EQ(
            reply.value(QStringLiteral("request")).toString(),
            QStringLiteral("test/%1?x=1&x=2").arg(strcmp(key, "gui") ? "echoWorker" : "echo"));
        const QJsonObject data =
            QJsonDocument::fromJson(reply.value(QStringLiteral("data")).toString().toUtf8())
                .object();
        EXPECT_FALSE(data.value(QStringLiteral("x")).toString().isEmpty()) << key;
        EXPECT_EQ(data.value(QStringLiteral("gui")).toBool(), !strcmp(key, "gui")) << key;
    }
    // A request of '/' names no entry; it fails with code 1 and the fixed message without any
    // handler being called.
    const QVariantMap empty = result(view, "empty");
    EXPECT_FALSE(empty.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(empty.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(empty.value(QStringLiteral("message")).toString(),
              QStringLiteral("没有有效的Request"));

    // The GUI-thread answers come in order: the later query's answer is there, the cancelled
    // and the unregistered ones never call back.
    EXPECT_TRUE(
        webtest::evaluate(view, QStringLiteral("results.cancelled === undefined")).toBool());
    // An unregistered name gets no callback at all, neither success nor failure, but it leaves a
    // log line naming it.
    EXPECT_TRUE(webtest::evaluate(view, QStringLiteral("results.none === undefined")).toBool());
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("test/notRegistered").isEmpty());

    // Exactly one method call arrives, with its arguments kept as the page sent them: the number 1
    // and the text 'a'.
    ASSERT_EQ(methods.size(), 1);
    EXPECT_EQ(methods[0].first, QStringLiteral("m"));
    ASSERT_EQ(methods[0].second.size(), 2);
    EXPECT_EQ(methods[0].second[0].toInt(), 1);
    EXPECT_EQ(methods[0].second[1].toString(), QStringLiteral("a"));
}

// The page is served from a server whose port differs from the configured one, so its origin is
// foreign.
TEST_F(PageBridgeTest, AnotherOriginIsRefusedWithoutReachingAHandler) {
    // The web server is elsewhere: this page is not one of the program's.
    testhttp::RecordingHttpServer own;
    webtest::setWebServerPort(own.port());
    CefViewWidget view(QString(), nullptr, nullptr);
    wire(view);
    // Snapshot of the shared counter, so the check below proves that no handler ran during this
    // test.
    const int callsBefore = handlerCalls;
    ASSERT_TRUE(webtest::load(view, server.url(QStringLiteral("/bridge.html"))));
    // Only 'after' is awaited: every refusal fails at once with 403, and the GUI answers come back
    // in order.
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("results.after")));

    for (const char* key : {"gui", "worker", "after"}) {
        const QVariantMap answer = result(view, key);
        EXPECT_FALSE(answer.value(QStringLiteral("ok")).toBool()) << key;
        EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(), 403) << key;
    }
    EXPECT_EQ(handlerCalls.load(), callsBefore);
    EXPECT_TRUE(methods.isEmpty());
    // The warning names the refused origin, which is the loopback address with the serving
    // server's port.
    const QString origin =
        QStringLiteral("bridge call refused from http://127.0.0.1:%1").arg(server.port());
    EXPECT_FALSE(
        testsupport::LogCapture::instance().matching(origin, QsLogging::WarnLevel).isEmpty());
}

// Ids straight from a page (any page: the id is read before the origin is tested). A whole
// number within 2^53 comes back as it went; anything else is dropped with a warning, neither
// answered nor passed on.
TEST_F(PageBridgeTest, OnlyWholeQueryIdsWithinTwoToTheFiftyThirdAreAnsweredOrCancelled) {
    // A page with nothing loaded; its empty document is not the program's, so every id that is
    // kept is answered with 403.
    QWebEnginePage page;
    PageBridge bridge(&page);
    QSignalSpy answered(&bridge, &PageBridge::queryAnswered);
    QSignalSpy requested(&bridge, &PageBridge::queryRequested);
    QSignalSpy cancelled(&bridge, &PageBridge::queryCancelled);
    // 2^53, the largest bound within which every whole number is exactly representable as a
    // double.
    const double limit = 9007199254740992.0;
    struct Case {
        double id;
        bool kept;
    };
    // Both bounds ±2^53 are kept. 2^54, ±1e300, a fraction, the infinities and NaN are all
    // dropped.
    const Case cases[] = {
        {0, true},
        {42, true},
        {-7, true},
        {limit, true},
        {-limit, true},
        {1e300, false},
        {-1e300, false},
        {limit * 2, false},
        {-limit * 2, false},
        {1.5, false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    // Each case sends a query and then cancels the same id. A kept id gives one 403 answer and one
    // cancellation; a dropped id gives neither, plus one warning for each of the two calls.
    for (const Case& c : cases) {
        answered.clear();
        cancelled.clear();
        testsupport::LogCapture::instance().clear();
        bridge.query(QStringLiteral("test/echo"), c.id);
        bridge.cancelQuery(c.id);
        if (c.kept) {
            ASSERT_EQ(answered.size(), 1) << c.id;
            EXPECT_EQ(answered.at(0).at(0).toDouble(), c.id) << "the answer names the page's id";
            EXPECT_EQ(answered.at(0).at(3).toInt(), 403) << "the empty page is not the program's";
            ASSERT_EQ(cancelled.size(), 1) << c.id;
            // The cancellation carries a 64-bit integer. qint64(c.id) is exact here because every
            // whole double within 2^53 converts without loss.
            EXPECT_EQ(cancelled.at(0).at(0).toLongLong(), qint64(c.id));
        } else {
            EXPECT_EQ(answered.size(), 0) << c.id;
            EXPECT_EQ(cancelled.size(), 0) << c.id;
            EXPECT_EQ(testsupport::LogCapture::instance()
                          .matching(QStringLiteral("page query id dropped"), QsLogging::WarnLevel)
                          .size(),
                      2)
                << c.id;
        }
    }
    // No query is ever passed on, since kept ids are refused by origin and the other ids are
    // dropped.
    EXPECT_EQ(requested.size(), 0);
}

// countingPage wraps the channel transport: it counts response messages (type 10) to query
// invocations, and signal messages (type 1).
TEST_F(PageBridgeTest, AQueryGetsItsAnswerAsTheOnlyMessageBack) {
    server.setHandler([](const testhttp::RecordedRequest&) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(countingPage);
        reply.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        return reply;
    });
    webtest::setWebServerPort(server.port());
    CefViewWidget view(QString(), nullptr, nullptr);
    wire(view);
    ASSERT_TRUE(webtest::load(view, server.url(QStringLiteral("/counting.html"))));
    // Three GUI queries and one worker query, each counted once whether it succeeds or fails.
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("answers === 4")));

    // No query invocation gets a response message; each answer arrives only as a signal, one per
    // query.
    EXPECT_EQ(webtest::evaluate(view, QStringLiteral("replies")).toInt(), 0);
    EXPECT_EQ(webtest::evaluate(view, QStringLiteral("answerSignals")).toInt(), 4);
}

TEST_F(PageBridgeTest, AnOwnDocumentKeepsItsVerdictUntilItLoadsAgain) {
    webtest::setWebServerPort(server.port());
    CefViewWidget view(QString(), nullptr, nullptr);
    wire(view);
    ASSERT_TRUE(webtest::load(view, server.url(QStringLiteral("/bridge.html"))));
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("results.after")));
    ASSERT_TRUE(result(view, "after").value(QStringLiteral("ok")).toBool());

    // The web server moves: the document it served is still the program's own.
    testhttp::RecordingHttpServer moved;
    // The configured port now points elsewhere, yet the document already loaded keeps its verdict
    // as the program's own.
    webtest::setWebServerPort(moved.port());
    // Clears the earlier result first, so the wait below sees only the new answer from the page's
    // own ask function.
    const char* ask = "results.later = undefined; ask('later', 'test/echo?later=1');";
    webtest::evaluate(view, QString::fromLatin1(ask));
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("results.later")));
    EXPECT_TRUE(result(view, "later").value(QStringLiteral("ok")).toBool());

    // Loaded again from the old address, the page is no longer one of the program's.
    ASSERT_TRUE(webtest::load(view, server.url(QStringLiteral("/bridge.html"))));
    ASSERT_TRUE(webtest::waitForScript(view, QStringLiteral("results.after")));
    const QVariantMap again = result(view, "after");
    EXPECT_FALSE(again.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(again.value(QStringLiteral("code")).toInt(), 403);
}

} // namespace
