#include "TestSupport.h"
#include "support/LogCapture.h"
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

/// A private sound server whose only device is a null sink; its monitor is the default source.
class PrivateSoundServer {
public:
    bool start(QString* why) {
        if (!m_dir.isValid()) {
            *why = "no temporary folder";
            return false;
        }
        const QString binary = QStandardPaths::findExecutable("pulseaudio");
        if (binary.isEmpty()) {
            *why = "pulseaudio is not installed";
            return false;
        }
        m_socket = m_dir.filePath("native");
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(binary, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                "--use-pid-file=no", "--log-target=stderr", "-L",
                                "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket,
                                "-L", "module-null-sink sink_name=pelorin_null"});
        if (!m_daemon.waitForStarted(5000)) {
            *why = "pulseaudio does not start: " + m_daemon.errorString();
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        const bool up = testsupport::waitUntil(
            [&] {
                if (m_daemon.state() != QProcess::Running)
                    return true;
                PulseAudioProbe probe(500);
                QString error;
                return probe.connect(&error);
            },
            10000);
        if (!up || m_daemon.state() != QProcess::Running) {
            *why = "pulseaudio does not answer: " + QString::fromLocal8Bit(m_daemon.readAll());
            return false;
        }
        return pactl({"set-default-source", "pelorin_null.monitor"});
    }

    ~PrivateSoundServer() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    static bool pactl(const QStringList& args) {
        QProcess p;
        p.start("pactl", args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_daemon;
};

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
