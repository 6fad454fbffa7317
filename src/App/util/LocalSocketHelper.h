#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

class QTimer;

/// Client of the office program's local socket: hands it the device's authorisation code,
/// reconnecting once a second while the program is not there.
class LocalSocketHelper : public QObject {
    Q_OBJECT
public:
    /// Connects at once; create it on the thread that runs its event loop.
    LocalSocketHelper();
    ~LocalSocketHelper() override;

    /// The socket "myserver" in the user's private runtime folder (`RuntimeFolder`); empty
    /// when there is none.
    static QString serverPath();

    /// Writes {"auth_code","client_type","client_version"} 1000 ms from now; while the socket is
    /// not connected the latest message waits and goes out once it is.
    void sendAuthCode(const QString& authCode);

public slots:
    void reconect_to_server();
    void rcv_data();
    void connect_success();
    void disconnect_from_server();
    void error_proc(QLocalSocket::LocalSocketError state);

private:
    void connectNow();
    /// Whether the connected peer runs as this user; another user's server gets nothing.
    bool peerIsOurs() const;
    void writeOrKeep(const QByteArray& bytes);

    QLocalSocket* m_socket = nullptr;
    QTimer* m_retryTimer = nullptr;
    QByteArray m_pending;
};
