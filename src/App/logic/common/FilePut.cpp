#include "logic/common/FilePut.h"

#include "Http/HttpReplyReader.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// A piece of the body as it is read and queued; at most kQueued bytes wait in the socket. A
// piece this size is still in the core's cache when the check and the system copy it.
constexpr qint64 kPiece = qint64(128) * 1024;
constexpr qint64 kQueued = qint64(1024) * 1024;
// What one reply may make the upload hold: a storage service's heads and error documents are
// far smaller.
Server::HttpReplyReader::Limits putReplyLimits() {
    Server::HttpReplyReader::Limits limits;
    limits.maxHeadBytes = 64 * 1024;
    limits.maxInterimReplies = 16;
    limits.maxBodyBytes = FilePut::kMaxReplyBody;
    return limits;
}

bool putOnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

qint64 FilePut::deadlineMs(qint64 size, int idleTimeoutMs) {
    return qint64(idleTimeoutMs) + qMax<qint64>(0, size) * 1000 / kLeastBytesPerSecond;
}

namespace {

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestHead(const QUrl& url, const FilePut::Headers& headers, qint64 size) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = "PUT " + target + " HTTP/1.1\r\nHost: " + hostHeader(url) +
                      "\r\nContent-Length: " + QByteArray::number(size) +
                      "\r\nConnection: close\r\n";
    for (const auto& header : headers)
        head += header.first + ": " + header.second + "\r\n";
    return head + "\r\n";
}

} // namespace

FilePut::Result FilePut::send(const QUrl& url, const Headers& headers, QIODevice& body, qint64 size,
                              int idleTimeoutMs, const PieceObserver& observe) {
    Result result;
    if (putOnGuiThread()) {
        // The wait below is a local event loop: on the GUI thread it would run whatever is
        // queued meanwhile (a device that comes or goes) inside the caller.
        result.error = QStringLiteral("not sent: an upload may not wait on the GUI thread");
        QLOG_ERROR() << "FilePut:" << result.error << url.host();
        return result;
    }
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if ((!secure && scheme != QLatin1String("http")) || url.host().isEmpty()) {
        result.error = QStringLiteral("not an http or https address: %1").arg(url.toString());
        return result;
    }
    const quint16 port = quint16(url.port(secure ? 443 : 80));

    std::unique_ptr<QTcpSocket> socket(secure ? new QSslSocket : new QTcpSocket);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idleTimeoutMs);
    // Progress alone would let a peer that sends a byte now and then hold the upload for ever.
    const qint64 deadline = deadlineMs(size, idleTimeoutMs);
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::CoarseTimer);

    Server::HttpReplyReader reply(putReplyLimits());
    qint64 queued = 0;
    bool finished = false;
    const auto finish = [&] {
        finished = true;
        loop.quit();
    };
    const auto fail = [&](const QString& why, int socketError) {
        if (finished)
            return;
        result.status = 0;
        result.headers.clear();
        result.body.clear();
        result.error = why;
        result.socketError = socketError;
        finish();
    };
    // One buffer for every piece: the socket copies what it is given into its own queue.
    QByteArray piece(int(kPiece), Qt::Uninitialized);
    // Keeps up to kQueued bytes of the body waiting in the socket.
    const auto pump = [&] {
        while (!finished && queued < size && socket->bytesToWrite() < kQueued) {
            const qint64 n = body.read(piece.data(), qMin(kPiece, size - queued));
            if (n <= 0) {
                fail(QStringLiteral("the body could not be read: %1").arg(body.errorString()), -1);
                return;
            }
            socket->write(piece.constData(), n);
            queued += n;
            // While the connection carries what was just queued.
            if (observe)
                observe(piece.constData(), n);
        }
    };
    const auto judge = [&](Server::HttpReplyReader::State state) {
        switch (state) {
        case Server::HttpReplyReader::State::Done:
            result.status = reply.status();
            result.headers = reply.headers();
            result.body = reply.body();
            finish();
            break;
        case Server::HttpReplyReader::State::Invalid:
            fail(QStringLiteral("the reply could not be read: %1").arg(reply.error()), -1);
            result.invalidReply = true;
            break;
        case Server::HttpReplyReader::State::CutShort:
            fail(reply.error(), int(QAbstractSocket::RemoteHostClosedError));
            // A refusal says what it says even when its document is cut short.
            result.status = reply.status();
            result.headers = reply.headers();
            result.body = reply.body();
            result.cutShort = result.status != 0;
            break;
        case Server::HttpReplyReader::State::Reading:
            break;
        }
    };
    const auto read = [&](bool ended) {
        if (finished)
            return;
        // Read in pieces: what one read holds stays bounded whatever the peer sends. A read is
        // made even when nothing is announced: unbuffered, only a read meets the peer's close.
        while (!finished) {
            const qint64 n = socket->read(piece.data(), kPiece);
            if (n <= 0)
                break;
            judge(reply.feed(piece.constData(), n));
        }
        // Unbuffered, a read that meets the peer's close ends the socket without a signal.
        ended = ended || socket->state() == QAbstractSocket::UnconnectedState;
        if (!finished && ended)
            judge(reply.end());
    };
    const auto start = [&] {
        idle.start();
        socket->write(requestHead(url, headers, size));
        pump();
    };

    if (secure)
        QObject::connect(static_cast<QSslSocket*>(socket.get()), &QSslSocket::encrypted, &loop,
                         start);
    else
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, start);
    QObject::connect(socket.get(), &QTcpSocket::bytesWritten, &loop, [&] {
        idle.start();
        pump();
    });
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, [&] {
        idle.start();
        read(false);
    });
    // A service that refuses early (a bad signature) may answer and close before the body is
    // through: the reply read so far is what counts.
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, [&] { read(true); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             read(true);
                             return;
                         }
                         fail(socket->errorString(), int(error));
                     });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("no progress for %1 ms").arg(idleTimeoutMs),
             int(QAbstractSocket::SocketTimeoutError));
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("the upload did not end within %1 ms").arg(deadline),
             int(QAbstractSocket::SocketTimeoutError));
    });

    idle.start();
    // QTimer takes an int: a deadline past that many milliseconds (24 days) is no bound.
    overall.start(int(qMin<qint64>(deadline, std::numeric_limits<int>::max())));
    if (secure)
        static_cast<QSslSocket*>(socket.get())->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Nothing of the exchange may reach the loop's handlers once they are gone.
    socket->disconnect();
    socket->abort();
    return result;
}
