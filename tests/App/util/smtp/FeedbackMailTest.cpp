/*
 * Sends feedback mail through SmtpHelper to a local Python SMTP peer and checks what arrives, what
 * the callback reports and what is logged. The suite creates a one-day self-signed certificate
 * with openssl and starts the peer from SMTP_PEER_SCRIPT. The peer reports its port through a file
 * and writes each accepted mail to mail-N.json in the temporary directory. Every test points the
 * app config at the peer with the right code and adds the certificate to the default TLS trust.
 * Some tests then change the account or the trust to force failures.
 */
#include "RunEnvFixture.h"

#include "smtp/EmailAddress.h"
#include "support/LogCapture.h"
#include "util/SmtpHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

using runenvtest::FakeDevice;
using testsupport::LogCapture;

namespace {

// Both values are handed to the peer. The log checks also require that neither ever appears in the
// log.
const QString sender = QStringLiteral("feedback@maker.example");
const QString code = QStringLiteral("ABCDEFGHIJKLMNOP");

/// The aiosmtpd peer on 127.0.0.1 with a certificate made for this run, trusted by the
/// default TLS configuration for as long as the suite runs.
class FeedbackMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QString cert = dir->filePath(QStringLiteral("cert.pem"));
        const QString key = dir->filePath(QStringLiteral("key.pem"));
        const int made = QProcess::execute(
            QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                        key, "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                                        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        // An ASSERT in the static setup returns early and leaves port at 0. SetUp's ASSERT_GT then
        // fails every test, instead of letting tests run with no peer.
        ASSERT_EQ(made, 0);
        QFile certFile(cert);
        ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
        certificate = new QSslCertificate(certFile.readAll());
        // Keeps a copy of the default configuration from before any change, so trust() can always
        // rebuild from the original CA list.
        systemConfiguration = new QSslConfiguration(QSslConfiguration::defaultConfiguration());

        peer = new QProcess;
        const QString portFile = dir->filePath(QStringLiteral("port"));
        peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer->start(QStringLiteral("/usr/bin/python3"),
                    {qEnvironmentVariable("SMTP_PEER_SCRIPT"), cert, key, portFile, dir->path(),
                     sender, code});
        ASSERT_TRUE(peer->waitForStarted(5000));
        // The peer writes portFile once it is listening, so the file's existence is the readiness
        // signal. The wait is bounded at 15 seconds.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(portFile); }, 15000))
            << "the SMTP peer did not start";
        QFile file(portFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        port = file.readAll().trimmed().toInt();
    }
    static void TearDownTestSuite() {
        if (peer) {
            // Closes the peer's input first and waits for it to finish. It is killed only if it is
            // still running after 5 seconds.
            peer->closeWriteChannel();
            if (!peer->waitForFinished(5000))
                peer->kill();
            peer->waitForFinished(2000);
        }
        delete peer;
        delete certificate;
        delete systemConfiguration;
        delete dir;
    }

    void SetUp() override {
        ASSERT_GT(port, 0);
        // Trust is restored in both SetUp and TearDown, because one test turns it off.
        trust(true);
        runenvtest::resetRunEnv();
        useAccount(port, code);
        LogCapture::instance().clear();
    }
    void TearDown() override {
        trust(true);
        runenvtest::resetRunEnv();
    }

    static void trust(bool on) {
        // Rebuilds from the saved configuration each time, so repeated calls never stack copies of
        // the certificate. Passing false leaves the default trust without it.
        QSslConfiguration config = *systemConfiguration;
        if (on)
            config.setCaCertificates(config.caCertificates() << *certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    static void useAccount(int toPort, const QString& authCode) {
        AppConfig& config = Configurations::get()->appConfig;
        // The server is stored as "host:port", and SmtpHelper::account splits it back into host
        // and port.
        config.setValue(QStringLiteral("/Setting/FeedbackSmtpServer"),
                        QStringLiteral("127.0.0.1:%1").arg(toPort));
        config.setValue(QStringLiteral("/Setting/FeedbackSender"), sender);
        config.setValue(QStringLiteral("/Setting/FeedbackAuthCode"), authCode);
    }

    // The defaults, 0 calls and code -1, show that the callback never ran.
    struct Outcome {
        int calls = 0;
        int code = -1;
        QString text;
    };
    static Outcome send(const QStringList& attachments = {}) {
        Outcome out;
        // The subject has non-ASCII text and the body has a line holding only a dot. These test
        // header encoding and dot handling; the body must still arrive byte for byte.
        SmtpHelper::sendFeedbackMail(QStringLiteral("Feedback: 反馈"),
                                     QStringLiteral("line one\r\n.\r\nlast"), attachments,
                                     [&](int c, const QString& t) {
                                         ++out.calls;
                                         out.code = c;
                                         out.text = t;
                                     });
        return out;
    }
    /// The newest mail the peer accepted.
    static QJsonObject lastMail() {
        // Searching down from 50 makes the first file found the newest one. This holds while the
        // files are numbered consecutively and stay at or below 50.
        for (int n = 50; n > 0; --n) {
            QFile file(dir->filePath(QStringLiteral("mail-%1.json").arg(n)));
            if (file.open(QIODevice::ReadOnly))
                return QJsonDocument::fromJson(file.readAll()).object();
        }
        return {};
    }
    static int mailCount() {
        int n = 0;
        // Counts consecutive files from mail-1 and stops at the first gap.
        while (QFile::exists(dir->filePath(QStringLiteral("mail-%1.json").arg(n + 1))))
            ++n;
        return n;
    }
    static void expectNoSecretLogged() {
        const QStringList lines = LogCapture::instance().lines();
        EXPECT_TRUE(lines.filter(code).isEmpty());
        // The base64 form of the code is checked too, so an encoded copy in the log is also
        // caught.
        EXPECT_TRUE(lines.filter(QString::fromLatin1(code.toUtf8().toBase64())).isEmpty());
        EXPECT_TRUE(lines.filter(sender).isEmpty()) << lines.join('\n').toStdString();
    }

    static QTemporaryDir* dir;
    static QSslCertificate* certificate;
    static QSslConfiguration* systemConfiguration;
    static QProcess* peer;
    static int port;
};

// The static members are defined out of class. They stay null or zero until SetUpTestSuite runs.
QTemporaryDir* FeedbackMailTest::dir = nullptr;
QSslCertificate* FeedbackMailTest::certificate = nullptr;
QSslConfiguration* FeedbackMailTest::systemConfiguration = nullptr;
QProcess* FeedbackMailTest::peer = nullptr;
int FeedbackMailTest::port = 0;

TEST(FeedbackAccountTest, ServerPortAndBuiltInCode) {
    AppConfig& config = Configurations::get()->appConfig;
    // Without a port the account uses 465. A non-numeric suffix is not split off: the whole string
    // becomes the host, with 465.
    const struct {
        const char* server;
        const char* host;
        int port;
    } cases[] = {{"smtp.example", "smtp.example", 465},
                 {"smtp.example:587", "smtp.example", 587},
                 {"smtp.example:x", "smtp.example:x", 465}};
    for (const auto& c : cases) {
        config.setValue(QStringLiteral("/Setting/FeedbackSmtpServer"),
                        QString::fromLatin1(c.server));
        const SmtpHelper::Account account = SmtpHelper::account();
        EXPECT_EQ(account.host, QString::fromLatin1(c.host)) << c.server;
        EXPECT_EQ(account.port, c.port) << c.server;
    }
    // An empty stored auth code makes account() fall back to its built-in one.
    config.setValue(QStringLiteral("/Setting/FeedbackAuthCode"), QString());
    EXPECT_EQ(SmtpHelper::account().authCode, QStringLiteral("TUVRLPAHWODXYFJQ"));
}

TEST_F(FeedbackMailTest, ToTheProductMailboxWithABlindCopyAndAttachmentsIntact) {
    FakeDevice device(QStringLiteral("dev"));
    device.product.emailAddress = QStringLiteral("support@product.example");
    RunEnv::currentDevice = &device.context;

    QByteArray binary;
    // The 3000 bytes cycle through all 256 byte values, so the attachment encoding must carry
    // every byte unchanged.
    for (int i = 0; i < 3000; ++i)
        binary.append(char(i % 256));
    // The text attachment has lines that start with a dot and a line that is a lone dot, both of
    // which must survive intact.
    const QByteArray text = ".starts with a dot\r\n.\r\nand a lone dot line\r\n";
    const QString binaryPath = dir->filePath(QStringLiteral("crash 1.dmp"));
    const QString textPath = dir->filePath(QStringLiteral("log.txt"));
    for (const auto& [path, bytes] : {std::pair{binaryPath, binary}, std::pair{textPath, text}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const Outcome out = send({binaryPath, textPath});
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.code, 0) << out.text.toStdString();
    EXPECT_EQ(out.text, QStringLiteral("邮件发送成功!"));

    const QJsonObject mail = lastMail();
    EXPECT_EQ(mail.value("mail_from").toString(), sender);
    // The envelope lists the product mailbox and then the sender. The sender's copy leaves no Bcc
    // header in the mail.
    EXPECT_EQ(mail.value("rcpt_tos").toArray(),
              (QJsonArray{QStringLiteral("support@product.example"), sender}));
    const QJsonObject headers = mail.value("headers").toObject();
    EXPECT_TRUE(headers.value("To").toString().contains(QStringLiteral("support@product.example")));
    EXPECT_TRUE(headers.value("From").toString().contains(QStringLiteral("Feedback")));
    EXPECT_EQ(headers.value("Subject").toString(), QStringLiteral("Feedback: 反馈"));
    EXPECT_FALSE(headers.contains("Bcc"));
    EXPECT_FALSE(mail.value("raw").toString().contains(QStringLiteral("kvel")));

    const QJsonArray parts = mail.value("parts").toArray();
    // The parts come in this order: the binary attachment, the text attachment, then the body as
    // text/plain. The filename keeps its space.
    ASSERT_EQ(parts.size(), 3);
    const QByteArray expected[] = {binary, text, QByteArray("line one\r\n.\r\nlast")};
    for (int i = 0; i < 3; ++i) {
        QFile f(parts[i].toObject().value("file").toString());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), expected[i]) << "part " << i;
    }
    EXPECT_EQ(parts[0].toObject().value("filename").toString(), QStringLiteral("crash 1.dmp"));
    EXPECT_EQ(parts[2].toObject().value("type").toString(), QStringLiteral("text/plain"));
    expectNoSecretLogged();
}

TEST_F(FeedbackMailTest, ProductMailboxThatCouldAddRecipientsOrHeadersIsRefused) {
    // Each address carries CR/LF, a comma, an angle bracket, a quoted local part or a trailing
    // newline. Each one must give one callback with code 1, one error line, and no mail at the
    // peer.
    const QString forged[] = {
        QStringLiteral("support@product.example>\r\nRCPT TO:<extra@evil.example"),
        QStringLiteral("support@product.example\r\nBcc: extra@evil.example"),
        QStringLiteral("support@product.example, extra@evil.example"),
        QStringLiteral("\"a b\"@product.example"),
        QStringLiteral("support@product.example\n"),
    };
    const int before = mailCount();
    for (const QString& address : forged) {
        SCOPED_TRACE(address.toStdString());
        LogCapture::instance().clear();
        FakeDevice device(QStringLiteral("dev"));
        device.product.emailAddress = address;
        RunEnv::currentDevice = &device.context;
        const Outcome out = send();
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.code, 1);
        EXPECT_EQ(out.text, QStringLiteral("邮件发送失败!"));
        EXPECT_EQ(LogCapture::instance()
                      .matching(QStringLiteral("Refused the product's mail address"),
                                QsLogging::ErrorLevel)
                      .size(),
                  1);
        // Cleared before device goes out of scope, so RunEnv is not left pointing at a destroyed
        // context.
        RunEnv::currentDevice = nullptr;
    }
    EXPECT_EQ(mailCount(), before) << "the peer received no mail and no extra recipient";
}

TEST(FeedbackAddressTest, PlainAddressesOnly) {
    // Dots, a plus tag and a hyphenated domain are accepted. Empty parts, brackets, spaces, line
    // breaks, lists, a second @ and a domain starting with a hyphen are rejected.
    EXPECT_TRUE(EmailAddress::isPlainAddress(QStringLiteral("support@product.example")));
    EXPECT_TRUE(EmailAddress::isPlainAddress(QStringLiteral("first.last+tag@mail-1.example")));
    for (const char* bad : {"", "no-at.example", "a@", "@b.example", "a@b.example>", "<a@b.example",
                            "a b@c.example", "a@b.example\r\n", "a@b.example\n",
                            "a@b.example,c@d.example", "a@b@c.example", "a@-b.example"})
        EXPECT_FALSE(EmailAddress::isPlainAddress(QString::fromLatin1(bad))) << bad;
}

TEST_F(FeedbackMailTest, WithoutAProductMailboxTheSenderGetsBoth) {
    // With no device, or with a device whose product address is not set here, both recipients are
    // the sender. The single part is the body.
    for (bool withDevice : {false, true}) {
        FakeDevice device(QStringLiteral("dev"));
        RunEnv::currentDevice = withDevice ? &device.context : nullptr;
        const Outcome out = send();
        EXPECT_EQ(out.code, 0) << withDevice;
        const QJsonObject mail = lastMail();
        EXPECT_EQ(mail.value("rcpt_tos").toArray(), (QJsonArray{sender, sender})) << withDevice;
        EXPECT_EQ(mail.value("parts").toArray().size(), 1);
    }
    expectNoSecretLogged();
}

TEST_F(FeedbackMailTest, WrongCodeFailsTheLoginAndSendsAnErrorEvent) {
    // The wrong code has the same length as the real one, so the failure comes from the login and
    // not from the code's shape.
    useAccount(port, QStringLiteral("WRONGWRONGWRONGX"));
    const int before = mailCount();
    const Outcome out = send();
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.text, QStringLiteral("邮件服务器验证失败!"));
    // The login failure is forwarded as an error event carrying "Failed to login!". The wrong code
    // itself never appears in the log, and no mail arrives.
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("send eror event to statistic:"))
                  .filter(QStringLiteral("Failed to login!"))
                  .size(),
              1);
    EXPECT_TRUE(LogCapture::instance().lines().filter(QStringLiteral("WRONGWRONG")).isEmpty());
    EXPECT_EQ(mailCount(), before);
    expectNoSecretLogged();
}

TEST_F(FeedbackMailTest, ClosedPortAndUntrustedCertificateFailToConnect) {
    // The test uses a loopback port it treats as closed. A refused connection must fail well
    // within 20 seconds.
    const int closedPort = testsupport::freeLoopbackPort();
    ASSERT_NE(closedPort, 0);
    useAccount(closedPort, code);
    QElapsedTimer timer;
    timer.start();
    Outcome out = send();
    EXPECT_LT(timer.elapsed(), 20000) << "a refused connection ends the wait";
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.text, QStringLiteral("连接邮件服务器失败!"));

    useAccount(port, code);
    // Without trust the TLS handshake with the peer's certificate fails. It gives the same
    // connect-failure text as the closed port, and no mail.
    trust(false);
    const int before = mailCount();
    out = send();
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.text, QStringLiteral("连接邮件服务器失败!"));
    EXPECT_EQ(mailCount(), before);
    // Each of the two failures writes an ERROR line and a forwarding line, four lines in all.
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("Failed to connect to host!")).size(),
              4)
        << "two ERROR lines and two forwarding lines";
}

TEST_F(FeedbackMailTest, WithoutACallbackTheMailIsStillSent) {
    const int before = mailCount();
    // With the callback left out, success shows only in the mail count and the "Succeed to send
    // mail!" log line.
    SmtpHelper::sendFeedbackMail(QStringLiteral("s"), QStringLiteral("b"), {});
    EXPECT_EQ(mailCount(), before + 1);
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("Succeed to send mail!")).size(), 1);
}

} // namespace
