#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QIODevice;

/// One HTTP/1.1 PUT whose body is read from a device, sent on a socket of the calling thread.
///
/// The body goes out in large pieces as the connection takes them, with at most a few of them
/// queued: neither memory nor any hand-over between threads grows with the size. (Qt's network
/// manager hands an upload body to its connection thread 16 KiB per round trip, a fraction of
/// what a local or fast link carries.) A plain connection writes unbuffered: a piece goes
/// straight to the system while it takes it and only the rest waits in the socket. "https"
/// addresses are verified as Qt verifies them; the socket takes the application's proxy.
///
/// Waits for the exchange in a local event loop of the calling thread (user input excluded), as
/// Qt's network replies are waited for here; calls on several threads share nothing.
class FilePut {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Result {
        /// The final status; 0 when no reply was read (see `error`).
        int status = 0;
        /// Names in lower case.
        QMap<QByteArray, QByteArray> headers;
        /// The reply's body, at most `kMaxReplyBody` bytes of it.
        QByteArray body;
        /// Why no reply was read: the socket's error, or what was wrong with the reply.
        QString error;
        /// The socket's error number (QAbstractSocket::SocketError), -1 without one.
        int socketError = -1;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    /// Sees each piece of the body as it is queued, in order (a check computed on the way).
    using PieceObserver = std::function<void(const char* data, qint64 size)>;

    static constexpr qint64 kMaxReplyBody = qint64(1024) * 1024;

    FilePut() = delete;

    /// Puts `size` bytes of `body` (open for reading, at its start) to `url` with the given
    /// headers (Host, Content-Length and Connection are added). `idleTimeoutMs` bounds every
    /// wait without progress: connecting, each piece of the body, each piece of the reply.
    static Result send(const QUrl& url, const Headers& headers, QIODevice& body, qint64 size,
                       int idleTimeoutMs, const PieceObserver& observe = {});
};
