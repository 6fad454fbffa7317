// Round trips of page queries through the page bridge: a page call reaches the native handler
// (on the GUI thread or a worker) and its answer the page's callback. The page measures each
// call with performance.now(); the counters give median, p99 and calls per second, and the
// ratio to a plain web channel method call that returns the same text, made from the same page
// file in a second view of its own.
//
// After the benchmarks, interleaved rounds (plain, GUI-thread query, worker query, each 1,000
// calls with one in flight, each round starting with another) give the p99 ratio lines:
//   bench_page_bridge [--rounds=N]    (default 3)

#include "config/Configurations.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/engine/LocalPageSchemeHandler.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "startup/BrowserConfig.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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
#include <map>
#include <memory>

namespace {

constexpr int kCallsPerBatch = 200;
const QString kEchoText = QStringLiteral("echo text of a reply");

/// The plain channel object of the comparison.
class Plain : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString echo(const QString&) { return kEchoText; }
};

const char kRunner[] = R"(
window.runBatch = function (call, count, inFlight) {
  window.batch = null;
  var times = [], started = 0, finished = 0, t0 = performance.now();
  function one() {
    if (started >= count) return;
    started++;
    var begin = performance.now();
    call(function () {
      times.push(performance.now() - begin);
      if (++finished === count) window.batch = { times: times, total: performance.now() - t0 };
      else one();
    });
  }
  for (var i = 0; i < inFlight; i++) one();
};
window.bridgeCall = function (request) {
  return function (done) { CefViewQuery({ request: request, onSuccess: done, onFailure: done }); };
};
)";

struct Pages {
    std::unique_ptr<CefViewWidget> bridge;
    std::unique_ptr<QWebEngineView> plain;
    Plain plainObject;
};

Pages* pages = nullptr;

bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitFor([&] { return done; }, 60000);
    return result;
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

/// The page's per-call times of one batch of `count` calls, sorted; empty when it never ended.
std::vector<double> batchTimes(QWebEnginePage* page, const QString& call, int count, int inFlight) {
    evaluate(page, QStringLiteral("runBatch(%1, %2, %3)").arg(call).arg(count).arg(inFlight));
    std::vector<double> times;
    if (!waitFor([&] { return evaluate(page, "!!window.batch").toBool(); }, 120000))
        return times;
    const QVariantMap batch = evaluate(page, "window.batch").toMap();
    for (const QVariant& t : batch.value("times").toList())
        times.push_back(t.toDouble());
    std::sort(times.begin(), times.end());
    return times;
}

double quantile(const std::vector<double>& sorted, int percent) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

/// Runs batches of the call and reports the page's per-call times.
void runBatches(benchmark::State& state, QWebEnginePage* page, const QString& call) {
    const int inFlight = int(state.range(0));
    std::vector<double> times;
    double total = 0;
    for (auto _ : state) {
        evaluate(
            page,
            QStringLiteral("runBatch(%1, %2, %3)").arg(call).arg(kCallsPerBatch).arg(inFlight));
        if (!waitFor([&] { return evaluate(page, "!!window.batch").toBool(); }, 60000)) {
            state.SkipWithError("batch did not finish");
            return;
        }
        const QVariantMap batch = evaluate(page, "window.batch").toMap();
        for (const QVariant& t : batch.value("times").toList())
            times.push_back(t.toDouble());
        total += batch.value("total").toDouble();
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["calls_per_s"] = total > 0 ? times.size() * 1000.0 / total : 0;
}

/// The plain call's median per number of calls in flight.
std::map<int64_t, double> plainMedian;

void BM_PlainChannel(benchmark::State& state) {
    runBatches(state, pages->plain->page(),
               QStringLiteral("function (done) { plainObject.echo('x', done); }"));
    plainMedian[state.range(0)] = state.counters["median_ms"];
}

void bridge(benchmark::State& state, const char* request) {
    runBatches(state, pages->bridge->webView()->page(),
               QStringLiteral("bridgeCall('%1')").arg(QLatin1String(request)));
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

const QString kPlainCall = QStringLiteral("function (done) { plainObject.echo('x', done); }");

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
        QWebEnginePage* page;
        QString call;
        std::vector<double> p99;
    };
    std::vector<Kind> kinds = {
        {"plain QWebChannel call", "GUI thread", pages->plain->page(), kPlainCall, {}},
        {"bridge, GUI-thread query",
         "GUI thread",
         pages->bridge->webView()->page(),
         QStringLiteral("bridgeCall('bench/gui')"),
         {}},
        {"bridge, worker query",
         "GUI thread + query worker",
         pages->bridge->webView()->page(),
         QStringLiteral("bridgeCall('bench/worker')"),
         {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < kinds.size(); ++turn) {
            Kind& kind = kinds[(turn + std::size_t(round)) % kinds.size()];
            const std::vector<double> times = batchTimes(kind.page, kind.call, kCalls, 1);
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
