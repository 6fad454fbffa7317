// Round trips of page queries through the page bridge: a page call reaches the native handler
// (on the GUI thread or a worker) and its answer the page's callback. The page measures each
// call with performance.now(); the counters give median, p99 and calls per second, and the
// ratio to a plain web channel method call that returns the same text.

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    setUp();
    ::benchmark::RunSpecifiedBenchmarks();
    pages->bridge.reset();
    pages->plain.reset();
    delete pages;
    return 0;
}

#include "PageBridgeBench.moc"
