#include "logic/common/FilePut.h"

#include <QEventLoop>
#include <QIODevice>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// A piece of the body as it is read and queued; at most kQueued bytes wait in the socket. A
// piece this size is still in the core's cache when the check and the system copy it.
constexpr qint64 kPiece = qint64(128) * 1024;
constexpr qint64 kQueued = qint64(1024) * 1024;
// A reply head beyond this is not a storage service's.
constexpr int kMaxHead = 64 * 1024;

enum class Parse { Incomplete, Done, Bad };

/// Reads the reply held so far. `ended`: the peer closed, nothing more comes.
Parse parseReply(const QByteArray& data, bool ended, FilePut::Result& result) {
    int at = 0;
    // Interim replies (100 Continue and its kind) come before the final one.
    for (;;) {
        const int headEnd = data.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            if (ended || data.size() - at > kMaxHead) {
                result.error = data.size() == at
                                   ? QStringLiteral("the connection closed without a reply")
                                   : QStringLiteral("the reply's head is cut short or too long");
                return Parse::Bad;
            }
            return Parse::Incomplete;
        }
        const QList<QByteArray> lines = data.mid(at, headEnd - at).split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            result.error = QStringLiteral("not an HTTP reply: %1")
                               .arg(QString::fromLatin1(statusLine.left(80)));
            return Parse::Bad;
        }
        at = headEnd + 4;
        if (status < 200)
            continue;
        result.status = status;
        result.headers.clear();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines.at(i);
            const int colon = line.indexOf(':');
            if (colon > 0)
                result.headers.insert(line.left(colon).trimmed().toLower(),
                                      line.mid(colon + 1).trimmed());
        }
        break;
    }
    // These never carry a body, whatever their headers say.
    if (result.status == 204 || result.status == 304) {
        result.body.clear();
        return Parse::Done;
    }

    // What is kept of the body; a body cut short keeps what arrived, for the status alone says
    // whether the object was stored.
    const qint64 keep = FilePut::kMaxReplyBody;
    result.body.clear();
    if (result.header("Transfer-Encoding").toLower().contains("chunked")) {
        for (;;) {
            const int lineEnd = data.indexOf("\r\n", at);
            if (lineEnd < 0)
                return ended ? Parse::Done : Parse::Incomplete;
            bool ok = false;
            const qint64 chunk =
                data.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || chunk < 0)
                return Parse::Done;
            // The connection closes after the reply: trailers need not be read.
            if (chunk == 0)
                return Parse::Done;
            const qint64 start = lineEnd + 2;
            const qint64 available = qMin<qint64>(chunk, data.size() - start);
            if (result.body.size() < keep)
                result.body +=
                    data.mid(int(start), int(qMin(available, keep - result.body.size())));
            if (result.body.size() >= keep)
                return Parse::Done;
            if (available < chunk)
                return ended ? Parse::Done : Parse::Incomplete;
            at = int(start + chunk + 2);
        }
    }
    const QByteArray length = result.header("Content-Length");
    bool known = false;
    const qint64 expected = length.toLongLong(&known);
    const qint64 available = data.size() - at;
    result.body = data.mid(at, int(qMin(available, keep)));
    if (known && expected >= 0)
        return available >= expected || ended || available >= keep ? Parse::Done
                                                                   : Parse::Incomplete;
    return ended || available >= keep ? Parse::Done : Parse::Incomplete;
}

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

    QByteArray received;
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
    const auto read = [&](bool ended) {
        if (finished)
            return;
        received += socket->readAll();
        // Unbuffered, a read that meets the peer's close ends the socket without a signal.
        ended = ended || socket->state() == QAbstractSocket::UnconnectedState;
        switch (parseReply(received, ended, result)) {
        case Parse::Done:
            finish();
            break;
        case Parse::Bad:
            fail(result.error, -1);
            break;
        case Parse::Incomplete:
            break;
        }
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

    idle.start();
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
