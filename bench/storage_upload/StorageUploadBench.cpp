// Upload speed and peak memory of a 19 MB WAV file put into object storage on the loopback,
// beside libcurl putting the same file to the same sink in this process: both start from the
// file on disk, neither counts a process start.

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/OssCloudHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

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

/// libcurl's speed (MB/s) and the peak resident size it added (MB), putting the file to the sink.
struct CurlRun {
    double megabytesPerSecond = 0;
    double peakExtraMegabytes = 0;
};

size_t discardReply(char*, size_t size, size_t count, void*) {
    return size * count;
}

CurlRun curlUpload(const QString& path, quint16 port, int rounds) {
    CurlRun run;
    qint64 nanoseconds = 0;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        const double before = residentMegabytes();
        resetPeak();
        timer.start();
        FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
        CURL* curl = curl_easy_init();
        if (!file || !curl) {
            if (file)
                std::fclose(file);
            curl_easy_cleanup(curl);
            return {};
        }
        const QByteArray url = QStringLiteral("http://127.0.0.1:%1/curl.wav").arg(port).toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(kWavBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardReply);
        long status = 0;
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        std::fclose(file);
        nanoseconds += timer.nsecsElapsed();
        if (result != CURLE_OK || status != 200)
            return {};
        run.peakExtraMegabytes = std::max(run.peakExtraMegabytes, peakMegabytes() - before);
    }
    run.megabytesPerSecond = rounds * (kWavBytes / 1048576.0) / (nanoseconds / 1e9);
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

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wav()) != kWavBytes) {
            state.SkipWithError("cannot write the WAV file");
            return;
        }
    }

    double peakOverData = 0;
    qint64 nanoseconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double before = residentMegabytes();
        resetPeak();
        timer.start();
        QFile file(path);
        const QString url = file.open(QIODevice::ReadOnly)
                                ? OssCloudHelper::upload(QStringLiteral("recording.wav"), file.readAll())
                                : QString();
        nanoseconds += timer.nsecsElapsed();
        if (url.isEmpty()) {
            state.SkipWithError("upload failed");
            break;
        }
        peakOverData = std::max(peakOverData, peakMegabytes() - before);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWavBytes);
    const double ours = state.iterations() * (kWavBytes / 1048576.0) / (nanoseconds / 1e9);
    const CurlRun curl = curlUpload(path, sink.port(), int(state.iterations()));
    state.counters["MB_per_s"] = ours;
    state.counters["peak_extra_MB"] = peakOverData;
    state.counters["curl_MB_per_s"] = curl.megabytesPerSecond;
    state.counters["curl_peak_extra_MB"] = curl.peakExtraMegabytes;
    state.counters["speed_vs_curl"] = curl.megabytesPerSecond > 0 ? ours / curl.megabytesPerSecond : 0;
    state.counters["memory_vs_curl"] =
        curl.peakExtraMegabytes > 0 ? peakOverData / curl.peakExtraMegabytes : 0;
}
BENCHMARK(BM_StorageUploadWav)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
