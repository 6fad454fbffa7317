#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/PulseAudioProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::PrivateSoundServer;

OsHelperWin* os() {
    return OsHelper::instance();
}

TEST(OsAudioTest, NoSoundServerMeansNotRunningAndNotMuted) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    log.clear();
    QTemporaryDir dir;
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath("nobody-listens")).toLocal8Bit());
    EXPECT_FALSE(os()->isAudioServiceRunning());
    EXPECT_FALSE(log.matching("Windows Audio 服务未运行").isEmpty())
        << log.lines().join("\n").toStdString();
    EXPECT_FALSE(os()->IsMicrophoneMuted());
    EXPECT_FALSE(log.matching("Failed to connect to the sound server").isEmpty())
        << log.lines().join("\n").toStdString();
    qunsetenv("PULSE_SERVER");
}

TEST(OsAudioTest, MicrophoneStateFromThePrivateServer) {
    PrivateSoundServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << "no private sound server: " << why.toStdString();
    testsupport::LogCapture& log = testsupport::LogCapture::instance();

    EXPECT_TRUE(os()->isAudioServiceRunning());
    EXPECT_FALSE(log.matching("Windows Audio 服务正在运行").isEmpty());

    struct Case {
        const char* mute;
        const char* volume;
        bool muted;
    };
    const Case cases[] = {
        {"1", "100%", true},
        {"0", "0", true},
        {"0", "100%", false},
        {"0", "30%", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PrivateSoundServer::pactl({"set-source-mute", "@DEFAULT_SOURCE@", c.mute}));
        ASSERT_TRUE(PrivateSoundServer::pactl({"set-source-volume", "@DEFAULT_SOURCE@", c.volume}));
        EXPECT_EQ(os()->IsMicrophoneMuted(), c.muted)
            << "mute " << c.mute << " volume " << c.volume;
    }

    log.clear();
    EXPECT_TRUE(os()->CheckMicrophonePermission()) << log.lines().join("\n").toStdString();
    EXPECT_FALSE(log.matching("Successed!").isEmpty());
    const QStringList devices = os()->dumpAudioInputDevices();
    EXPECT_TRUE(devices.contains("pelorin_null.monitor")) << devices.join(", ").toStdString();
    EXPECT_EQ(devices.size(), QSet<QString>(devices.begin(), devices.end()).size())
        << "each name once";
}

} // namespace
