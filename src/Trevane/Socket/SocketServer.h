#pragma once

#include "TrevaneGlobal.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace Server {

/// A plain TCP server on 127.0.0.1 that pushes the same bytes to every client, echoes what a
/// client sends and reports clients as they come and go. Used on the thread that owns it.
class TREVANE_EXPORT SocketServer : public QTcpServer {
    Q_OBJECT
public:
    explicit SocketServer(QObject* parent = nullptr);
    ~SocketServer() override;

    /// Listens on the loopback address only: device audio and key data are not for the network.
    /// The outcome is logged; the caller sees it through `isListening`.
    void startServer(quint16 port);
    /// Drops every client at once; the listener stays open for new ones.
    void stop();
    /// Sends the bytes to each client that is still connected; others are skipped.
    void write(const QByteArray& data);
    QList<QTcpSocket*>& getClients();

signals:
    void clientChange(bool isAdd);

private slots:
    virtual void onNewConnection();
    virtual void onReadyRead();
    virtual void onClientDisconnected();

private:
    QList<QTcpSocket*> clients;
};

} // namespace Server
