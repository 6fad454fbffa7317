// Round trips of page queries through the page bridge: a page call reaches the native handler
// (on the GUI thread or a worker) and its answer the page's callback. The page measures each
// call with performance.now(); the counters give median, p99 and calls per second, and the
// ratio to a plain web channel method call that returns the same text, made from the same page
// file in a second view of its own.
//
// While a batch runs the GUI thread waits in its event loop, as the program's does, and the
// page reports the batch's end with one call more: neither page sees any other work meanwhile.
//
// After the benchmarks, interleaved rounds (plain, GUI-thread query, worker query, each 1,000
// calls with one in flight, each round starting with another) give the p99 ratio lines:
//   bench_page_bridge [--rounds=N]    (default 3)

#include "config/BrowserConfig.h"
#include "config/Configurations.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/engine/LocalPageSchemeHandler.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int kCallsPerBatch = 200;
const QString kEchoText = QStringLiteral("echo text of a reply");

/// Ends the wait for the batch that runs now; the pages report a finished batch to it.
QEventLoop* batchWait = nullptr;

void batchFinished() {
    if (batchWait)
        batchWait->quit();
}

/// The plain channel object of the comparison.
class Plain : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString echo(const QString&) { return kEchoText; }
    Q_INVOKABLE void finished() { batchFinished(); }
};

// A batch reports its end with one more call of its own page's kind, after its last time is
// taken: the GUI thread sleeps while the calls run, as the program's does, and nothing but the
// calls under measurement reaches either page meanwhile.
const char kRunner[] = R"(
window.runBatch = function (call, count, inFlight, finished) {
  window.batch = null;
  var times = [], started = 0, done = 0, t0 = performance.now();
  function one() {
    if (started >= count) return;
    started++;
    var begin = performance.now();
    call(function () {
      times.push(performance.now() - begin);
      if (++done === count) {
        window.batch = { times: times, total: performance.now() - t0 };
        finished();
      } else {
        one();
      }
    });
  }
  for (var i = 0; i < inFlight; i++) one();
};
window.bridgeCall = function (request) {
  return function (done) { CefViewQuery({ request: request, onSuccess: done, onFailure: done }); };
};
window.bridgeFinished = function () { CefViewQuery({ request: 'bench/finished' }); };
window.plainFinished = function () { plainObject.finished(); };
)";

struct Pages {
    std::unique_ptr<CefViewWidget> bridge;
    std::unique_ptr<QWebEngineView> plain;
    Plain plainObject;
};

Pages* pages = nullptr;

/// Serves events, sleeping in between, until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page->runJavaScript(script, [answer, waiting](const QVariant& value) {
        answer->value = value;
        answer->done = true;
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!answer->done)
        loop.exec();
    return answer->value;
}

bool load(QWebEnginePage* page, const QUrl& url) {
    bool done = false, ok = false;
    auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool success) {
        done = true;
        ok = success;
    });
    page->load(url);
    waitFor([&] { return done; }, 60000);
    QObject::disconnect(connection);
    return ok;
}

void setUp() {
    LocalPageSchemeHandler::registerScheme();
    const QString root = AppHelper::instance()->GetAppDataPath();
    BrowserConfig config = BrowserConfig::fromSettings(Configurations::get()->appConfig, root);
    config.applyEnvironment();
    config.applyToProfile(QWebEngineProfile::defaultProfile());
    const QString folder = root + QStringLiteral("/assets/html");
    QDir().mkpath(folder);
    QFile page(folder + QStringLiteral("/bench.html"));
    page.open(QIODevice::WriteOnly | QIODevice::Truncate);
    page.write(QByteArray("<html><head><script>") + kRunner +
               "</script></head><body></body></html>");
    page.close();

    const auto echo = [](QList<QVariant>*, QMap<QString, QVariant>*) {
        return RestfulResult().success(QStringLiteral("ok"), kEchoText);
    };
    IDistributor::instance().registerQuery(QStringLiteral("bench/gui"), QString(), echo, true);
    IDistributor::instance().registerQuery(QStringLiteral("bench/worker"), QString(), echo, false);
    IDistributor::instance().registerQuery(
        QStringLiteral("bench/finished"), QString(),
        [](QList<QVariant>*, QMap<QString, QVariant>*) {
            batchFinished();
            return RestfulResult();
        },
        true);

    pages = new Pages;
    pages->bridge = std::make_unique<CefViewWidget>(QString(), nullptr, nullptr);
    QObject::connect(pages->bridge.get(), &QCefView::cefQueryRequest, CefProxy::instance(),
                     &CefProxy::onQCefQueryProxy);
    pages->bridge->resize(300, 200);
    pages->bridge->show();
    load(pages->bridge->webView()->page(), QUrl::fromLocalFile(folder + "/bench.html"));

    pages->plain = std::make_unique<QWebEngineView>();
    auto* channel = new QWebChannel(pages->plain->page());
    channel->registerObject(QStringLiteral("Plain"), &pages->plainObject);
    pages->plain->page()->setWebChannel(channel);
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    client.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(client.readAll()) + QString::fromLatin1(kRunner) +
                         QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) {"
                                        " window.plainObject = c.objects.Plain; });"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    pages->plain->page()->scripts().insert(script);
    pages->plain->resize(300, 200);
    pages->plain->show();
    load(pages->plain->page(), QUrl::fromLocalFile(folder + "/bench.html"));
    waitFor([] { return evaluate(pages->plain->page(), "!!window.plainObject").toBool(); }, 60000);
}

/// A call under measurement: its page, the page function that makes one call, and the one that
/// reports a finished batch on that page's own way to the program.
struct Caller {
    QWebEnginePage* page;
    QString call;
    const char* finished;
};

Caller plainCaller() {
    return {pages->plain->page(),
            QStringLiteral("function (done) { plainObject.echo('x', done); }"), "plainFinished"};
}

Caller bridgeCaller(const char* request) {
    return {pages->bridge->webView()->page(),
            QStringLiteral("bridgeCall('%1')").arg(QLatin1String(request)), "bridgeFinished"};
}

struct Batch {
    bool finished = false;
    /// The page's per-call times, sorted, and the batch's whole time, in milliseconds.
    std::vector<double> times;
    double total = 0;
};

/// One batch of `count` calls with `inFlight` of them at once.
Batch runBatch(const Caller& caller, int count, int inFlight) {
    Batch batch;
    QEventLoop loop;
    batchWait = &loop;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    evaluate(caller.page, QStringLiteral("runBatch(%1, %2, %3, %4)")
                              .arg(caller.call)
                              .arg(count)
                              .arg(inFlight)
                              .arg(QLatin1String(caller.finished)));
    // The batch may have ended while its start was being confirmed.
    if (!evaluate(caller.page, QStringLiteral("!!window.batch")).toBool())
        loop.exec();
    batchWait = nullptr;
    const QVariantMap result = evaluate(caller.page, QStringLiteral("window.batch")).toMap();
    batch.finished = !result.isEmpty();
    for (const QVariant& t : result.value(QStringLiteral("times")).toList())
        batch.times.push_back(t.toDouble());
    std::sort(batch.times.begin(), batch.times.end());
    batch.total = result.value(QStringLiteral("total")).toDouble();
    return batch;
}

double quantile(const std::vector<double>& sorted, int percent) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

/// Runs batches of the call and reports the page's per-call times.
void runBatches(benchmark::State& state, const Caller& caller) {
    const int inFlight = int(state.range(0));
    std::vector<double> times;
    double total = 0;
    for (auto _ : state) {
        const Batch batch = runBatch(caller, kCallsPerBatch, inFlight);
        if (!batch.finished) {
            state.SkipWithError("batch did not finish");
            return;
        }
        times.insert(times.end(), batch.times.begin(), batch.times.end());
        total += batch.total;
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = quantile(times, 50);
    state.counters["p99_ms"] = quantile(times, 99);
    state.counters["calls_per_s"] = total > 0 ? times.size() * 1000.0 / total : 0;
}

/// The plain call's median per number of calls in flight.
std::map<int64_t, double> plainMedian;

void BM_PlainChannel(benchmark::State& state) {
    runBatches(state, plainCaller());
    plainMedian[state.range(0)] = state.counters["median_ms"];
}

void bridge(benchmark::State& state, const char* request) {
    runBatches(state, bridgeCaller(request));
    const double plain = plainMedian[state.range(0)];
    if (plain > 0)
        state.counters["ratio_to_plain"] = state.counters["median_ms"] / plain;
}

void BM_BridgeGui(benchmark::State& state) {
    bridge(state, "bench/gui");
}
void BM_BridgeWorker(benchmark::State& state) {
    bridge(state, "bench/worker");
}

BENCHMARK(BM_PlainChannel)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BridgeGui)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BridgeWorker)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double minOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

/// Interleaved rounds of the three calls, one in flight, and their p99 ratio lines.
void interleavedRounds(int rounds) {
    constexpr int kCalls = 1000;
    struct Kind {
        const char* name;
        const char* threads;
        Caller caller;
        std::vector<double> p99;
    };
    std::vector<Kind> kinds = {
        {"plain QWebChannel call", "GUI thread", plainCaller(), {}},
        {"bridge, GUI-thread query", "GUI thread", bridgeCaller("bench/gui"), {}},
        {"bridge, worker query", "GUI thread + query worker", bridgeCaller("bench/worker"), {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < kinds.size(); ++turn) {
            Kind& kind = kinds[(turn + std::size_t(round)) % kinds.size()];
            const std::vector<double> times = runBatch(kind.caller, kCalls, 1).times;
            kind.p99.push_back(quantile(times, 99));
            std::printf("round %d %-26s median %.3f ms  p99 %.3f ms\n", round + 1, kind.name,
                        quantile(times, 50), quantile(times, 99));
        }
    }
    const auto ratioLine = [&](const Kind& ours, const Kind& anchor, const char* goal) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.p99.size() && i < anchor.p99.size(); ++i)
            ratios.push_back(anchor.p99[i] > 0 ? ours.p99[i] / anchor.p99[i] : 0);
        std::printf("p99 of %s (%s) over anchor %s (%s), one in flight: min %.2f median %.2f "
                    "(goal %s)\n",
                    ours.name, ours.threads, anchor.name, anchor.threads, minOf(ratios),
                    medianOf(ratios), goal);
    };
    ratioLine(kinds[1], kinds[0], "<= 1.50");
    ratioLine(kinds[2], kinds[0], "<= 1.50");
    ratioLine(kinds[2], kinds[1], "<= 1.00");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    setUp();
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    ::benchmark::RunSpecifiedBenchmarks();
    interleavedRounds(rounds);
    pages->bridge.reset();
    pages->plain.reset();
    delete pages;
    return 0;
}

#include "PageBridgeBench.moc"
