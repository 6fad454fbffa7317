/*
 * Loads the built plug-in file from a "plugins" folder the way the program does, checks its
 * interface id, class name and single root object, and runs one recognition on the platform's real
 * backend. That backend cancels with an error, so the log must show the cancel reason, code,
 * details and hint and the session stop, while no text message arrives.
 */
#include "MicrosoftAsrHelperInteface.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The built plug-in, copied into a "plugins" folder of the test's own and loaded by file name
// as the program loads it; the platform's backend answers every start with an error cancel.
TEST(SpeechPluginLoad, LoadsByInterfaceIdAndReportsTheMissingPlatform) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plugins")));
    const QString path = dir.filePath(QStringLiteral("plugins/libOstrel.so"));
    // The test's own copy, so loading and unloading leave the build output alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_PLUGIN_FILE), path));

    testsupport::LogCapture capture;
    QPluginLoader loader(path);
    ASSERT_TRUE(loader.load()) << qPrintable(loader.errorString());
    EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
              QStringLiteral("com.kvel.pelorin.plugins.microsoftasrhelper"));
    EXPECT_EQ(loader.metaData().value(QStringLiteral("className")).toString(),
              QStringLiteral("MicrosoftAsrHelper"));
    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr);
    // QPluginLoader hands back the same root object on every call.
    EXPECT_EQ(loader.instance(), root);
    auto* helper = qobject_cast<MicrosoftAsrHelperInteface*>(root);
    ASSERT_NE(helper, nullptr);

    int messages = 0;
    QObject::connect(helper, &MicrosoftAsrHelperInteface::textMessageReceived,
                     [&](const QString&) { ++messages; });
    helper->setSpeechConfig(QStringLiteral("key"), QStringLiteral("westus"),
                            QStringLiteral("en-US"));
    helper->startRecognition();
    // Session stopped comes last, so once it is logged every cancel line is already captured.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return capture.contains(QStringLiteral("Session stopped.")); }));
    EXPECT_TRUE(capture.contains(QStringLiteral("CANCELED: Reason= 1")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CANCELED: ErrorCode= 9")));
    EXPECT_TRUE(
        capture.contains(QStringLiteral("CANCELED: ErrorDetails= not available on this platform")));
    EXPECT_TRUE(capture.contains(
        QStringLiteral("CANCELED: Did you set the speech resource key and region values?")));
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(loader.unload());
}

} // namespace
