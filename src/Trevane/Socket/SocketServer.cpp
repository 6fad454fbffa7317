#include "Socket/SocketServer.h"

#include "QsLog.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace Server {

SocketServer::SocketServer(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, &SocketServer::onNewConnection);
}

SocketServer::~SocketServer() = default;

void SocketServer::setLimits(int clientCap, qint64 bufferCap) {
    maxClients = qMax(1, clientCap);
    maxBufferedBytes = qMax<qint64>(1, bufferCap);
    for (QTcpSocket* socket : qAsConst(clients))
        socket->setReadBufferSize(maxBufferedBytes);
}

void SocketServer::startServer(quint16 port) {
    if (listen(QHostAddress::LocalHost, port))
        QLOG_DEBUG() << "Server started on port:" << port;
    else
        QLOG_DEBUG() << "Server could not start!";
}

void SocketServer::stop() {
    // A socket with nothing left to send disconnects inside the call, which edits the list.
    const QList<QTcpSocket*> snapshot = clients;
    for (QTcpSocket* socket : snapshot)
        socket->disconnectFromHost();
    clients.clear();
    QLOG_DEBUG() << "All clients have been disconnected.";
}

void SocketServer::write(const QByteArray& data) {
    // A client closed for its full buffer leaves the list during the walk.
    const QList<QTcpSocket*> snapshot = clients;
    for (QTcpSocket* socket : snapshot) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            writeBounded(socket, data);
    }
}

void SocketServer::writeBounded(QTcpSocket* socket, const QByteArray& data) {
    if (socket->bytesToWrite() + data.size() > maxBufferedBytes) {
        dropClient(socket,
                   QStringLiteral("more than %1 bytes wait to go to it").arg(maxBufferedBytes));
        return;
    }
    socket->write(data);
}

// Once per client: it leaves the list at once and its disconnection does the rest.
void SocketServer::dropClient(QTcpSocket* socket, const QString& reason) {
    if (socket->property("pelorinDropped").toBool())
        return;
    socket->setProperty("pelorinDropped", true);
    QLOG_WARN() << qPrintable(QStringLiteral("Closed the socket client %1: %2")
                                  .arg(socket->peerAddress().toString(), reason));
    socket->abort();
}

QList<QTcpSocket*>& SocketServer::getClients() {
    return clients;
}

void SocketServer::onNewConnection() {
    QTcpSocket* socket = nextPendingConnection();
    if (!socket)
        return;
    if (clients.size() >= maxClients) {
        refusals.warn(QStringLiteral("Refused a socket client from %1: %2 clients are connected")
                          .arg(socket->peerAddress().toString())
                          .arg(clients.size()));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Qt would otherwise read whatever a client sends into memory without end.
    socket->setReadBufferSize(maxBufferedBytes);
    clients.append(socket);
    QLOG_DEBUG() << "New client connected:" << socket->peerAddress().toString();
    connect(socket, &QTcpSocket::readyRead, this, &SocketServer::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &SocketServer::onClientDisconnected);
    emit clientChange(true);
}

void SocketServer::onReadyRead() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    const QByteArray data = socket->readAll();
    // The size and a bounded head only: a block can be anything a local program sends.
    QLOG_DEBUG() << "Received data from client:" << data.size() << "bytes"
                 << data.left(LoggedBytes);
    writeBounded(socket, "Echo: " + data);
}

void SocketServer::onClientDisconnected() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    clients.removeAll(socket);
    socket->deleteLater();
    QLOG_DEBUG() << "Client disconnected:" << socket->peerAddress().toString();
    emit clientChange(false);
}

} // namespace Server
