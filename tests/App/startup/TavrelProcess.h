#pragma once

#include "UserFolders.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace startuptest {

/// One Tavrel process with its log file.
class Tavrel {
public:
    explicit Tavrel(const UserFolders& folders) : m_sharedLog(folders.logFile()) {
        m_process.setProcessEnvironment(folders.environment());
        m_process.setProgram(qEnvironmentVariable("PELORIN_BINARY_DIR") +
                             QStringLiteral("/bin/Tavrel"));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Tavrel() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments = {}) {
        // Processes of the same folders share the log: this one's lines start here.
        m_logOffset = QFileInfo(m_sharedLog).size();
        m_process.setArguments(arguments);
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(5000));
    }
    /// Sends the signal to this process alone; false, with nothing sent, when it is not running:
    /// a process id of 0 would signal the whole process group, the test runner's among it.
    bool signal(int number) {
        const qint64 pid = m_process.processId();
        if (m_process.state() != QProcess::Running || pid <= 0)
            return false;
        return ::kill(pid_t(pid), number) == 0;
    }
    /// Waits for the exit; -1 when it did not end in time or crashed.
    int exitCode(int timeoutMs = 20000) {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString logPath() {
        if (m_logPath.isEmpty()) {
            testsupport::waitUntil(
                [this] {
                    m_stdout += m_process.readAllStandardOutput();
                    const QRegularExpressionMatch match =
                        QRegularExpression(QStringLiteral("Tavrel: logging to (\\S+)\\n"))
                            .match(QString::fromUtf8(m_stdout));
                    if (match.hasMatch())
                        m_logPath = match.captured(1);
                    return !m_logPath.isEmpty();
                },
                10000);
        }
        return m_logPath;
    }
    QString log() {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        if (file.fileName() == m_sharedLog)
            file.seek(m_logOffset);
        return QString::fromUtf8(file.readAll());
    }
    bool waitForLog(const QString& text, int timeoutMs = 20000) {
        return testsupport::waitUntil([&] { return log().contains(text); }, timeoutMs);
    }
    /// Up once its local server answers: the device scan is the step after activation.
    bool waitUntilRunning() { return waitForLog(QStringLiteral("开始初始化hid设备列表监控...")); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QString m_logPath;
    QString m_sharedLog;
    qint64 m_logOffset = 0;
};

} // namespace startuptest
