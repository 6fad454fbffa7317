#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace testhttp {

/// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    /// The target up to the query, exactly as sent (doubled slashes and escapes kept).
    QByteArray path() const;
    /// The query text as sent, without "?".
    QByteArray rawQuery() const;
    /// The query items in their order, names and values percent-decoded ("+" stays "+").
    QList<QPair<QString, QString>> queryItems() const;
    /// The names of the query items in order.
    QStringList queryNames() const;
    /// The first value of a query item; null when it is absent.
    QString queryValue(const QString& name) const;
};

/// What the server answers to one request.
struct ScriptedReply {
    enum class Framing { ContentLength, Chunked };

    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The body in the pieces it is written in; with holdParts only the first goes out at once
    /// and each further one on sendNextPart().
    QList<QByteArray> parts;
    Framing framing = Framing::ContentLength;
    bool holdParts = false;
    /// Reads the request and never answers.
    bool silent = false;
    /// Closes the connection after the parts instead of ending the body (a drop mid-body).
    bool dropAfterParts = false;
    /// Neither says nor does a close after the reply: a server that keeps the connection.
    bool keepOpen = false;

    /// Bytes written as they are instead of a reply made of the fields above (replies no sound
    /// server sends), one piece every `paceMs` (0: all at once). The connection stays open
    /// after them unless `dropAfterParts` is set.
    QList<QByteArray> raw;
    int paceMs = 0;
    /// With `raw`: the last piece again and again after the others, up to this many bytes.
    qint64 repeatBytes = 0;

    static ScriptedReply text(const QByteArray& body, int status = 200);
    /// The same with "Content-Type: application/json".
    static ScriptedReply json(const QByteArray& body, int status = 200);
};

/// A scripted HTTP/1.1 server on 127.0.0.1 that records every request it reads. A
/// "Content-Length" among a reply's headers is sent instead of the parts' length; a 204 or 304
/// reply, which has no body, and a HEAD request get the headers only.
class RecordingHttpServer : public QObject {
public:
    RecordingHttpServer();
    ~RecordingHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path = QStringLiteral("/")) const;
    /// Listens on `port` in place of the port it chose, for a client with a fixed address;
    /// false while something else holds that port (it then listens nowhere until a call passes).
    bool listenOn(quint16 port);

    /// Answers every request; the default answers 200 with the body "ok".
    void setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler);
    /// Replies used one per request, in order, before the handler answers again.
    void queueReply(const ScriptedReply& reply) { m_queued.append(reply); }
    /// Writes the next held part of the reply in progress; the last one ends the reply.
    void sendNextPart();

    QList<RecordedRequest> requests;
    /// How many of the requests went to `path` (the target up to the query).
    int count(const QByteArray& path) const;
    /// Every byte the clients sent, in the order it was read: the requests as raw bytes,
    /// including any that never came whole.
    QByteArray received;
    /// Connections the client closed while a `raw` reply still had bytes to send.
    int abandonedRawReplies = 0;

private:
    void onConnection();
    void onData(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedReply& reply, bool withBody);
    void writePart(QTcpSocket* socket, const QByteArray& part, bool chunked);
    void finish(QTcpSocket* socket, const ScriptedReply& reply);
    void writeRaw(QTcpSocket* socket, const ScriptedReply& reply);

    QTcpServer m_server;
    QList<ScriptedReply> m_queued;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    std::function<ScriptedReply(const RecordedRequest&)> m_handler;
    QPointer<QTcpSocket> m_heldSocket;
    ScriptedReply m_held;
    int m_nextHeldPart = 0;
};

} // namespace testhttp
