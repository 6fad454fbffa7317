/*
 * A process-wide helper with a handful of unrelated services: a lazily cached data root, process
 * lookup through /proc and pidfd_open, per-channel raw dump files, launching programs from the
 * program folder, screen lookup and random numbers. Its only shared state is m_dataRoot, filled on
 * first use, and m_rawDumpFiles, which maps a channel to a QFile the helper owns. A dump file must
 * be opened with openRawDumpFile before writeRawDump has anywhere to write, and most dump calls do
 * nothing while raw file saving is off in the configuration.
 */
#include "util/AppHelper.h"

#include "config/Configurations.h"
#include "systems/UserProcess.h"

#include "QsLog.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator64>
#include <QScreen>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <sys/syscall.h>
#include <unistd.h>

AppHelper* AppHelper::instance() {
    // Never destroyed: helpers may still ask for paths while other statics are torn down.
    static AppHelper* const helper = new AppHelper;
    return helper;
}

QString AppHelper::GetAppDataPath() {
    // Cached only once DataRoot gives a non-empty path; an empty answer is asked for again on the
    // next call.
    if (m_dataRoot.isEmpty())
        m_dataRoot = DataRoot::dataRoot();
    return m_dataRoot;
}

unsigned long AppHelper::findProcessId(const char* exeName) {
    const QString wanted = QString::fromUtf8(exeName);
    if (wanted.isEmpty())
        return 0;
    // Only numeric entries of /proc are processes; they are sorted so that the lowest matching pid
    // is returned when several share the name.
    QDir proc(QStringLiteral("/proc"));
    QList<unsigned long> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const unsigned long pid = entry.toULong(&ok);
        if (ok)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    for (unsigned long pid : pids) {
        const QString base = QStringLiteral("/proc/%1/").arg(pid);
        // The executable's file name; the kernel's short name when the link cannot be read
        // (another user's process) or the file was replaced.
        QString name = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("exe"))).fileName();
        name.remove(QStringLiteral(" (deleted)"));
        if (name.isEmpty()) {
            QFile comm(base + QStringLiteral("comm"));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromUtf8(comm.readAll()).trimmed();
        }
        // Compared without case, so "Tool" also finds a process named "tool".
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "process " << wanted << "found";
            return pid;
        }
    }
    return 0;
}

int AppHelper::openProcess(unsigned long pid) {
    // Zero is refused without a system call; otherwise the result is a pidfd, or -1 when the call
    // fails.
    if (pid == 0)
        return -1;
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

bool AppHelper::isWindows11() {
    return false;
}

QString AppHelper::findMySqlPath() {
    QString found;
    // The last PATH entry containing MySql wins. For "/a/mysql/bin:/b/MySql" the result is
    // "/b/MySql", and SQL_PATH is used only when no entry matches.
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    for (const QString& entry : entries)
        if (entry.contains(QLatin1String("MySql"), Qt::CaseInsensitive))
            found = entry;
    return found.isEmpty() ? qEnvironmentVariable("SQL_PATH") : found;
}

QScreen* AppHelper::getCurrentScreen(const QPoint* point) {
    try {
        const QPoint at = point ? *point : QCursor::pos();
        const auto inRange = [](int v) { return v >= 0 && v <= 1000000; };
        // A null point, which is (0,0), and coordinates outside 0..1000000 fall back to the
        // primary screen; screenAt may still return null for a point on no screen.
        if (!at.isNull() && inRange(at.x()) && inRange(at.y()))
            return QGuiApplication::screenAt(at);
        return QGuiApplication::primaryScreen();
    } catch (...) {
        QLOG_ERROR() << "Crash in getCurrentScreen";
        return nullptr;
    }
}

QFile* AppHelper::rawDumpFile(int channel) const {
    return m_rawDumpFiles.value(channel, nullptr);
}

bool AppHelper::hasRawDumpFile(int channel) const {
    return m_rawDumpFiles.contains(channel);
}

void AppHelper::closeRawDumpFiles() {
    // Closed at once, but the QFile objects are deleted later by the event loop.
    for (QFile* file : qAsConst(m_rawDumpFiles)) {
        file->close();
        file->deleteLater();
    }
    m_rawDumpFiles.clear();
}

void AppHelper::closeRawDumpFile(int channel) {
    // Does nothing while raw saving is off, whereas closeRawDumpFiles is not gated.
    if (!Configurations::get()->appConfig.enableRawFileSave)
        return;
    QFile* file = m_rawDumpFiles.take(channel);
    if (!file)
        return;
    file->close();
    file->deleteLater();
}

void AppHelper::openRawDumpFile(int channel, const QString& name) {
    if (!Configurations::get()->appConfig.enableRawFileSave)
        return;
    QString fileName =
        name.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"))
                       : name;
    // For example, channel 1 named "take" writes record/rawdata/take.pcm; channels other than 0
    // and 1 get no extension.
    if (channel == 0)
        fileName += QStringLiteral(".sbc");
    else if (channel == 1)
        fileName += QStringLiteral(".pcm");
    auto file =
        std::make_unique<QFile>(GetAppDataPath() + QStringLiteral("/record/rawdata/") + fileName);
    // On failure the channel's previous file stays in place and open.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN() << "Fail to create or open raw file for testing";
        return;
    }
    // The old file is closed before the new one takes over the channel.
    if (QFile* previous = m_rawDumpFiles.value(channel, nullptr)) {
        previous->close();
        previous->deleteLater();
    }
    m_rawDumpFiles.insert(channel, file.release());
}

qint64 AppHelper::writeRawDump(int channel, const QByteArray& bytes) {
    if (!Configurations::get()->appConfig.enableRawFileSave)
        return -1;
    QFile* file = m_rawDumpFiles.value(channel, nullptr);
    // -1 when saving is off or the channel has no file; otherwise the count that QFile::write
    // returns.
    return file ? file->write(bytes) : -1;
}

bool AppHelper::callProgram(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    QLOG_DEBUG() << "call program: " << fileName;
    const QString appDir = QDir::cleanPath(applicationDirPath());
    // cleanPath collapses "..", so "../x" lands outside appDir and is refused. With appDir
    // /opt/app, "bin/tool" becomes /opt/app/bin/tool and is accepted.
    const QString program = QDir::cleanPath(appDir + QLatin1Char('/') + path);
    // The path comes from a query: it may name only programs of the program folder.
    if (fileName.isEmpty() || !program.startsWith(appDir + QLatin1Char('/'))) {
        QLOG_WARN() << "call program refused, outside the program folder:" << path;
        return false;
    }
    // Any process with the same file name counts as this program already running, and that is
    // reported as success.
    if (findProcessId(QFile::encodeName(fileName).constData()) != 0) {
        QLOG_DEBUG() << path << " is running";
        return true;
    }
    if (!UserProcess::startDetached(program, QStringList())) {
        QLOG_DEBUG() << "failed to start the program :" << program;
        return false;
    }
    return true;
}

bool AppHelper::isCTYunForground() {
    QLOG_DEBUG() << "isCTYunForground";
    // The cloud-desktop client is a Windows program: it never runs here, so it is never in
    // front.
    return false;
}

QString AppHelper::createUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

double AppHelper::randomInRange(int low, int high, bool includeLow, bool includeHigh) {
    // Counts the allowed integers, then maps 32 random bits r into [0, count) as count*r>>32. For
    // example, low 1 and high 6, both included, give lower 1 and count 6, so results run from 1 to
    // 6; an empty range always yields lower.
    const qint64 lower = includeLow ? qint64(low) : qint64(low) + 1;
    qint64 count = qint64(high) - lower + (includeHigh ? 1 : 0);
    if (count < 0)
        count = 0;
    const quint64 r = QRandomGenerator64::global()->generate() & 0xffffffffULL;
    return double(lower + qint64((quint64(count) * r) >> 32));
}

float AppHelper::randomFloat(float a, float b) {
    // rand()%100 gives 0..99, so the result lies in [a, a+0.99·|b−a|]. It always moves upward from
    // a, even when b is below a: a=2, b=1 gives 2..2.99.
    return a + float(std::rand() % 100) / 100.0f * std::fabs(b - a);
}

QStringList AppHelper::randomPoints(int count, float x, float y, float width, float height) {
    QStringList points;
    for (int i = 0; i < count; ++i) {
        const float u = float(QRandomGenerator64::global()->generateDouble());
        const float v = float(QRandomGenerator64::global()->generateDouble());
        // Each point is "x,y" with eight decimals, uniform inside the rectangle.
        points << QStringLiteral("%1,%2")
                      .arg(double(x + u * width), 0, 'f', 8)
                      .arg(double(y + v * height), 0, 'f', 8);
    }
    return points;
}

void AppHelper::seedRandom() {
    const QTime now = QTime::currentTime();
    // The seed is the millisecond within the current minute, 0..59999; std::rand feeds
    // randomFloat.
    std::srand(unsigned(now.second() * 1000 + now.msec()));
}

void AppHelper::sleepMs(int milliseconds) {
    // Zero or negative returns at once.
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}
