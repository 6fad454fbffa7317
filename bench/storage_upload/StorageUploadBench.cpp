// Upload speed of a 19 MB WAV file put into object storage, streamed from the file, to nginx
// (a process of its own on 127.0.0.1, PUT into a folder) beside libcurl putting the same file
// to the same server from this process (ours on a worker thread, as the program runs it). Two
// anchors: libcurl's bare PUT, and libcurl's PUT computing the CRC-64 of the body in its read
// callback, as ours does to check the service's report of the stored object. Rounds interleave
// after one unrecorded round; the ratio lines give min and median.
//
// Run: bench_storage_upload [--rounds N] [--folder DIR] (defaults: 5 rounds, /dev/shm).

#include "LoopbackNginx.h"
#include "RoundFigures.h"

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/Crc64.h"
#include "logic/common/OssCloudHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using roundfigures::argument;
using roundfigures::median;

namespace {

constexpr qint64 kWavBytes = 19 * 1024 * 1024;

bool writeWav(const QString& path) {
    QByteArray data(int(kWavBytes), '\0');
    for (int i = 44; i < data.size(); ++i)
        data[i] = char((i * 7) & 0xff);
    data.replace(0, 4, "RIFF");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == kWavBytes;
}

size_t discardReply(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct CheckedRead {
    FILE* file;
    Crc64 crc;
};

size_t readChecked(char* buffer, size_t size, size_t count, void* user) {
    auto* read = static_cast<CheckedRead*>(user);
    const size_t n = std::fread(buffer, 1, size * count, read->file);
    read->crc.update(buffer, qint64(n));
    return n;
}

/// MB/s of libcurl putting the file (0 on failure); with the CRC-64 of the body when asked.
double curlPut(const QString& path, const QString& url, bool withCrc) {
    QElapsedTimer timer;
    timer.start();
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
    CURL* curl = curl_easy_init();
    if (!file || !curl) {
        if (file)
            std::fclose(file);
        curl_easy_cleanup(curl);
        return 0;
    }
    CheckedRead checked{file, {}};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    if (withCrc) {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readChecked);
        curl_easy_setopt(curl, CURLOPT_READDATA, &checked);
    } else {
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
    }
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(kWavBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardReply);
    long status = 0;
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    std::fclose(file);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result != CURLE_OK || status / 100 != 2)
        return 0;
    return kWavBytes / 1048576.0 / seconds;
}

double oursPut(const QString& path) {
    // On a worker, as the program's saves run it: the upload waits for nothing on the GUI
    // thread. The thread is started before the clock, and the time is the upload's alone.
    QString url;
    qint64 nanoseconds = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        url = OssCloudHelper::upload(QStringLiteral("recording.wav"), path);
        nanoseconds = timer.nsecsElapsed();
    }));
    worker->start();
    worker->wait();
    const double seconds = nanoseconds / 1e9;
    return url.isEmpty() ? 0 : kWavBytes / 1048576.0 / seconds;
}

void ratioLine(const char* anchor, const std::vector<double>& ratios) {
    std::printf("storage upload vs %s (1 thread each, nginx on its own, 1 worker): ratio min "
                "%.2f median %.2f over %zu rounds\n",
                anchor, *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                ratios.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, argument(args, "--rounds", "5").toInt());
    const QString base =
        argument(args, "--folder", QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath());
    QTemporaryDir dir(base + "/bench_storage_upload-XXXXXX");
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    if (!dir.isValid() || !writeWav(path)) {
        std::fprintf(stderr, "cannot write the WAV file\n");
        return 1;
    }
    LoopbackNginx nginx(dir.filePath("nginx"), dir.filePath("bucket"));
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    AppConfig& config = Configurations::get()->appConfig;
    config.setValue(ServiceSettings::StorageKeyIdKey, QStringLiteral("bench-id"));
    config.setValue(ServiceSettings::StorageKeySecretKey, QStringLiteral("bench-secret"));
    config.setValue(ServiceSettings::StorageBucketKey, QStringLiteral("bench"));
    config.setValue(ServiceSettings::StorageBucketUrlKey,
                    QStringLiteral("http://127.0.0.1:%1").arg(nginx.port()));

    // One round unrecorded: what each pays once per process (libraries, settings, the first
    // connection) is not what an upload costs.
    oursPut(path);
    curlPut(path, nginx.url("curl.wav"), false);
    curlPut(path, nginx.url("curl-crc.wav"), true);

    std::printf("%-6s %10s %14s %18s\n", "round", "ours MB/s", "libcurl MB/s", "libcurl+CRC MB/s");
    std::vector<double> bare;
    std::vector<double> withCrc;
    for (int i = 0; i < rounds; ++i) {
        const double ours = oursPut(path);
        const double curl = curlPut(path, nginx.url("curl.wav"), false);
        const double curlCrc = curlPut(path, nginx.url("curl-crc.wav"), true);
        bare.push_back(curl > 0 ? ours / curl : 0);
        withCrc.push_back(curlCrc > 0 ? ours / curlCrc : 0);
        std::printf("%-6d %10.1f %14.1f %18.1f\n", i + 1, ours, curl, curlCrc);
    }
    ratioLine("libcurl PUT", bare);
    ratioLine("libcurl PUT with CRC-64 of the body", withCrc);
    curl_global_cleanup();
    return 0;
}
