#include "util/PluginLoader.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "EverythingInterface.h"
#include "MicrosoftAsrHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "StandInCounter.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// This program has a folder of its own, so its "plugins" folder can be arranged per case:
// Quenby, Ambrel and Wickam are in place; Ostrel too; Dunnet is a file of another interface;
// Corvath is missing until a test copies it in.
namespace {

QString sharedStandIn(const char* name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/lib") +
           QLatin1String(name) + QStringLiteral(".so");
}

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

using testsupport::LogCapture;

QStringList debugLines() {
    return LogCapture::QtMessages::lines();
}

/// Arranges the program folder's plug-ins once and records Qt's debug output per test.
class PluginLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
        for (const char* name : {"Quenby", "Ambrel", "Wickam", "Ostrel"})
            copyFile(sharedStandIn(name), PluginLoader::pluginPath(QLatin1String(name)));
        copyFile(sharedStandIn("Wickam"), PluginLoader::pluginPath(QStringLiteral("Dunnet")));
        QFile::remove(PluginLoader::pluginPath(QStringLiteral("Corvath")));
    }
    void SetUp() override {
        debug =
            std::make_unique<LogCapture::QtMessages>(std::initializer_list<QtMsgType>{QtDebugMsg});
    }
    void TearDown() override { debug.reset(); }

    std::unique_ptr<LogCapture::QtMessages> debug;
};

/// Calls an accessor and reports the holder's interface pointer and the holder's address.
struct AccessorCase {
    const char* name;
    std::function<std::pair<QObject*, const void*>()> call;
};

template <typename Interface>
std::pair<QObject*, const void*> viaHolder(PluginLoader::Holder<Interface>& holder) {
    return {holder.pluginInterface, &holder};
}

TEST_F(PluginLoaderTest, EachAccessorLoadsOnceAndReturnsTheSamePointer) {
    const AccessorCase cases[] = {
        {"Quenby", [] { return viaHolder(PluginLoader::bluetoothHelper()); }},
        {"Ambrel", [] { return viaHolder(PluginLoader::everythingSearch()); }},
        {"Wickam", [] { return viaHolder(PluginLoader::proxyTester()); }},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = c.call();
        const auto second = c.call();
        ASSERT_NE(first.first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_EQ(standin::created((QByteArray("standin.") + c.name).constData()), 1);
        const QString path = PluginLoader::pluginPath(QLatin1String(c.name));
        EXPECT_TRUE(debugLines().contains(QStringLiteral("\"%1\" Loaded!").arg(path)))
            << debugLines().join('\n').toStdString();
    }
    // The holder reads as its interface pointer too.
    BlueToothHelperInteface* ble = PluginLoader::bluetoothHelper();
    EXPECT_EQ(ble, PluginLoader::bluetoothHelper().pluginInterface);
    EXPECT_TRUE(PluginLoader::bluetoothHelper().loader->isLoaded());
}

TEST_F(PluginLoaderTest, MissingFileFailsOnEveryCallUntilItIsPutInPlace) {
    const QString path = PluginLoader::pluginPath(QStringLiteral("Corvath"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        LogCapture::QtMessages::clear();
        EXPECT_THROW(PluginLoader::screenCapture(), CommException);
        ASSERT_FALSE(debugLines().isEmpty());
        EXPECT_TRUE(debugLines().first().startsWith(
            QStringLiteral("PluginLoader Failed to loaded! \"%1\"").arg(path)))
            << debugLines().first().toStdString();
    }
    copyFile(sharedStandIn("Corvath"), path);
    ScreenShotInterface* shot = PluginLoader::screenCapture();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(PluginLoader::screenCapture().pluginInterface, shot);
    EXPECT_EQ(standin::created("standin.Corvath"), 1);
    int exitCode = -1;
    QObject::connect(shot, &ScreenShotInterface::finish,
                     [&exitCode](int code) { exitCode = code; });
    PluginLoader::screenCapture()->startScreenShot();
    EXPECT_EQ(exitCode, 0);
}

TEST_F(PluginLoaderTest, FileOfAnotherInterfaceFailsTheCastWithItsFullPath) {
    const QString expected = QStringLiteral("Fail to qobject_cast:") +
                             PluginLoader::pluginPath(QStringLiteral("Dunnet"));
    ASSERT_TRUE(QDir::isAbsolutePath(PluginLoader::pluginPath(QStringLiteral("Dunnet"))));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            PluginLoader::speedTester();
            FAIL() << "no exception";
        } catch (const CommException& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
}

TEST_F(PluginLoaderTest, PluginsComeFromTheProgramFolderWhateverTheWorkingFolder) {
    // A working folder with a wrong Ostrel in its own "plugins" folder must not be used.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("plugins")));
    copyFile(sharedStandIn("Quenby"), elsewhere.filePath(QStringLiteral("plugins/libOstrel.so")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    MicrosoftAsrHelperInteface* asr = nullptr;
    EXPECT_NO_THROW(asr = PluginLoader::asrHelper());
    QDir::setCurrent(previous);
    ASSERT_NE(asr, nullptr);
    EXPECT_EQ(PluginLoader::asrHelper().pluginInterface, asr);
    EXPECT_EQ(standin::created("standin.Ostrel"), 1);
    QString text;
    QObject::connect(asr, &MicrosoftAsrHelperInteface::textMessageReceived,
                     [&text](const QString& msg) { text = msg; });
    asr->sendData(QByteArray(4, '\0'));
    EXPECT_EQ(text, QStringLiteral("{\"bytes\":4}"));
}

TEST_F(PluginLoaderTest, AtExitEachLoadedPluginIsUnloadedOnce) {
    struct Case {
        QStringList taken;
        QByteArray unloaded;
    };
    const Case cases[] = {
        {{}, ""},
        {{"Quenby"}, "standin.Quenby destroyed\n"},
        {{"Quenby", "Ambrel"}, "standin.Ambrel destroyed\nstandin.Quenby destroyed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.join(',').toStdString());
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("unloaded.txt"));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELORIN_STANDIN_LOG"), log);
        probe.setProcessEnvironment(env);
        probe.start(qEnvironmentVariable("PLUGIN_LOADER_EXIT_PROBE"), c.taken);
        ASSERT_TRUE(probe.waitForFinished(10000)) << probe.errorString().toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        QFile file(log);
        const QByteArray unloaded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Holders go in the reverse order of their construction.
        EXPECT_EQ(unloaded, c.unloaded);
    }
}

} // namespace
