#pragma once

#include "TrevaneGlobal.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace Server {

/// Reads one HTTP/1.1 reply as it arrives on a client's socket, in the pieces it arrives in:
/// interim replies (100 Continue and its kind) are read past, the final one is kept. What one
/// peer can make it hold is bounded: the heads of the whole run of replies together, any line
/// still waiting for its end, the number of interim replies and the body; a body declared
/// longer than its limit is refused at its head, however the bytes are cut.
class TREVANE_EXPORT HttpReplyReader {
public:
    struct Limits {
        /// Every head of the run, interim and final, together; and each line after the final
        /// head (a chunk's size line with its extensions, the trailer section), however the
        /// bytes of either are cut.
        int maxHeadBytes = 64 * 1024;
        int maxInterimReplies = 16;
        qint64 maxBodyBytes = qint64(1024) * 1024;
    };

    enum class State {
        /// More bytes are needed.
        Reading,
        /// The final reply is whole.
        Done,
        /// The bytes are no reply, or one beyond the limits (`error` says what).
        Invalid,
        /// The peer closed before the final reply ended; what arrived of its head and body is
        /// kept when its head was whole.
        CutShort,
    };

    explicit HttpReplyReader(Limits limits);
    HttpReplyReader();
    ~HttpReplyReader();
    HttpReplyReader(const HttpReplyReader&) = delete;
    HttpReplyReader& operator=(const HttpReplyReader&) = delete;

    /// Takes the next bytes of the connection; bytes after the final reply are ignored.
    State feed(const char* data, qint64 size);
    State feed(const QByteArray& data) { return feed(data.constData(), data.size()); }
    /// The peer closed: a reply whose body runs to the close ends here, any other is cut short
    /// (a close after interim replies only too).
    State end();

    State state() const;
    /// The final reply's status, once its head is read (0 before); the fields and the body
    /// are those of a reply that is whole or cut short.
    int status() const;
    /// The final reply's fields, names in lower case; a repeated field's values joined by ", ".
    QMap<QByteArray, QByteArray> headers() const;
    QByteArray body() const;
    /// Why the reply is not read, in English.
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Server
