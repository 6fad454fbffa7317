// Start-up to a loaded no-device page: each run starts the program on a fresh data root whose
// no-device page reports its load to a loopback listener; the same page in the least Qt
// WebEngine program gives the ratio. After the benchmark runs, interleaved rounds of the three
// give the min and median of the per-round ratios.
//
// Run: bench_main_window_startup [--rounds N] [benchmark options] (default 5 rounds; 0: none).
#include "FigureReporter.h"
#include "RoundFigures.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/// Answers every request with an empty page and notes the first "/loaded" one.
class Beacon : public QObject {
public:
    Beacon() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().startsWith("GET /loaded?%23%2FnoDevice"))
                        m_loaded = true;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                                  "Access-Control-Allow-Origin: *\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void reset() { m_loaded = false; }
    bool loaded() const { return m_loaded; }

private:
    QTcpServer m_server;
    bool m_loaded = false;
};

Beacon* beacon = nullptr;

QByteArray page() {
    return QStringLiteral("<html><body><h1>no device</h1><script>"
                          "window.addEventListener('load', function () {"
                          " new Image().src = 'http://127.0.0.1:%1/loaded?' +"
                          " encodeURIComponent(location.hash) + '&' + Date.now(); });"
                          "</script></body></html>")
        .arg(beacon->port())
        .toUtf8();
}

/// User folders of one run: the data root holds the page and, with debug tabs, their settings.
struct Folders {
    explicit Folders(bool debugTabs) {
        const QString root = user.path("data") + QStringLiteral("/morvanetavrel");
        QDir().mkpath(root + QStringLiteral("/assets/html/common"));
        QDir().mkpath(root + QStringLiteral("/config"));
        pageFile = root + QStringLiteral("/assets/html/common/index.html");
        QFile file(pageFile);
        file.open(QIODevice::WriteOnly);
        file.write(page());
        file.close();
        // Marked newer than any shipped set, so start-up leaves the beacon page in place.
        QFile version(root + QStringLiteral("/assets/html/common/version.json"));
        version.open(QIODevice::WriteOnly);
        version.write("{\"version\": \"9999.0.0\"}\n");
        if (debugTabs) {
            QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Debug/EnableDebugUI"),
                         QStringLiteral("pelorin-debug pelorin-dev"));
            // The test page is asked for on port 8088 of this host; nothing needs to answer.
            ini.setValue(QStringLiteral("Service/TestServerUrl"),
                         QStringLiteral("http://127.0.0.1"));
            ini.setValue(QStringLiteral("Service/DevelopmentAiSiteUrl"),
                         QStringLiteral("http://127.0.0.1:%1/ai").arg(beacon->port()));
        }
    }
    /// The run's folders on the display the bench runs on.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = user.environment();
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY"}) {
            env.remove(QLatin1String(name));
            if (system.contains(QLatin1String(name)))
                env.insert(QLatin1String(name), system.value(QLatin1String(name)));
        }
        // English, whatever the bench's own locale: the language the least program's switches
        // name, so that both browsers load the same locale.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }
    startuptest::UserFolders user;
    QString pageFile;
};

/// Seconds from the process start to the page's load report; negative when it never came.
double timeToLoaded(const QString& program, const QStringList& arguments, const Folders& folders) {
    beacon->reset();
    QProcess process;
    process.setProcessEnvironment(folders.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (beacon->loaded() || clock.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    const double seconds = beacon->loaded() ? clock.nsecsElapsed() / 1e9 : -1;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return seconds;
}

double startOnce(bool minimal, bool debugTabs);

void run(benchmark::State& state, bool minimal, bool debugTabs) {
    for (auto _ : state) {
        const double seconds = startOnce(minimal, debugTabs);
        if (seconds < 0) {
            state.SkipWithError("the page never reported its load");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_MainWindowNoDevicePage(benchmark::State& state) {
    run(state, false, state.range(0) != 0);
}
BENCHMARK(BM_MainWindowNoDevicePage)
    ->ArgName("debug_tabs")
    ->Arg(0)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_MinimalWebView(benchmark::State& state) {
    run(state, true, false);
}
BENCHMARK(BM_MinimalWebView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

class Reporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        FigureReporter::Finalize();
        const double minimal = time("BM_MinimalWebView");
        for (const char* tabs : {"debug_tabs:0", "debug_tabs:4"}) {
            const double window = time("BM_MainWindowNoDevicePage", tabs);
            if (minimal > 0 && window > 0)
                std::printf("main window shown with its page (%s, GUI thread) over anchor least "
                            "QWebEngineView program (GUI thread): %.2f\n",
                            tabs, window / minimal);
        }
    }
};

/// Seconds of one start of the case: the least program, or the window with or without debug
/// tabs; negative when its page never reported its load.
double startOnce(bool minimal, bool debugTabs) {
    Folders folders(debugTabs);
    return minimal ? timeToLoaded(QStringLiteral(PELORIN_MINIMAL_PROGRAM),
                                  {QUrl::fromLocalFile(folders.pageFile).toString() +
                                   QStringLiteral("#/noDevice")},
                                  folders)
                   : timeToLoaded(QStringLiteral(PELORIN_PROGRAM), {}, folders);
}

/// Each round starts the least program and the window with 0 and with 4 debug tabs, the first
/// of the three changing every round, so the machine's load falls on all alike; prints, per
/// case, the minimum and the median of the per-round ratios of its time over the anchor's.
int interleavedRounds(int rounds) {
    struct Case {
        const char* name;
        bool minimal;
        bool debugTabs;
    };
    const Case cases[] = {
        {"anchor", true, false}, {"debug_tabs:0", false, false}, {"debug_tabs:4", false, true}};
    constexpr int count = 3;
    std::vector<double> ratios[count];
    std::vector<double> times[count];
    for (int round = 0; round < rounds; ++round) {
        double seconds[count] = {};
        for (int i = 0; i < count; ++i) {
            const int at = (round + i) % count;
            seconds[at] = startOnce(cases[at].minimal, cases[at].debugTabs);
            if (seconds[at] < 0) {
                std::printf("round %d, %s: the page never reported its load\n", round + 1,
                            cases[at].name);
                return 1;
            }
        }
        for (int i = 0; i < count; ++i) {
            times[i].push_back(seconds[i] * 1000);
            ratios[i].push_back(seconds[i] / seconds[0]);
        }
    }
    std::printf("start to the loaded no-device page, ms (min / median of %d interleaved rounds): "
                "anchor least QWebEngineView program (GUI thread) %.0f / %.0f\n",
                rounds, *std::min_element(times[0].begin(), times[0].end()),
                roundfigures::median(times[0]));
    for (int i = 1; i < count; ++i)
        std::printf("main window shown with its page (%s, GUI thread) %.0f / %.0f ms, over the "
                    "anchor: min %.2f median %.2f (goal: median <= 1.15)\n",
                    cases[i].name, *std::min_element(times[i].begin(), times[i].end()),
                    roundfigures::median(times[i]),
                    *std::min_element(ratios[i].begin(), ratios[i].end()),
                    roundfigures::median(ratios[i]));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    std::vector<char*> args = roundfigures::takeRounds(argc, argv, rounds, 0);
    int count = int(args.size());
    ::benchmark::Initialize(&count, args.data());
    Beacon listener;
    beacon = &listener;
    Reporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    return rounds > 0 ? interleavedRounds(rounds) : 0;
}
