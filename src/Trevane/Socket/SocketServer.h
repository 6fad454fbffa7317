#pragma once

#include "TrevaneGlobal.h"

#include "Tool/RateLimitedLog.h"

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
    /// Clients at once; one more is closed as soon as it is accepted.
    static constexpr int DefaultMaxClients = 32;
    /// Bytes waiting to go to one client (echoes and pushed data it does not read); past them
    /// the client is closed, so a client that stops reading cannot grow our memory.
    static constexpr qint64 DefaultMaxBufferedBytes = qint64{4} * 1024 * 1024;
    /// How much of a received block the log shows: client data stays out of the log.
    static constexpr int LoggedBytes = 64;

    explicit SocketServer(QObject* parent = nullptr);
    ~SocketServer() override;

    /// Bounds for the clients accepted from now on (and the buffers of those present).
    void setLimits(int maxClients, qint64 maxBufferedBytes);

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
    /// Writes the bytes, or closes the client when they would pass the buffer bound.
    void writeBounded(QTcpSocket* socket, const QByteArray& data);
    void dropClient(QTcpSocket* socket, const QString& reason);

    QList<QTcpSocket*> clients;
    int maxClients = DefaultMaxClients;
    qint64 maxBufferedBytes = DefaultMaxBufferedBytes;
    RateLimitedLog refusals;
};

} // namespace Server
