// Upload speed of a 19 MB WAV file put into object storage, streamed from the file, to nginx
// (a process of its own on 127.0.0.1, PUT into a folder) beside libcurl putting the same file
// to the same server from this process. Two anchors: libcurl's bare PUT, and libcurl's PUT with
// the Content-MD5 header the storage service's signature covers (the digest pass over the file
// counted, as it is in ours). Rounds interleave; the ratio lines give min and median.
//
// Run: bench_storage_upload [--rounds N] [--folder DIR] (defaults: 5 rounds, /dev/shm).

#include "LoopbackNginx.h"
#include "RoundFigures.h"

#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/OssCloudHelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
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

/// MB/s of libcurl putting the file (0 on failure); with the digest header when asked.
double curlPut(const QString& path, const QString& url, bool withMd5) {
    QElapsedTimer timer;
    timer.start();
    QByteArray md5Header;
    if (withMd5) {
        QFile file(path);
        QCryptographicHash digest(QCryptographicHash::Md5);
        if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file))
            return 0;
        md5Header = "Content-MD5: " + digest.result().toBase64();
    }
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
    CURL* curl = curl_easy_init();
    if (!file || !curl) {
        if (file)
            std::fclose(file);
        curl_easy_cleanup(curl);
        return 0;
    }
    const QByteArray address = url.toUtf8();
    curl_slist* headers = nullptr;
    if (withMd5)
        headers = curl_slist_append(headers, md5Header.constData());
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(kWavBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardReply);
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    long status = 0;
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    std::fclose(file);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result != CURLE_OK || status / 100 != 2)
        return 0;
    return kWavBytes / 1048576.0 / seconds;
}

double oursPut(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    const QString url = OssCloudHelper::upload(QStringLiteral("recording.wav"), path);
    const double seconds = timer.nsecsElapsed() / 1e9;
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

    std::printf("%-6s %10s %14s %18s\n", "round", "ours MB/s", "libcurl MB/s", "libcurl+MD5 MB/s");
    std::vector<double> bare;
    std::vector<double> withMd5;
    for (int i = 0; i < rounds; ++i) {
        const double ours = oursPut(path);
        const double curl = curlPut(path, nginx.url("curl.wav"), false);
        const double curlMd5 = curlPut(path, nginx.url("curl-md5.wav"), true);
        bare.push_back(curl > 0 ? ours / curl : 0);
        withMd5.push_back(curlMd5 > 0 ? ours / curlMd5 : 0);
        std::printf("%-6d %10.1f %14.1f %18.1f\n", i + 1, ours, curl, curlMd5);
    }
    ratioLine("libcurl PUT", bare);
    ratioLine("libcurl PUT with Content-MD5", withMd5);
    curl_global_cleanup();
    return 0;
}
