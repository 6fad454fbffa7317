// Speed and resident growth of a page view's file download (size probe, one streaming request,
// part file) from nginx in a process of its own on 127.0.0.1, beside `curl -o` of the same
// address into the same folder. Rounds interleave (view, curl, view, curl, ...); the ratio
// lines give the minimum and the median of the per-round ratios, and the resident growth is
// the peak resident size of a view round above the resident size before it. Every downloaded
// file is compared byte for byte with the source; a round whose file differs, or that ends
// with an error, counts as unfinished and gives no ratio.
//
// Run: bench_download [--platform offscreen] [--rounds N] [--megabytes M] [--folder DIR]
// (defaults: 5 rounds of 1000 MB in a folder under /dev/shm when it exists); needs nginx and
// curl.

#include "LoopbackNginx.h"
#include "RoundFigures.h"

#include "form/webview/CefViewWidget.h"
#include "form/webview/Download.h"
#include "form/webview/QCefSetting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using roundfigures::argument;
using roundfigures::median;

namespace {

double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

/// Resets the peak resident size of this process (Linux 4.0 and later).
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

/// Whether the two files hold the same bytes, read in pieces so memory stays flat.
bool sameBytes(const QString& a, const QString& b) {
    QFile left(a);
    QFile right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) ||
        left.size() != right.size())
        return false;
    QByteArray one(1 << 20, '\0');
    QByteArray other(1 << 20, '\0');
    for (;;) {
        const qint64 n = left.read(one.data(), one.size());
        const qint64 m = right.read(other.data(), other.size());
        if (n != m || n < 0)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(one.constData(), other.constData(), size_t(n)) != 0)
            return false;
    }
}

struct Round {
    double megabytesPerSecond = 0;
    double residentGrowthMegabytes = 0;
};

Round viewDownload(const QString& url, const QString& path, const QString& source) {
    QCefSetting later;
    later.setLoadWhenShown(true);
    CefViewWidget view(QString(), &later, nullptr);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&view, &CefViewWidget::downloadStop, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&view, &CefViewWidget::downloadError, &loop, [&](const QString& error) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
        loop.quit();
    });
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    view.m_download->setFileLocation(path, QStringLiteral("bin"));
    view.m_download->startDownload(url);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    Round round;
    round.residentGrowthMegabytes = statusMegabytes("VmHWM:") - before;
    if (!ok)
        return round;
    if (!sameBytes(path, source)) {
        std::fprintf(stderr, "the page view's file differs from the source\n");
        return round;
    }
    round.megabytesPerSecond = QFile(source).size() / 1e6 / seconds;
    return round;
}

double curlDownload(const QString& url, const QString& path, const QString& source) {
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--noproxy"),
                                        QStringLiteral("*"), QStringLiteral("-o"), path, url});
    if (!curl.waitForFinished(-1))
        return 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return 0;
    if (!sameBytes(path, source)) {
        std::fprintf(stderr, "curl's file differs from the source\n");
        return 0;
    }
    return QFile(source).size() / 1e6 / seconds;
}

bool writeSource(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(1 << 20, 'd');
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = char((i * 31) & 0xff);
    for (qint64 left = bytes, index = 0; left > 0; left -= piece.size(), ++index) {
        // Each piece differs from the others, so a piece written twice or lost shows.
        std::memcpy(piece.data(), &index, sizeof index);
        const qint64 n = qMin<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, argument(args, "--rounds", "5").toInt());
    const qint64 bytes = argument(args, "--megabytes", "1000").toLongLong() * 1000 * 1000;
    const QString base =
        argument(args, "--folder", QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath());
    QTemporaryDir dir(base + "/bench_download-XXXXXX");
    if (!dir.isValid() || !QDir().mkpath(dir.filePath("www")) ||
        !writeSource(dir.filePath("www/file.bin"), bytes)) {
        std::fprintf(stderr, "cannot write the %lld byte source file\n",
                     static_cast<long long>(bytes));
        return 1;
    }
    LoopbackNginx nginx(dir.filePath("nginx"), dir.filePath("www"));
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString url = nginx.url("file.bin");
    std::printf("%-6s %12s %12s %8s %20s\n", "round", "view MB/s", "curl MB/s", "ratio",
                "view RSS growth MB");
    const QString source = dir.filePath("www/file.bin");
    std::vector<double> ratios;
    std::vector<double> growths;
    int unfinished = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round view = viewDownload(url, dir.filePath("view.bin"), source);
        QFile::remove(dir.filePath("view.bin"));
        const double curl = curlDownload(url, dir.filePath("curl.bin"), source);
        QFile::remove(dir.filePath("curl.bin"));
        const double ratio = curl > 0 ? view.megabytesPerSecond / curl : 0;
        if (view.megabytesPerSecond > 0 && curl > 0)
            ratios.push_back(ratio);
        else
            ++unfinished;
        growths.push_back(view.residentGrowthMegabytes);
        std::printf("%-6d %12.1f %12.1f %8.2f %20.1f\n", i + 1, view.megabytesPerSecond, curl,
                    ratio, view.residentGrowthMegabytes);
    }
    std::printf("download of %lld MB, page view vs curl -o (1 process, nginx on its own, 1 "
                "worker): ratio min %.2f median %.2f over %d rounds, %d of %d finished with "
                "the source's bytes\n",
                static_cast<long long>(bytes / 1000000),
                ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end()),
                median(ratios), int(ratios.size()), rounds - unfinished, rounds);
    std::printf("page view resident growth: max %.1f MB median %.1f MB\n",
                *std::max_element(growths.begin(), growths.end()), median(growths));
    return unfinished == 0 ? 0 : 1;
}
