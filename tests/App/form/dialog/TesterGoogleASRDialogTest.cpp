/*
 * Tests the speech-recognition tester dialog against the FakeSpeechService member. SetUp clears
 * the roots-file and proxy variables, then points the class-wide endpoint at the service's target
 * and credentials before building the dialog. TearDown destroys the dialog before resetting that
 * endpoint. Tests press buttons by object name and read the result view. They cover the
 * environment and roots-file checks made before any call, the request's streaming settings, a
 * refused connection, cancelling on close, and the proxy that Set Env exports.
 * TestWorker::liveCount tracks the worker threads.
 */
#include "FakeSpeechService.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "form/dialog/TestWorker.h"
#include "form/dialog/TesterGoogleASRDialog.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Environment variable the dialog reads for the roots file. SetUp and TearDown both unset it so no
// test inherits another's value.
const char kRootsVariable[] = "GRPC_DEFAULT_SSL_ROOTS_FILE_PATH";

class TesterGoogleASRDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv(kRootsVariable);
        qunsetenv("GRPC_PROXY");
        // setEndpoint is static and is set before construction, so the new dialog uses the
        // service's target.
        TesterGoogleASRDialog::setEndpoint(service.target(), FakeSpeechService::credentials());
        dialog = std::make_unique<TesterGoogleASRDialog>();
        view = dialog->findChild<QPlainTextEdit*>(QStringLiteral("pteTestResult"));
    }
    void TearDown() override {
        dialog.reset();
        // An empty target and null credentials clear the endpoint for later tests.
        TesterGoogleASRDialog::setEndpoint(std::string(), nullptr);
        qunsetenv(kRootsVariable);
        qunsetenv("GRPC_PROXY");
    }
    void click(const char* name) { dialog->findChild<QPushButton*>(QLatin1String(name))->click(); }
    QString text() const { return view->toPlainText(); }
    /// The shipped roots file beside the program.
    static QString shippedRoots() { return AppHelper::applicationDirPath() + "/roots.pem"; }
    // Polls for up to 20 seconds until every worker thread has ended, and returns false on
    // timeout.
    bool noWorkerLeft() {
        return waitUntil([] { return TestWorker::liveCount() == 0; }, 20000);
    }

    FakeSpeechService service;
    std::unique_ptr<TesterGoogleASRDialog> dialog;
    QPlainTextEdit* view = nullptr;
};

TEST_F(TesterGoogleASRDialogTest, WithoutTheRootsVariableTheCheckFailsAndNoCallStarts) {
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    click("pbStartTest");
    const QStringList lines = text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("start Google ASR test ..."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("OS info: ")));
    // The OS line must end in a space and a three-part dotted version, such as " 5.15.0".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(" \\d+\\.\\d+\\.\\d+$")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2],
              QStringLiteral("No environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!"));
    EXPECT_FALSE(text().contains(QStringLiteral("connecting Google ASR")));
    EXPECT_EQ(TestWorker::liveCount(), 0);
    EXPECT_EQ(service.callCount(), 0u);
}

TEST_F(TesterGoogleASRDialogTest, AMissingOrChangedRootsFileStopsBeforeAnyCall) {
    QTemporaryDir folder;
    const QString missing = folder.filePath("none.pem");
    qputenv(kRootsVariable, missing.toLocal8Bit());
    click("pbStartTest");
    EXPECT_TRUE(text().contains("File " + missing + " not exist, fail\n"));

    QFile shipped(shippedRoots());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "the build puts roots.pem beside the program";
    QByteArray bytes = shipped.readAll();
    // Flipping the low bit of the middle byte keeps the file present and the same size but changes
    // its content. So the existence check passes and only verification fails.
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] ^ 0x01;
    const QString changed = folder.filePath("changed.pem");
    QFile copy(changed);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    // Cleared so that endsWith sees only this run's output.
    view->clear();
    qputenv(kRootsVariable, changed.toLocal8Bit());
    click("pbStartTest");
    EXPECT_TRUE(text().contains("File " + changed + " exists, pass!\n"));
    EXPECT_TRUE(text().endsWith(QStringLiteral("file verify fail!\n")));
    EXPECT_EQ(TestWorker::liveCount(), 0);
    EXPECT_EQ(service.callCount(), 0u);
}

TEST_F(TesterGoogleASRDialogTest, SetEnvThenTheShippedFilePassesAndTheCallIsConfigured) {
    click("pbSetEnv");
    EXPECT_EQ(text(), QStringLiteral("Success to set environment variable.\n"));
    // Set Env exports the path of roots.pem beside the program.
    EXPECT_EQ(qEnvironmentVariable(kRootsVariable), shippedRoots());
    view->clear();
    click("pbStartTest");
    EXPECT_TRUE(text().contains(QStringLiteral("file verify pass!\nconnecting Google ASR ...\n")));
    // Waits up to 10 seconds for one request on call 0, then inspects the streaming settings of
    // its first request.
    ASSERT_TRUE(service.waitForRequests(0, 1, 10000));
    const auto request = service.call(0).requests.at(0);
    const auto& streaming = request.streaming_config();
    EXPECT_EQ(streaming.config().encoding(),
              google::cloud::speech::v1::RecognitionConfig::LINEAR16);
    EXPECT_EQ(streaming.config().sample_rate_hertz(), 16000);
    EXPECT_EQ(streaming.config().language_code(), "en-US");
    EXPECT_TRUE(streaming.config().enable_automatic_punctuation());
    EXPECT_TRUE(streaming.interim_results());
    EXPECT_FALSE(streaming.single_utterance());
    ASSERT_TRUE(waitUntil([&] { return text().contains("Google ASR connect success!\n"); }, 10000));
    EXPECT_TRUE(noWorkerLeft());
}

TEST_F(TesterGoogleASRDialogTest, AClosedPortEndsWithTheStatusAndLeavesNoThread) {
    // A loopback port expected to have no listener, so the call ends with an error status instead
    // of connecting.
    const quint16 closed = testsupport::freeLoopbackPort();
    TesterGoogleASRDialog::setEndpoint("127.0.0.1:" + std::to_string(closed),
                                       FakeSpeechService::credentials());
    qputenv(kRootsVariable, shippedRoots().toLocal8Bit());
    click("pbStartTest");
    ASSERT_TRUE(waitUntil(
        [&] { return text().contains("Recognize stream finished with an error: "); }, 20000))
        << text().toStdString();
    EXPECT_FALSE(text().contains("connect success"));
    EXPECT_TRUE(noWorkerLeft());
}

TEST_F(TesterGoogleASRDialogTest, ClosingWhileACallRunsCancelsAndWaits) {
    // A service that never answers the call: only cancelling ends it before its deadline.
    service.setMode(FakeSpeechService::Mode::Accept);
    qputenv(kRootsVariable, shippedRoots().toLocal8Bit());
    click("pbStartTest");
    // A second press while the first run is under way. The test then requires only that closing
    // leaves no worker behind.
    click("pbStartTest");
    ASSERT_TRUE(waitUntil([&] { return TestWorker::liveCount() > 0 || service.callCount() > 0; }));
    // Destroying the dialog while the call is pending: noWorkerLeft succeeds only if closing
    // cancels the call and waits for its thread.
    dialog.reset();
    EXPECT_TRUE(noWorkerLeft());
}

TEST_F(TesterGoogleASRDialogTest, SetEnvExportsTheProxyWithAScheme) {
    AppConfig& settings = Configurations::get()->appConfig;
    const struct {
        const char* setting;
        const char* exported; // null: left unset
    } cases[] = {{"h:8080", "http://h:8080"}, {"https://h", "https://h"}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Unset on every round so an earlier export cannot satisfy the empty case.
        qunsetenv("GRPC_PROXY");
        settings.proxyServer = QString::fromLatin1(c.setting);
        click("pbSetEnv");
        if (c.exported)
            EXPECT_EQ(qEnvironmentVariable("GRPC_PROXY"), QString::fromLatin1(c.exported));
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("GRPC_PROXY"));
    }
    // Cleared because the settings object is shared by the whole test program.
    settings.proxyServer.clear();
    EXPECT_FALSE(text().contains(QStringLiteral("GRPC_PROXY")));
}

} // namespace
