// Upload speed and peak memory of a 19 MB WAV put into object storage on the loopback, beside
// `curl -T` of the same file to the same sink.

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/OssCloudHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWavBytes = 19 * 1024 * 1024;

/// Takes PUTs and drops their bodies; answers 200 once the whole body has arrived.
class SinkServer : public QObject {
public:
    SinkServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    struct State {
        QByteArray head;
        qint64 remaining = -1;
    };

    void serve(QTcpSocket* socket) {
        auto state = std::make_shared<State>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, state] {
            while (socket->bytesAvailable() > 0) {
                if (state->remaining < 0) {
                    state->head += socket->read(4096);
                    const int end = state->head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    const QByteArray lower = state->head.left(end).toLower();
                    const int at = lower.indexOf("content-length:");
                    const int lineEnd = lower.indexOf('\r', at);
                    state->remaining = lower.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
                    if (lower.contains("expect: 100-continue"))
                        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                    state->remaining -= state->head.size() - end - 4;
                } else {
                    state->remaining -= socket->read(1 << 20).size();
                }
                if (state->remaining == 0) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    state->head.clear();
                    state->remaining = -1;
                }
            }
        });
    }

    QTcpServer m_server;
};

/// The sink on a thread of its own, so that the blocking upload can run on this one.
class SinkThread {
public:
    SinkThread() {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this] { m_sink = new SinkServer; }, Qt::BlockingQueuedConnection);
    }
    ~SinkThread() {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_sink; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_sink->port(); }

private:
    QThread m_thread;
    QObject m_context;
    SinkServer* m_sink = nullptr;
};

QByteArray wav() {
    QByteArray data(kWavBytes, '\0');
    for (int i = 44; i < data.size(); ++i)
        data[i] = char((i * 7) & 0xff);
    data.replace(0, 4, "RIFF");
    return data;
}

/// Resets the peak resident size of this process (Linux 4.0 and later).
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

/// curl's speed (MB/s) and peak resident size (MB) putting the file to the sink.
struct CurlRun {
    double megabytesPerSecond = 0;
    double peakMegabytes = 0;
};

CurlRun curlUpload(const QString& path, quint16 port) {
    CurlRun run;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return run;
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-T"), path,
                         QStringLiteral("http://127.0.0.1:%1/curl.wav").arg(port)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return run;
    run.megabytesPerSecond = kWavBytes / 1048576.0 / (timer.nsecsElapsed() / 1e9);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    return run;
}

void BM_StorageUploadWav(benchmark::State& state) {
    SinkThread sink;
    AppConfig& config = Configurations::get()->appConfig;
    config.setValue(ServiceSettings::StorageKeyIdKey, QStringLiteral("bench-id"));
    config.setValue(ServiceSettings::StorageKeySecretKey, QStringLiteral("bench-secret"));
    config.setValue(ServiceSettings::StorageBucketKey, QStringLiteral("bench"));
    config.setValue(ServiceSettings::StorageBucketUrlKey,
                    QStringLiteral("http://127.0.0.1:%1").arg(sink.port()));

    QByteArray data = wav();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }

    double peakOverData = 0;
    qint64 nanoseconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double before = residentMegabytes();
        resetPeak();
        timer.start();
        const QString url = OssCloudHelper::upload(QStringLiteral("recording.wav"), data);
        nanoseconds += timer.nsecsElapsed();
        if (url.isEmpty()) {
            state.SkipWithError("upload failed");
            break;
        }
        peakOverData = std::max(peakOverData, peakMegabytes() - before);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWavBytes);
    const double ours = state.iterations() * (kWavBytes / 1048576.0) / (nanoseconds / 1e9);
    const CurlRun curl = curlUpload(path, sink.port());
    state.counters["MB_per_s"] = ours;
    state.counters["peak_extra_MB"] = peakOverData;
    state.counters["curl_MB_per_s"] = curl.megabytesPerSecond;
    state.counters["curl_peak_MB"] = curl.peakMegabytes;
    state.counters["speed_vs_curl"] = curl.megabytesPerSecond > 0 ? ours / curl.megabytesPerSecond : 0;
    state.counters["memory_vs_curl"] = curl.peakMegabytes > 0 ? peakOverData / curl.peakMegabytes : 0;
}
BENCHMARK(BM_StorageUploadWav)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
