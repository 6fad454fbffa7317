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
/// Waits for the exchange in a local event loop of the calling thread (user input excluded), so
/// it runs on worker threads only: on the GUI thread it sends nothing and fails. Calls on several
/// threads share nothing. The reply is read by the servers library's bounded reader.
class FilePut {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Result {
        /// The final status; 0 when no reply head was read (see `error`).
        int status = 0;
        /// Names in lower case.
        QMap<QByteArray, QByteArray> headers;
        /// The reply's body, at most `kMaxReplyBody` bytes of it.
        QByteArray body;
        /// Why no reply was read: the socket's error, or what was wrong with the reply.
        QString error;
        /// The socket's error number (QAbstractSocket::SocketError), -1 without one; a time-out
        /// (no progress, or the whole deadline) is SocketTimeoutError, a close before the reply
        /// ended RemoteHostClosedError.
        int socketError = -1;
        /// The peer's bytes are no HTTP reply, or one past the reader's limits.
        bool invalidReply = false;
        /// The peer closed after the final head, before the body's end: `status`, `headers` and
        /// `body` hold what arrived, `error` and `socketError` the close.
        bool cutShort = false;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    /// Sees each piece of the body as it is queued, in order (a check computed on the way).
    using PieceObserver = std::function<void(const char* data, qint64 size)>;

    static constexpr qint64 kMaxReplyBody = qint64(1024) * 1024;
    /// The least rate an upload is given time for, on top of the stall time: 16 KiB/s, so an
    /// hour's stereo recording (230 MB) still goes over a link of 128 kbit/s.
    static constexpr qint64 kLeastBytesPerSecond = 16 * 1024;

    /// How long an upload of `size` bytes may take in all.
    static qint64 deadlineMs(qint64 size, int idleTimeoutMs);

    FilePut() = delete;

    /// Puts `size` bytes of `body` (open for reading, at its start) to `url` with the given
    /// headers (Host, Content-Length and Connection are added). `idleTimeoutMs` bounds every
    /// wait without progress: connecting, each piece of the body, each piece of the reply; and
    /// the whole exchange ends at `deadlineMs`.
    static Result send(const QUrl& url, const Headers& headers, QIODevice& body, qint64 size,
                       int idleTimeoutMs, const PieceObserver& observe = {});
};
