#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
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

    static ScriptedReply text(const QByteArray& body, int status = 200);
};

/// A scripted HTTP/1.1 server on 127.0.0.1 that records every request it reads.
class RecordingHttpServer : public QObject {
public:
    RecordingHttpServer();
    ~RecordingHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path = QStringLiteral("/")) const;

    /// Answers every request; the default answers 200 with the body "ok".
    void setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler);
    /// Writes the next held part of the reply in progress; the last one ends the reply.
    void sendNextPart();

    QList<RecordedRequest> requests;

private:
    void onConnection();
    void onData(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedReply& reply);
    void writePart(QTcpSocket* socket, const QByteArray& part, bool chunked);
    void finish(QTcpSocket* socket, bool chunked);

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    std::function<ScriptedReply(const RecordedRequest&)> m_handler;
    QPointer<QTcpSocket> m_heldSocket;
    ScriptedReply m_held;
    int m_nextHeldPart = 0;
};

} // namespace testhttp
