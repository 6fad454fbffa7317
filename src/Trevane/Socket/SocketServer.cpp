#include "Socket/SocketServer.h"

#include "QsLog.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace Server {

SocketServer::SocketServer(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, &SocketServer::onNewConnection);
}

SocketServer::~SocketServer() = default;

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
    for (QTcpSocket* socket : qAsConst(clients)) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(data);
    }
}

QList<QTcpSocket*>& SocketServer::getClients() {
    return clients;
}

void SocketServer::onNewConnection() {
    QTcpSocket* socket = nextPendingConnection();
    if (!socket)
        return;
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
    QLOG_DEBUG() << "Received data from client:" << data;
    socket->write("Echo: " + data);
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
