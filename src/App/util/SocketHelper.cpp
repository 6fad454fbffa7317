/*
 * Keeps one process-wide pair of socket servers, data and message, made at the first start from
 * the configured ports. Each send emits its signal and then writes to the matching server,
 * directly on that server's thread or posted to it from any other. The servers' client changes are
 * re-emitted as this object's signal.
 */
#include "util/SocketHelper.h"

#include "config/Configurations.h"

#include "QsLog.h"
#include "Socket/SocketServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

SocketHelper* SocketHelper::instance() {
    static SocketHelper helper;
    return &helper;
}

SocketHelper::SocketHelper() = default;

SocketHelper::~SocketHelper() {
    // A server whose port was not positive was never made and is skipped.
    for (Server::SocketServer* server : {data, messages}) {
        if (!server)
            continue;
        server->stop();
        server->deleteLater();
    }
}

void SocketHelper::start() {
    if (started) {
        QLOG_WARN() << "Socket servers already started; a second start is ignored";
        return;
    }
    started = true;
    const AppConfig& config = Configurations::get()->appConfig;
    Server::SocketServer* newData = makeServer(config.socketDataPort);
    Server::SocketServer* newMessages = makeServer(config.socketMessagePort);
    // Both servers are built before the lock is taken, so the getters see either no servers or the
    // whole pair.
    QMutexLocker lock(&serversMutex);
    data = newData;
    messages = newMessages;
}

Server::SocketServer* SocketHelper::makeServer(int port) {
    // A port of zero or less leaves that channel without a server; sends to it still emit their
    // signal but write nothing.
    if (port <= 0)
        return nullptr;
    auto* server = new Server::SocketServer();
    server->startServer(static_cast<quint16>(port));
    connect(
        server, &Server::SocketServer::clientChange, this,
        [this](bool isAdd) { emit clientChange(isAdd); }, Qt::DirectConnection);
    return server;
}

Server::SocketServer* SocketHelper::dataServer() {
    QMutexLocker lock(&serversMutex);
    return data;
}

Server::SocketServer* SocketHelper::messageServer() {
    QMutexLocker lock(&serversMutex);
    return messages;
}

void SocketHelper::sendVoice(const QByteArray& bytes) {
    emit dataVoice(bytes);
    writeTo(dataServer(), bytes);
}

void SocketHelper::sendMessage(const QString& code, const QString& type, const QString& message) {
    sendMessage(SocketMessage{code, type, message});
}

void SocketHelper::sendMessage(const SocketMessage& message) {
    sendMessage(messageJson(message).toLocal8Bit());
}

void SocketHelper::sendMessage(const QByteArray& bytes) {
    emit dataMessage(bytes);
    writeTo(messageServer(), bytes);
}

QString SocketHelper::messageJson(const SocketMessage& message) {
    const QJsonObject object{
        {"code", message.code}, {"type", message.type}, {"message", message.message}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void SocketHelper::writeTo(Server::SocketServer* server, const QByteArray& bytes) {
    if (!server)
        return;
    if (QThread::currentThread() == server->thread()) {
        server->write(bytes);
        return;
    }
    // Sockets are written only on their own thread; posted calls keep the chunks in order, and
    // one still pending when the server goes is dropped with it.
    QMetaObject::invokeMethod(
        server, [server, bytes] { server->write(bytes); }, Qt::QueuedConnection);
}
