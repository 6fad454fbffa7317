/*
 * Checks that a child process started while every server listens inherits none of their sockets.
 * The servers are the REST, WebSocket, plain-socket and single-instance local servers, and each
 * also holds an accepted connection. Sockets are compared by the inode names read from
 * /proc/<pid>/fd. The test first collects the sockets this process gained by starting the servers,
 * then intersects them with those a spawned sleep process holds.
 */
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

#include "Restful/RestServer.h"
#include "Socket/SocketServer.h"
#include "WebSocket/WebSocketServer.h"
#include "startup/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

/// The socket inodes among a process's open descriptors.
QSet<QString> socketsOf(const QString& pid) {
    // Each fd entry is a symlink whose target reads "socket:[inode]" for a socket. That name
    // identifies the same socket in any process, so sets from two pids can be intersected.
    QSet<QString> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& name :
         fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
        // readlink writes no terminating NUL. The zeroed buffer and the size minus one keep the
        // target a valid C string.
        char target[128] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            QByteArray(target).startsWith("socket:"))
            sockets.insert(QString::fromLatin1(target));
    }
    return sockets;
}

/// A raw connection to 127.0.0.1, so the servers hold an accepted socket each as well.
int connectTo(int port) {
    // SOCK_CLOEXEC keeps the test's own client ends out of the child. Only a server-side socket
    // can then show up in the intersection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the descriptor and returns -1. The cleanup loop at the end skips
    // that value.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Listener : public Server::WebSocketServer {
public:
    // Stops the server before the base destructor runs, at the end of the test's scope.
    ~Listener() override { stop(); }
};

} // namespace

// nginx and a restarted program are started while every server listens: none of them may
// inherit a listening or an accepted socket, or a crash of ours leaves the port taken.
TEST(InheritedSocketsTest, AChildProcessHoldsNoneOfTheServersSockets) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    // Sockets this process already had are subtracted later, so only those opened from here on
    // count as the servers' own.
    const QSet<QString> before = socketsOf(self);

    const int restPort = testsupport::freeLoopbackPort();
    ASSERT_TRUE(Server::RestServer::Start(restPort, 2));
    ASSERT_TRUE(testsupport::waitUntil([] { return Server::RestServer::IsStarted(); }));
    const int webSocketPort = testsupport::freeLoopbackPort();
    Listener webSocket;
    ASSERT_TRUE(webSocket.start(QStringLiteral("/ws"), webSocketPort, false, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return webSocket.isUp(); }));
    Server::SocketServer socketServer;
    socketServer.startServer(0);
    ASSERT_TRUE(socketServer.isListening());
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SingleInstance instance(QStringLiteral("Tavrel"), runtime.path());
    ASSERT_TRUE(instance.listen());

    std::vector<int> clients;
    for (int port : {restPort, webSocketPort, int(socketServer.serverPort())})
        clients.push_back(connectTo(port));
    QLocalSocket local;
    local.connectToServer(instance.socketPath());
    ASSERT_TRUE(local.waitForConnected(testsupport::kDefaultWaitMs));
    // Let each server take its connection.
    testsupport::waitUntil([&] { return socketServer.getClients().size() == 1; });
    // A condition that never holds turns this call into a plain 200 ms wait for the remaining
    // servers to accept.
    testsupport::waitUntil([] { return false; }, 200);

    QSet<QString> ours = socketsOf(self) - before;
    // Four listeners, their accepted sockets and the test's client ends make this set larger than
    // eight. Fewer means a server did not start or did not accept.
    ASSERT_GE(ours.size(), 8) << "four listeners and their accepted connections";

    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Intersecting with ours ignores any socket the child opens for itself.
    const QSet<QString> inherited = socketsOf(QString::number(child.processId())) & ours;
    child.kill();
    child.waitForFinished(5000);
    EXPECT_TRUE(inherited.isEmpty()) << inherited.size() << " sockets inherited";

    for (int fd : clients)
        if (fd >= 0)
            ::close(fd);
    Server::RestServer::Stop();
}
