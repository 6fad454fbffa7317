/*
 * Tests CefProxy as the link between views and the query registry. Requests are split into a name
 * and decoded parameters, looked up, run on the GUI thread or on worker threads, and answered as
 * JSON on the view that asked. The fixture connects a fresh TestView to the single proxy. It also
 * registers entries that record their parameters, thread and call count into a shared Seen.
 * Waiting is done by polling with waitUntil, and a condition that is always false just lets queued
 * work run for a fixed time.
 */
#include "RegistryFixture.h"
#include "TestView.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/cefProxy/CefProxy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace {
// Handlers write this from whichever thread runs them, so they take the mutex.
struct Seen {
    QMutex mutex;
    QMap<QString, QVariant> params;
    QThread* thread = nullptr;
    int calls = 0;
};

// Parses the text a query was answered with as a JSON object.
QJsonObject json(const QCefQuery& query) {
    return QJsonDocument::fromJson(query.response().toUtf8()).object();
}

/// A test view wired to the one proxy and test entries that record what they receive.
class CefProxyTest : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        view = std::make_unique<TestView>();
        QObject::connect(view.get(), &TestView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        QObject::connect(view.get(), &TestView::invokeMethod, CefProxy::instance(),
                         &CefProxy::onMethodProxy);
        seen = std::make_shared<Seen>();
        // The last argument says whether the handler must run on the GUI thread; test/empty is
        // registered with an empty handler.
        registry().registerQuery("test/gui", "gui", recorder(), true);
        registry().registerQuery("test/worker", "worker", recorder(), false);
        registry().registerQuery(
            "test/throw", "throws",
            [](QList<QVariant>*, QMap<QString, QVariant>*) -> RestfulResult {
                // The result is filled and then lost to the throw, so the answer must come from
                // the proxy's default record.
                RestfulResult r("test/throw");
                r.success("成功获取", "never sent");
                throw std::runtime_error("handler failed");
            },
            true);
        registry().registerQuery("test/empty", "no handler", IDistributor::Handler(), true);
    }

    IDistributor::Handler recorder() {
        // Each handler holds its own copy of the shared_ptr, so Seen lives as long as the handler
        // does, even past the fixture.
        auto state = seen;
        return [state](QList<QVariant>*, QMap<QString, QVariant>* params) {
            QMutexLocker lock(&state->mutex);
            // A null parameter map is recorded as empty.
            state->params = params ? *params : QMap<QString, QVariant>();
            state->thread = QThread::currentThread();
            ++state->calls;
            RestfulResult r("set by handler");
            r.success("成功获取", QJsonObject{{"n", state->calls}});
            return r;
        };
    }

    /// Sends and waits for the answer; false when none came.
    bool ask(const QString& request, int wantAnswers = 1) {
        view->send(request);
        // wantAnswers counts every answer the view has had, so the n-th call in a test waits for
        // n.
        return testsupport::waitUntil([&] { return view->answers().size() >= wantAnswers; });
    }
    /// Sends, lets queued work run, and tells whether an answer came.
    bool answeredAtAll(const QString& request) {
        view->send(request);
        testsupport::waitUntil([] { return false; }, 100);
        return !view->answers().isEmpty();
    }

    std::unique_ptr<TestView> view;
    std::shared_ptr<Seen> seen;
};

TEST_F(CefProxyTest, ParametersAreTakenFromTheSecondPartAsPagesEncodeThem) {
    struct Case {
        QString request;
        QString name;
        QMap<QString, QVariant> params;
    };
    // Only the text after the first ? is parsed, and one leading slash is removed. A repeated key
    // keeps its last value, and + stays a plus while percent codes are decoded as UTF-8. A key
    // without = gets an empty string, and every value is a QString.
    const Case cases[] = {
        {"/app/appInfo", "app/appInfo", {}},
        {"app/setUserArea?userArea=2&userArea=3", "app/setUserArea", {{"userArea", "3"}}},
        {"app/x?a=1?b=2", "app/x", {{"a", "1"}}},
        {"k?k=%E4%BD%A0+1", "k", {{"k", QString::fromUtf8("你+1")}}},
        {"k?flag&v=", "k", {{"flag", ""}, {"v", ""}}},
        {"//double", "/double", {}},
        {"?a=1", "", {{"a", "1"}}},
    };
    for (const Case& c : cases) {
        const auto parsed = CefProxy::parseRequest(c.request);
        EXPECT_EQ(parsed.name, c.name) << c.request.toStdString();
        EXPECT_EQ(parsed.params, c.params) << c.request.toStdString();
        for (const QVariant& value : parsed.params)
            EXPECT_EQ(value.userType(), QMetaType::QString);
    }
}

TEST_F(CefProxyTest, WithAndWithoutSlashReachOneHandlerAndEchoTheRequestAsSent) {
    // The request with a leading space still reaches the handler, and each answer echoes its
    // request exactly as sent.
    const QString requests[] = {"/test/gui?x=1", "test/gui?x=1", " test/gui"};
    int n = 0;
    for (const QString& request : requests) {
        ASSERT_TRUE(ask(request, ++n)) << request.toStdString();
        const QCefQuery answer = view->answers().last().query;
        EXPECT_TRUE(answer.result());
        EXPECT_EQ(answer.error(), 0);
        const QJsonObject body = json(answer);
        EXPECT_EQ(body.value("request").toString(), request);
        EXPECT_EQ(body.value("code").toInt(), 0);
        // Pages always receive the payload as text.
        EXPECT_EQ(body.value("data").toString(), QString(R"({"n":%1})").arg(n));
    }
    EXPECT_EQ(seen->calls, 3);
}

TEST_F(CefProxyTest, RequestsWithoutAUsableNameAreRefusedOrLeftUnanswered) {
    struct Case {
        QString request;
        bool answered;
        bool notFoundLogged;
    };
    // Empty and bare-slash requests get an error answer at once. A query string with no name, an
    // unknown name, an entry without a handler, and a name differing only in case get no answer;
    // instead a not-found line starting with 4 is logged.
    const Case cases[] = {
        {"", true, false},          {"/", true, false},          {"?a=1", false, true},
        {"test/none", false, true}, {"test/empty", false, true}, {"Test/gui", false, true},
    };
    for (const Case& c : cases) {
        // A new view per case keeps answers from earlier cases out of answeredAtAll.
        view = std::make_unique<TestView>();
        QObject::connect(view.get(), &TestView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        testsupport::LogCapture::instance().clear();
        EXPECT_EQ(answeredAtAll(c.request), c.answered) << c.request.toStdString();
        const QStringList notFound =
            testsupport::LogCapture::instance().matching("Method is not Found");
        EXPECT_EQ(!notFound.isEmpty(), c.notFoundLogged) << c.request.toStdString();
        if (c.notFoundLogged && !notFound.isEmpty()) {
            EXPECT_TRUE(notFound.first().startsWith("4 "));
        }
        if (c.answered) {
            const QCefQuery answer = view->answers().first().query;
            EXPECT_FALSE(answer.result());
            EXPECT_EQ(answer.response(), QString::fromUtf8("没有有效的Request"));
            EXPECT_EQ(answer.error(), 1);
        }
    }
    EXPECT_EQ(seen->calls, 0);
}

TEST_F(CefProxyTest, AThrowingHandlerIsAnsweredWithTheDefaultRecord) {
    ASSERT_TRUE(ask("/test/throw?a=1"));
    const QCefQuery answer = view->answers().first().query;
    EXPECT_TRUE(answer.result());
    // The answer still counts as a result but carries error -1, plus the default record's code,
    // its message and the request as sent.
    EXPECT_EQ(answer.error(), -1);
    EXPECT_EQ(answer.response().toStdString(),
              R"({"code":-1,"message":"未知","request":"/test/throw?a=1"})");
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("Exception Happen!!").isEmpty());
}

TEST_F(CefProxyTest, WorkerQueriesRunOffTheGuiThreadAndAreAnsweredOnIt) {
    ASSERT_TRUE(ask("test/worker?q=%20a"));
    QThread* gui = QCoreApplication::instance()->thread();
    EXPECT_NE(seen->thread, gui);
    EXPECT_NE(seen->thread, nullptr);
    EXPECT_EQ(seen->params.value("q").toString(), " a");
    // The handler ran off the GUI thread, yet the answer reached the view on the GUI thread. The
    // log line for the worker request records false for the main-thread flag.
    EXPECT_EQ(view->answers().first().thread, gui);

    ASSERT_TRUE(ask("test/gui", 2));
    EXPECT_EQ(seen->thread, gui);
    EXPECT_EQ(view->answers().last().thread, gui);
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("handle 是否是主线程执行 - false - test/worker?q=%20a")
                     .isEmpty());
}

TEST_F(CefProxyTest, WorkerCallsReuseAWaitingThreadYetAllRunAtOnce) {
    // Calls this thread has run; a thread made for each call would always see 1.
    static thread_local int callsHere = 0;
    std::atomic<int> sequentialMax{0};
    registry().registerQuery(
        "test/count", "count",
        [&](QList<QVariant>*, QMap<QString, QVariant>*) {
            // Counts calls per thread; a maximum of 2 or more means one thread served at least two
            // of the three sequential calls.
            sequentialMax = std::max(sequentialMax.load(), ++callsHere);
            return RestfulResult("test/count");
        },
        false);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(ask("test/count", i));
    EXPECT_GE(sequentialMax.load(), 2);

    // Four calls that each wait for all four to have started: none waits for another's end.
    std::atomic<int> started{0};
    std::atomic<int> sawAll{0};
    registry().registerQuery(
        "test/together", "together",
        [&](QList<QVariant>*, QMap<QString, QVariant>*) {
            // Each handler waits up to 3 seconds for all four to start. If workers ran one at a
            // time, only the last would see four.
            ++started;
            QDeadlineTimer deadline(3000);
            while (started.load() < 4 && !deadline.hasExpired())
                QThread::msleep(1);
            if (started.load() >= 4)
                ++sawAll;
            return RestfulResult("test/together");
        },
        false);
    for (int i = 0; i < 4; ++i)
        view->send("test/together");
    // Three answers from the counting calls plus four from these make seven.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->answers().size() >= 7; }, 30000));
    EXPECT_EQ(sawAll.load(), 4);
    QThread* gui = QCoreApplication::instance()->thread();
    for (const auto& answer : view->answers())
        EXPECT_EQ(answer.thread, gui);
}

TEST_F(CefProxyTest, AViewDeletedBeforeItsAnswerIsNotTouched) {
    // The handler holds the worker until the view is gone.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    registry().registerQuery(
        "test/slow", "slow",
        [&](QList<QVariant>*, QMap<QString, QVariant>*) {
            while (!release)
                QThread::msleep(1);
            finished = true;
            return RestfulResult("test/slow");
        },
        false);
    view->send("test/slow");
    // The view is destroyed while the worker still holds the call. Releasing it then lets the
    // handler finish and its answer be queued.
    view.reset();
    release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.load(); }));
    // Let the queued answer reach the GUI thread and find the view gone.
    testsupport::waitUntil([] { return false; }, 100);
    // Reaching this line means the late answer did not crash the process.
    SUCCEED();
}

TEST_F(CefProxyTest, AHandlerThatClearsTheRegistryStillAnswers) {
    registry().registerQuery(
        "sdk/quit", "quit",
        [](QList<QVariant>*, QMap<QString, QVariant>*) {
            // The entry is removed while its own handler runs, yet this call's result still
            // reaches the view.
            IDistributor::instance().clear();
            RestfulResult r("sdk/quit");
            r.success("执行成功", QString("bye"));
            return r;
        },
        false);
    ASSERT_TRUE(ask("sdk/quit"));
    EXPECT_EQ(json(view->answers().first().query).value("data").toString(), "bye");
    EXPECT_EQ(registry().size(), 0);
    // Afterwards nothing is found and nothing answered.
    view->send("test/gui");
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(view->answers().size(), 1);
    EXPECT_EQ(seen->calls, 0);
}

TEST_F(CefProxyTest, MethodCallsFindNothingAndAreOnlyLogged) {
    // No method is registered under this name, so the call is only logged as not found.
    emit view->invokeMethod(7, 0, "app/appInfo", {1, "two"});
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("Method is not Found").isEmpty());
    EXPECT_TRUE(view->answers().isEmpty());
}

/// Emits queries like a view but cannot be answered.
class NotAView : public QObject {
    Q_OBJECT
signals:
    // Has the same signature as the view's signal, so it can be connected to the proxy slot.
    void cefQueryRequest(int browserId, int64_t frameId, QCefQuery query);
};

TEST_F(CefProxyTest, SendersThatAreNoViewsAreIgnored) {
    NotAView other;
    QObject::connect(&other, &NotAView::cefQueryRequest, CefProxy::instance(),
                     &CefProxy::onQCefQueryProxy);
    emit other.cefQueryRequest(1, 0, QCefQuery("test/gui", 1));
    // A direct call has no sender at all. Neither this call nor the signal from a non-view reaches
    // a handler.
    CefProxy::instance()->onQCefQueryProxy(1, 0, QCefQuery("test/gui", 2));
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(seen->calls, 0);
}

} // namespace

#include "CefProxyTest.moc"
