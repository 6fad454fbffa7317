/*
 * Implements the scripted loopback HTTP server. Each connection's bytes are kept in a per-socket
 * buffer. onData cuts one complete request after another out of that buffer, records it, and
 * answers with the next queued reply or, when none is queued, with the handler's reply. A reply is
 * written by `answer` in one of two ways. It can be a framed reply whose body parts go out at once
 * or, if held, one per sendNextPart call. It can instead be a `raw` byte script that a timer tied
 * to the socket feeds out. The socket property "rawPending" records an unfinished raw script, so
 * the disconnected handler can count it as abandoned.
 */
#include "support/RecordingHttpServer.h"

#include <QHostAddress>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace testhttp {

// The reason phrase is "OK" for 200 and "Error" for every other status, and the whole body is a
// single part.
ScriptedReply ScriptedReply::text(const QByteArray& body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Error";
    reply.parts = {body};
    return reply;
}

ScriptedReply ScriptedReply::json(const QByteArray& body, int status) {
    ScriptedReply reply = text(body, status);
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// Example: the target "/a?b=1" gives "/a", and a target without "?" is returned whole.
QByteArray RecordedRequest::path() const {
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::rawQuery() const {
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// Items are split on "&" and at the first "=". For example, "a=1&b&c=%20" gives ("a","1"), ("b",
// empty) and ("c"," "). A trailing "&" adds an item whose name and value are both empty.
QList<QPair<QString, QString>> RecordedRequest::queryItems() const {
    QList<QPair<QString, QString>> items;
    const QByteArray query = rawQuery();
    if (query.isEmpty())
        return items;
    for (const QByteArray& pair : query.split('&')) {
        const int equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        items.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

QStringList RecordedRequest::queryNames() const {
    QStringList names;
    for (const auto& item : queryItems())
        names << item.first;
    return names;
}

QString RecordedRequest::queryValue(const QString& name) const {
    for (const auto& item : queryItems()) {
        // An item that is present always yields a non-null string, even when it had no "=", so
        // callers can tell it apart from an absent item, which yields null.
        if (item.first == name)
            return item.second.isNull() ? QStringLiteral("") : item.second;
    }
    return QString();
}

// Port 0 lets the system pick a free port, which port() then reports.
RecordingHttpServer::RecordingHttpServer() {
    m_handler = [](const RecordedRequest&) { return ScriptedReply::text("ok"); };
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this]() { onConnection(); });
    m_server.listen(QHostAddress::LocalHost, 0);
}

RecordingHttpServer::~RecordingHttpServer() {
    m_server.close();
    for (QTcpSocket* socket : m_buffers.keys())
        socket->abort();
}

QString RecordingHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

// The current listener is closed first, so the port it held is free again even when the new listen
// fails.
bool RecordingHttpServer::listenOn(quint16 port) {
    m_server.close();
    return m_server.listen(QHostAddress::LocalHost, port);
}

int RecordingHttpServer::count(const QByteArray& path) const {
    int n = 0;
    for (const RecordedRequest& request : requests)
        n += request.path() == path ? 1 : 0;
    return n;
}

void RecordingHttpServer::setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler) {
    m_handler = std::move(handler);
}

void RecordingHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parenting the socket to the server ties its lifetime to the server's. The disconnected
        // handler below drops its buffer and deletes it later.
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        QObject::connect(socket, &QTcpSocket::readyRead, this,
                         [this, socket]() { onData(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            if (socket->property("rawPending").toBool())
                ++abandonedRawReplies;
            socket->setProperty("rawPending", false);
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Reads from a socket that is no longer tracked are ignored. The loop answers every complete
// request in the buffer, so several pipelined requests in one read each get a reply.
void RecordingHttpServer::onData(QTcpSocket* socket) {
    if (!m_buffers.contains(socket))
        return;
    const QByteArray bytes = socket->readAll();
    received += bytes;
    QByteArray buffer = m_buffers.value(socket) + bytes;
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        // Answering can end the connection, and the disconnected handler then removes the socket
        // from m_buffers. In that case the loop stops and writes no buffer back.
        if (headerEnd < 0 || !m_buffers.contains(socket)) {
            if (m_buffers.contains(socket))
                m_buffers[socket] = buffer;
            return;
        }
        // Lines are split on "\n" and trimmed, so the "\r" of each CRLF goes away. Header lines
        // without a name before ":" are skipped.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length reads as 0. Example: with the blank line found at 96 and a
        // length of 10, the request is complete only once 96+4+10 = 110 bytes are buffered.
        const int length = request.header("Content-Length").toInt();
        if (buffer.size() < headerEnd + 4 + length) {
            m_buffers[socket] = buffer;
            return;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_buffers[socket] = buffer;
        requests.append(request);
        answer(socket, m_queued.isEmpty() ? m_handler(request) : m_queued.takeFirst(),
               request.method != "HEAD");
    }
}

void RecordingHttpServer::answer(QTcpSocket* socket, const ScriptedReply& reply, bool withBody) {
    if (reply.silent)
        return;
    if (!reply.raw.isEmpty()) {
        writeRaw(socket, reply);
        return;
    }
    const bool chunked = reply.framing == ScriptedReply::Framing::Chunked;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    bool ownLength = false;
    for (const auto& header : reply.headers) {
        head += header.first + ": " + header.second + "\r\n";
        ownLength = ownLength || header.first.toLower() == "content-length";
    }
    // These have no body, and announce none.
    if (reply.status == 204 || reply.status == 304) {
        withBody = false;
    } else if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!ownLength) {
        int total = 0;
        for (const QByteArray& part : reply.parts)
            total += part.size();
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    }
    head += reply.keepOpen ? "\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    if (!withBody) {
        if (!reply.keepOpen)
            socket->disconnectFromHost();
        return;
    }

    // Only one held reply is tracked at a time, and a later one replaces it. A reply with a single
    // part is written and finished at once even when holdParts is set.
    if (reply.holdParts && reply.parts.size() > 1) {
        writePart(socket, reply.parts.first(), chunked);
        m_heldSocket = socket;
        m_held = reply;
        m_nextHeldPart = 1;
        return;
    }
    for (const QByteArray& part : reply.parts)
        writePart(socket, part, chunked);
    finish(socket, reply);
}

// Does nothing when no part is held, or when the held socket is gone, since the QPointer then
// reads null.
void RecordingHttpServer::sendNextPart() {
    if (!m_heldSocket || m_nextHeldPart >= m_held.parts.size())
        return;
    const bool chunked = m_held.framing == ScriptedReply::Framing::Chunked;
    writePart(m_heldSocket, m_held.parts.at(m_nextHeldPart++), chunked);
    if (m_nextHeldPart == m_held.parts.size())
        finish(m_heldSocket, m_held);
}

// A chunk is framed as its size in hexadecimal and CRLF, then the data and CRLF. For example, a
// 26-byte part goes out as "1a\r\n…\r\n".
void RecordingHttpServer::writePart(QTcpSocket* socket, const QByteArray& part, bool chunked) {
    if (chunked)
        socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
    else
        socket->write(part);
    socket->flush();
}

void RecordingHttpServer::finish(QTcpSocket* socket, const ScriptedReply& reply) {
    // A drop: the data written still arrives, then the connection ends without the body's end.
    if (reply.framing == ScriptedReply::Framing::Chunked && !reply.dropAfterParts)
        socket->write("0\r\n\r\n");
    if (!reply.keepOpen || reply.dropAfterParts)
        socket->disconnectFromHost();
}

// The script is shared through a shared_ptr so that it outlives this call and lives as long as the
// timer's callback. Because the timer is a child of the socket, it goes away together with the
// socket.
void RecordingHttpServer::writeRaw(QTcpSocket* socket, const ScriptedReply& reply) {
    struct Script {
        QList<QByteArray> pieces;
        int next = 0;
        qint64 repeatLeft = 0;
        bool drop = false;
    };
    auto script = std::make_shared<Script>();
    script->pieces = reply.raw;
    script->repeatLeft = reply.repeatBytes;
    script->drop = reply.dropAfterParts;
    socket->setProperty("rawPending", true);
    auto* timer = new QTimer(socket);
    timer->setInterval(reply.paceMs);
    const bool paced = reply.paceMs > 0;
    // With a pace set, each tick writes one piece. With paceMs 0 the timer fires on each loop turn
    // and keeps writing until 256 KiB are waiting. Example of repeating: a last piece of 10 bytes
    // with repeatBytes 25 is written three more times, since the count goes 25, 15, 5 and then
    // below zero.
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, script, paced]() {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // Unpaced, the socket is kept fed without holding much more than the system takes.
        do {
            if (script->next < script->pieces.size()) {
                socket->write(script->pieces.at(script->next++));
            } else if (script->repeatLeft > 0) {
                const QByteArray& last = script->pieces.last();
                socket->write(last);
                script->repeatLeft -= last.size();
            } else {
                timer->stop();
                // Clearing the flag before any drop means the disconnected handler does not count
                // a finished script as abandoned.
                socket->setProperty("rawPending", false);
                if (script->drop)
                    socket->disconnectFromHost();
                return;
            }
        } while (!paced && socket->bytesToWrite() < 256 * 1024);
    });
    timer->start();
}

} // namespace testhttp
