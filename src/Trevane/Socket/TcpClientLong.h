#pragma once

#include "TrevaneGlobal.h"

#include "QsLogLevel.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

/// A long-lived TCP client that retries every 3 s until it is connected again, unless the user
/// closed it. It needs the event loop of the thread that made it.
class TREVANE_EXPORT TcpClientLong : public QObject {
    Q_OBJECT
public:
    explicit TcpClientLong(QObject* parent = nullptr);
    ~TcpClientLong() override;

    void set(const QString& host, quint16 port);
    void connectToHost(const QString& host, quint16 port);
    void connectToHost();
    /// Ends the connection for good: no reconnection follows, also while retrying.
    void close();
    /// Drops the connection as a lost one would, so the client reconnects.
    void testTerminate();
    bool isConnected() const;
    QTcpSocket* getSocket();
    /// Data sent while not connected is dropped, never queued.
    void sendData(const QByteArray& data);
    /// Each string as local 8-bit text, one write per string, nothing between them.
    void sendData(const QStringList& list);

signals:
    void receiveTcpData(QString msg);
    void statusMessage(QString msg, QsLogging::Level loglevel);

private slots:
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void reconnect();

private:
    QString addressText() const;

    QTcpSocket* socket;
    QString host;
    quint16 port = 0;
    QTimer retryTimer;
    bool closing = false;
};
