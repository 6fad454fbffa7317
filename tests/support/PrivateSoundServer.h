/*
 * Runs a private pulseaudio daemon for tests: it listens on a socket in its own temporary folder,
 * and this process and the programs it starts find it through PULSE_SERVER. `start` launches the
 * daemon with just the two modules loaded by `-L`, an anonymous unix socket and a null sink, waits
 * until a PulseAudioProbe connects, and then makes the sink's monitor the default source. The
 * destructor ends the daemon, asking first and killing it if it has not finished within five
 * seconds.
 */
#pragma once

#include "TestSupport.h"
#include "systems/PulseAudioProbe.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

/// A private sound server whose only device is a null sink; its monitor is the default source.
class PrivateSoundServer {
public:
    // Returns false at the first step that fails and writes the reason into `*why`, so `why` must
    // not be null. It returns true only when the daemon answers and pactl succeeds.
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
        // With the channels merged, the readAll below returns the daemon's stderr log together
        // with its stdout.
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
        // The condition also holds once the daemon has exited, so a daemon that dies ends the wait
        // at once instead of after ten seconds. The state check after the wait tells a dead daemon
        // apart from one that answers.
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

    // Runs pactl, which reaches the private server through the PULSE_SERVER it inherits from this
    // process. Any timeout, crash or nonzero exit counts as failure.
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

} // namespace testsupport
