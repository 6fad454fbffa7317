#pragma once

#include "util/SocketMessage.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

namespace Server {
class SocketServer;
}

/// The program's outlet for live device data: mirrors every send as a signal and, once started,
/// pushes it to the local TCP clients of the data and message servers.
class SocketHelper : public QObject {
    Q_OBJECT
public:
    static SocketHelper* instance();

    /// The program uses `instance`; a test builds its own helper with the settings it needs.
    SocketHelper();
    /// Stops and hands to deletion the data server, then the message server.
    ~SocketHelper() override;

    /// Makes a server for each port above 0 on the calling thread, which then owns them.
    /// Only the first call acts.
    void start();
    Server::SocketServer* dataServer();
    Server::SocketServer* messageServer();

    /// Any thread: the signal is emitted there, the write is carried to the servers' thread.
    void sendVoice(const QByteArray& data);
    void sendMessage(const QString& code, const QString& type, const QString& message);
    void sendMessage(const SocketMessage& message);
    void sendMessage(const QByteArray& data);

    static QString messageJson(const SocketMessage& message);

signals:
    void clientChange(bool isAdd);
    void dataMessage(QByteArray data);
    void dataVoice(QByteArray data);

private:
    Server::SocketServer* makeServer(int port);
    void writeTo(Server::SocketServer* server, const QByteArray& data);

    // Senders on other threads read the pointers while the GUI thread sets them.
    QMutex serversMutex;
    Server::SocketServer* data = nullptr;
    Server::SocketServer* messages = nullptr;
    bool started = false;
};
