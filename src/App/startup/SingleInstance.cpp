/*
 * Keeps one running instance per user. A later start probes the running one's local socket with
 * "echo" or "activate" and stops when that word comes back. Otherwise it takes a lock file that it
 * holds until this object is destroyed, then opens its own server to answer the starts after it.
 * The order is probeRunningInstance, acquireInstanceLock, listen, then acceptActivation, which
 * only has a server to serve after listen. With no runtime folder, probe and listen give false and
 * the lock gives true, so the start runs unguarded.
 */
#include "startup/SingleInstance.h"

#include "QsLog.h"
#include "qui/Toast.h"
#include "systems/RuntimeFolder.h"
#include "util/LogStat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>

namespace {

// Signal 0 sends nothing and only tests the pid; EPERM means the process exists under another
// user, so it counts as alive; pid 0 or below is refused because kill would then address process
// groups.
bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : m_name(name), m_folder(folder) {
    // A shared name in the temp folder would let another user answer for us or block us.
    if (m_folder.isEmpty())
        m_folder = RuntimeFolder::path();
    if (m_folder.isEmpty())
        QLOG_ERROR() << "No private runtime folder: this start neither finds nor locks out"
                     << "another instance";
}

SingleInstance::~SingleInstance() {
    // The server is a child of this object, so it is only closed here and deleted with it.
    if (m_server)
        m_server->close();
    releaseInstanceLock();
}

QString SingleInstance::socketPath() const {
    return m_folder + QLatin1Char('/') + m_name;
}

QString SingleInstance::lockPath() const {
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

bool SingleInstance::waitForRestartedProcess(const QStringList& arguments, int timeoutMs) {
    const int at = arguments.indexOf(QStringLiteral("--after-pid"));
    // "--after-pid" given as the last argument has no value, so there is nothing to wait for.
    if (at < 0 || at + 1 >= arguments.size())
        return true;
    bool ok = false;
    const qint64 pid = arguments.at(at + 1).toLongLong(&ok);
    if (!ok || pid <= 0) {
        QLOG_WARN() << "ignoring a bad --after-pid value:" << arguments.at(at + 1);
        return true;
    }
    QLOG_INFO() << "waiting for the previous process to end:" << pid;
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 50 ms: with the default 10000 ms, about 200 checks are made before giving up
    // with false.
    while (processAlive(pid)) {
        if (deadline.hasExpired()) {
            QLOG_WARN() << "previous process still runs after" << timeoutMs << "ms:" << pid;
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

bool SingleInstance::probeRunningInstance(bool hidden) {
    if (m_folder.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::ReadWrite);
    // No server answering within 500 ms means no instance runs here, so the start goes on.
    if (!socket.waitForConnected(ProbeWaitMs))
        return false;
    QByteArray word;
    if (hidden) {
        word = QByteArrayLiteral("echo");
    } else {
        QLOG_INFO() << "Failed to start new app: one app already existed, activate it";
        word = QByteArrayLiteral("activate");
    }
    socket.write(word);
    socket.flush();
    bool alive = false;
    // A missing or different reply counts as no instance; the lock step then stops the start if a
    // live process still holds the lock.
    if (socket.waitForReadyRead(ProbeWaitMs)) {
        const QString reply = QString::fromUtf8(socket.readAll());
        QLOG_DEBUG() << "receive Local Server Message: " + reply;
        alive = reply.compare(QString::fromLatin1(word), Qt::CaseInsensitive) == 0;
    } else {
        QLOG_DEBUG() << "Failed to receive response from server:" << socket.errorString();
    }
    socket.disconnectFromServer();
    return alive;
}

bool SingleInstance::acquireInstanceLock() {
    if (m_folder.isEmpty())
        return true;
    QDir().mkpath(m_folder);
    // Checked before the QLockFile exists, because tryLock creates the file; this tells a
    // taken-over leftover from a fresh lock.
    const bool leftBehind = QFileInfo::exists(lockPath());
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Age alone never makes a lock stale: only a dead owner does.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (leftBehind)
            QLOG_DEBUG() << "Pelorin is not alive.";
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    // Reads only the holder's pid for the log; it stays 0 when the file cannot be read.
    m_lock->getLockInfo(&pid, &host, &application);
    QLOG_WARN() << "instance lock held by process" << pid << "that did not answer; it is left"
                << "running";
    QLOG_ERROR_STAT("无法创建共享内存!");
    // Dropping the object without locking leaves the other process's file alone and gives release
    // and the destructor nothing to unlock.
    m_lock.reset();
    return false;
}

void SingleInstance::releaseInstanceLock() {
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool SingleInstance::listen() {
    if (m_folder.isEmpty())
        return false;
    if (!m_server) {
        // UserAccessOption limits the socket file to this user.
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    }
    // Deletes a socket file left by an ended instance, which would otherwise make listen fail.
    QLocalServer::removeServer(socketPath());
    if (m_server->listen(socketPath()))
        return true;
    QLOG_WARN() << "local server cannot listen, retrying once:" << m_server->errorString();
    QLocalServer::removeServer(socketPath());
    if (m_server->listen(socketPath()))
        return true;
    QLOG_ERROR() << "local server cannot listen; later starts will not find this instance:"
                 << socketPath() << m_server->errorString();
    // This instance keeps running, but probes from later starts fail and they go on to the lock.
    return false;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::acceptActivation(std::function<QWidget*()> mainWindow) {
    m_mainWindow = std::move(mainWindow);
    if (!m_server)
        return;
    // UniqueConnection keeps repeated calls from adding handlers. The direct call afterwards
    // serves clients that connected after listen, whose newConnection had no receiver yet.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection,
            Qt::UniqueConnection);
    onNewConnection();
}

void SingleInstance::onNewConnection() {
    // nextPendingConnection gives null once the queue is empty, which ends the loop.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(
            socket, &QLocalSocket::readyRead, this,
            [this, socket] {
                // The window is looked up when a message arrives, so a window made after
                // acceptance is still found.
                onLocalServerMessage(socket, m_mainWindow ? m_mainWindow() : nullptr);
            },
            Qt::DirectConnection);
        // This also deletes the socket of a client that leaves without sending anything.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SingleInstance::onLocalServerMessage(QLocalSocket* socket, QWidget* mainWindow) {
    const QByteArray bytes = socket->readAll();
    const QString text = QString::fromUtf8(bytes);
    QLOG_DEBUG() << "Local Server Get Message: " + text;
    // The whole message must equal the word. Any other text gets no reply, so that prober times
    // out and treats this instance as absent.
    if (text.compare(QLatin1String("echo"), Qt::CaseInsensitive) == 0) {
        socket->write(bytes);
        socket->flush();
    } else if (text.compare(QLatin1String("activate"), Qt::CaseInsensitive) == 0) {
        QLOG_DEBUG() << "Invoke Window: " + text;
        // A visible activation ends the toast suppression that a hidden start set.
        Toast::instance()->setSuppressed(false);
        if (mainWindow) {
            if (mainWindow->isMinimized())
                mainWindow->showNormal();
            else
                mainWindow->show();
        }
        socket->write(bytes);
        socket->flush();
    }
    // One connection carries one message.
    QObject::disconnect(socket, SIGNAL(readyRead()), nullptr, nullptr);
    socket->deleteLater();
}
