// Speed and peak memory of a page view's file download (size probe, one streaming request,
// part file) from a server on 127.0.0.1 that makes the body as it sends it, beside `curl -o`
// of the same address. The peak resident size must not grow with the file: 100 MB runs first,
// then 1 GB, and the growth between the two peaks is printed.
//
// Run: bench_download [--platform offscreen]; needs curl on PATH for the ratio.

#include "form/webview/CefViewWidget.h"
#include "form/webview/Download.h"
#include "form/webview/QCefSetting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr qint64 kPiece = 1 << 20;

/// Serves a body of the size in the path ("/<bytes>"), made piece by piece as the socket drains.
class BodyServer : public QObject {
public:
    BodyServer() : m_piece(kPiece, 'd') {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(qint64 bytes) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(bytes);
    }

private:
    void serve(QTcpSocket* socket) {
        auto* request = new QByteArray;
        auto* left = new qint64(0);
        connect(socket, &QTcpSocket::disconnected, socket, [socket, request, left] {
            delete request;
            delete left;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, left] {
            *request += socket->readAll();
            const int end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            const qint64 size = line.value(1).mid(1).toLongLong();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
                          "\r\nConnection: close\r\n\r\n");
            *left = line.value(0) == "GET" ? size : 0;
            request->clear();
            feed(socket, left);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket,
                [this, socket, left] { feed(socket, left); });
    }
    void feed(QTcpSocket* socket, qint64* left) {
        while (*left > 0 && socket->bytesToWrite() < 4 * kPiece) {
            const qint64 n = qMin(*left, kPiece);
            socket->write(m_piece.constData(), n);
            *left -= n;
        }
        if (*left == 0 && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_piece;
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double viewDownload(const QString& url, const QString& path, qint64 bytes) {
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
    QElapsedTimer clock;
    clock.start();
    view.m_download->setFileLocation(path, QStringLiteral("bin"));
    view.m_download->startDownload(url);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok || QFile(path).size() != bytes)
        return 0;
    return bytes / 1e6 / seconds;
}

double curlDownload(const QString& url, const QString& path, qint64 bytes) {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&curl, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), path, url});
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 ||
        QFile(path).size() != bytes)
        return 0;
    return bytes / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BodyServer server;
    QTemporaryDir dir;
    long previousPeak = 0;
    std::printf("%-8s %12s %12s %8s %14s\n", "size", "view MB/s", "curl MB/s", "ratio",
                "peak RSS MB");
    for (const qint64 bytes : {qint64(100) * 1000 * 1000, qint64(1000) * 1000 * 1000}) {
        const QString url = server.url(bytes);
        const double view = viewDownload(url, dir.filePath("view.bin"), bytes);
        const long peak = peakRssKb();
        QFile::remove(dir.filePath("view.bin"));
        const double curl = curlDownload(url, dir.filePath("curl.bin"), bytes);
        QFile::remove(dir.filePath("curl.bin"));
        std::printf("%-8s %12.1f %12.1f %8.2f %14.1f\n",
                    bytes >= 1000 * 1000 * 1000 ? "1 GB" : "100 MB", view, curl,
                    curl > 0 ? view / curl : 0.0, peak / 1024.0);
        if (previousPeak)
            std::printf("peak RSS growth from 100 MB to 1 GB: %.1f MB\n",
                        (peak - previousPeak) / 1024.0);
        previousPeak = peak;
    }
    return 0;
}
