/*
 * Keeps a local-socket client connected and sends it a JSON authorisation message. A socket error
 * closes the socket and starts a one-second timer whose tick tries again, so attempts repeat until
 * one succeeds. Outgoing bytes go through writeOrKeep, which writes them when the socket is
 * connected and the peer runs as this user. It parks them in m_pending while the socket is not
 * connected and drops them when the peer belongs to another user. connect_success hands parked
 * bytes back to writeOrKeep. m_pending holds one message, so a newer message replaces one not yet
 * sent.
 */
#include "util/LocalSocketHelper.h"

#include "QsLog.h"
#include "systems/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

LocalSocketHelper::LocalSocketHelper() {
    m_retryTimer = new QTimer(this);
    connect(m_retryTimer, &QTimer::timeout, this, &LocalSocketHelper::reconect_to_server);
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &LocalSocketHelper::error_proc);
    connect(m_socket, &QLocalSocket::connected, this, &LocalSocketHelper::connect_success);
    connect(m_socket, &QLocalSocket::disconnected, this,
            &LocalSocketHelper::disconnect_from_server);
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalSocketHelper::rcv_data);
    connectNow();
}

LocalSocketHelper::~LocalSocketHelper() = default;

QString LocalSocketHelper::serverPath() {
    // A fixed name in /tmp could be taken first by any local user; the folder is ours alone.
    const QString folder = RuntimeFolder::path();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("myserver"));
}

void LocalSocketHelper::connectNow() {
    m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
}

void LocalSocketHelper::sendAuthCode(const QString& authCode) {
    const QJsonObject message{{"auth_code", authCode},
                              {"client_type", "windows"},
                              {"client_version", QCoreApplication::applicationVersion()}};
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QJsonObject shown = message;
    shown.insert(QStringLiteral("auth_code"), QStringLiteral("***")); // the code stays out of logs
    QLOG_DEBUG() << "sendAuthCode: " << shown;
    // The helper is the timer's context, so the delayed send is dropped if the helper is destroyed
    // first.
    QTimer::singleShot(1000, this, [this, bytes]() {
        m_retryTimer->stop();
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            qDebug() << "连接重试中...";
            if (m_socket->state() == QLocalSocket::UnconnectedState) {
                connectNow();
            }
        }
        // When the socket is still connecting, the bytes wait in m_pending until connect_success
        // sends them.
        writeOrKeep(bytes);
    });
}

void LocalSocketHelper::writeOrKeep(const QByteArray& bytes) {
    if (m_socket->state() == QLocalSocket::ConnectedState) {
        // When the peer belongs to another user, or its user cannot be read, the bytes are dropped
        // and not kept for later.
        if (!peerIsOurs()) {
            return;
        }
        m_socket->write(bytes);
        m_socket->flush();
        return;
    }
    // Written as soon as the connection is up, instead of being lost.
    m_pending = bytes;
}

bool LocalSocketHelper::peerIsOurs() const {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // Without a native descriptor (a value below zero) no credentials can be read, and that counts
    // as not ours.
    const int descriptor = int(m_socket->socketDescriptor());
    // On Linux, SO_PEERCRED reports the process, user and group ids of the socket's peer.
    if (descriptor < 0 ||
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        QLOG_WARN() << "Office program socket: the peer's user cannot be read";
        return false;
    }
    if (credentials.uid != getuid()) {
        QLOG_WARN() << "Office program socket belongs to user" << credentials.uid
                    << "; nothing is sent";
        return false;
    }
    return true;
}

void LocalSocketHelper::reconect_to_server() {
    // The timer repeats, so each tick stops it; only a new error starts it again.
    m_retryTimer->stop();
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        qDebug() << "连接重试中...";
        // A socket that is still connecting is left alone, so an attempt already under way is not
        // restarted.
        if (m_socket->state() == QLocalSocket::UnconnectedState) {
            connectNow();
        }
    }
}

void LocalSocketHelper::rcv_data() {
    // Incoming data is read and only logged; nothing acts on it.
    qDebug() << "LocalSocketHelper rcv data:" << m_socket->readAll() << " +1";
}

void LocalSocketHelper::connect_success() {
    qDebug() << "连接服务端成功!";
    // m_pending is emptied before the write so that the message goes out once.
    if (!m_pending.isEmpty()) {
        const QByteArray bytes = m_pending;
        m_pending.clear();
        writeOrKeep(bytes);
    }
}

void LocalSocketHelper::disconnect_from_server() {
    qDebug() << "disconnect!";
}

void LocalSocketHelper::error_proc(QLocalSocket::LocalSocketError state) {
    qDebug() << "连接服务器失败! 错误码:" << int(state);
    // Closing returns the socket to the unconnected state, which the retry needs before it calls
    // connectNow again.
    m_socket->close();
    m_retryTimer->start(1000);
}
