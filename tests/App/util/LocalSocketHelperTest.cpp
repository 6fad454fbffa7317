/*
 * Tests LocalSocketHelper, the client that sends an auth code as a JSON object over a local
 * socket, against a QLocalServer started in the test. The fixture fixes the application version,
 * which goes into every message. It also captures Qt messages for the length of each test, so
 * connect-failure and retry lines can be counted. The tests cover where the socket path lives and
 * the modes of its folder, the delayed sending of each auth code, and reconnecting until a server
 * appears.
 */
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "util/LocalSocketHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Returns the number of captured Qt message lines that contain text.
int count(const QString& text) {
    return testsupport::LogCapture::QtMessages::matching(text).size();
}

/// The office program's end: collects what arrives on its first connection.
class OfficePeer {
public:
    bool listen() {
        // Removes a socket file left by an earlier server, which would otherwise make listen fail.
        QLocalServer::removeServer(LocalSocketHelper::serverPath());
        QObject::connect(&server, &QLocalServer::newConnection, [this]() {
            QLocalSocket* peer = server.nextPendingConnection();
            // Each accepted connection appends what it reads to received, so several messages end
            // up concatenated in arrival order.
            QObject::connect(peer, &QLocalSocket::readyRead,
                             [this, peer]() { received += peer->readAll(); });
        });
        return server.listen(LocalSocketHelper::serverPath());
    }
    QLocalServer server;
    QByteArray received;
};

// Builds one message exactly as the client is expected to write it, using the version set in
// SetUp.
QByteArray expected(const QString& code) {
    return QStringLiteral(R"({"auth_code":"%1","client_type":"windows","client_version":"%2"})")
        .arg(code, QCoreApplication::applicationVersion())
        .toUtf8();
}
} // namespace

/// The office-program client against a local server in the user's runtime folder.
class LocalSocketHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
        m_messages = std::make_unique<testsupport::LogCapture::QtMessages>();
    }
    void TearDown() override { m_messages.reset(); }

private:
    std::unique_ptr<testsupport::LogCapture::QtMessages> m_messages;
};

TEST_F(LocalSocketHelperTest, ServerLivesInThePrivateRuntimeFolder) {
    const QFileInfo folder(QFileInfo(LocalSocketHelper::serverPath()).path());
    EXPECT_EQ(QFileInfo(LocalSocketHelper::serverPath()).fileName(), "myserver");
    EXPECT_FALSE(folder.path().startsWith("/tmp/myserver"));
    // Neither group nor others may read or write the folder that holds the socket.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(LocalSocketHelperTest, WithoutARuntimeFolderTheSharedTempFolderIsNeverReModed) {
    // Changing a folder's owner to another user needs root, so without root the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a temp folder owned by another user";
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.filePath(QStringLiteral("tmp")));
    ASSERT_EQ(::mkdir(base.constData(), 0700), 0);
    // Together with the next line, this makes base a world-writable sticky folder owned by uid
    // 65534, not by the test user, like a shared temp folder.
    ASSERT_EQ(::chmod(base.constData(), 01777), 0);
    ASSERT_EQ(::chown(base.constData(), 65534, gid_t(-1)), 0);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    // With XDG_RUNTIME_DIR unset, the path must come from TMPDIR, which now points at that shared
    // folder.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", base);

    const QString path = LocalSocketHelper::serverPath();
    const QString folder = QFileInfo(path).path();
    {
        // The client connects and reconnects too; none of it touches the temp folder.
        LocalSocketHelper client;
        // Waits for at least one retry, so connecting and reconnecting happen while the
        // environment is still redirected.
        testsupport::waitUntil([]() { return count("连接重试中...") >= 1; }, 3000);
    }
    struct stat info {};
    ASSERT_EQ(::stat(base.constData(), &info), 0);
    // The environment is restored before the checks below.
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", tmp);
    EXPECT_EQ(info.st_mode & 07777, mode_t(01777));
    EXPECT_EQ(info.st_uid, uid_t(65534));
    // The socket must not sit directly in the shared folder. It must sit in a subfolder that the
    // test user owns with mode 0700, while the shared folder keeps its mode and owner.
    EXPECT_NE(path, QFile::decodeName(base) + QStringLiteral("/myserver"));
    EXPECT_NE(path, QStringLiteral("/tmp/myserver"));
    EXPECT_TRUE(folder.startsWith(QFile::decodeName(base) + QLatin1Char('/')));
    struct stat own {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &own), 0);
    EXPECT_EQ(own.st_uid, ::geteuid());
    EXPECT_EQ(own.st_mode & 07777, mode_t(0700));
}

TEST_F(LocalSocketHelperTest, TheMessageArrivesASecondLaterAndTwoCallsSendTwoObjects) {
    OfficePeer peer;
    ASSERT_TRUE(peer.listen());
    LocalSocketHelper client;
    QElapsedTimer clock;
    clock.start();
    // Cleared after construction, so only the send lines are counted.
    testsupport::LogCapture::instance().clear();
    client.sendAuthCode(QStringLiteral("0a1b2c3d4e5f"));
    // An empty code still sends a whole object, with an empty auth_code.
    client.sendAuthCode(QString());
    const QByteArray both = expected("0a1b2c3d4e5f") + expected(QString());
    ASSERT_TRUE(testsupport::waitUntil([&]() { return peer.received.size() >= both.size(); }));
    // Each message goes out about a second after the call; 900 ms leaves room for timer slack.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(peer.received, both);
    const testsupport::LogCapture& log = testsupport::LogCapture::instance();
    EXPECT_EQ(log.matching("sendAuthCode: ").size(), 2);
    EXPECT_TRUE(log.matching("0a1b2c3d4e5f").isEmpty()) << "the device auth code is masked";
}

TEST_F(LocalSocketHelperTest, RetriesWhileNoServerRunsAndSendsOnceItAppears) {
    QLocalServer::removeServer(LocalSocketHelper::serverPath());
    LocalSocketHelper client;
    EXPECT_EQ(count("连接服务器失败! 错误码:"), 1) << "the first failure is reported at once";
    // Two retry lines show the client keeps trying; 30 s bounds the wait.
    ASSERT_TRUE(testsupport::waitUntil([]() { return count("连接重试中...") >= 2; }, 30000));

    client.sendAuthCode(QStringLiteral("c0de"));
    // Past the send moment with nobody listening: the message waits.
    testsupport::waitUntil([]() { return false; }, 1200);
    OfficePeer peer;
    ASSERT_TRUE(peer.listen());
    ASSERT_TRUE(testsupport::waitUntil(
        [&]() { return peer.received.size() >= expected("c0de").size(); }, 30000));
    EXPECT_EQ(peer.received, expected("c0de"));
}
