#include "util/AppHelper.h"

#include "config/BuildDefaults.h"
#include "config/Configurations.h"
#include "systems/DesktopLauncher.h"
#include "systems/UserProcess.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>

#include <sys/syscall.h>
#include <unistd.h>

AppHelper* AppHelper::instance() {
    // Never destroyed: helpers may still ask for paths while other statics are torn down.
    static AppHelper* const helper = new AppHelper;
    return helper;
}

QString AppHelper::resolveDataRoot(const QString& appDir, const QString& userDataDir,
                                   const QString& appName) {
    if (QFileInfo::exists(appDir + QStringLiteral("/config/pelorin.ini"))) {
        QLOG_DEBUG() << "GetAppDataPath:" << appDir;
        return appDir;
    }
    const int at = appName.isEmpty() ? -1 : userDataDir.lastIndexOf(appName);
    if (at < 0)
        return userDataDir;
    return userDataDir.left(at) + QStringLiteral("morvanetavrel");
}

QString AppHelper::GetAppDataPath() {
    if (m_dataRoot.isEmpty())
        m_dataRoot =
            resolveDataRoot(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                            QCoreApplication::applicationName());
    return m_dataRoot;
}

QString AppHelper::applicationDirPath() {
    return QCoreApplication::applicationDirPath();
}

QString AppHelper::appDirPath() {
    static const QString dir = QCoreApplication::applicationDirPath();
    return dir;
}

void AppHelper::mkpath(const QString& dir) {
    QDir d(dir);
    if (!d.exists())
        d.mkpath(QStringLiteral("."));
}

void AppHelper::mkpathInDataDir(const QString& relative) {
    mkpath(GetAppDataPath() + relative);
}

bool AppHelper::clearDataDir(const QString& relative, const QString& keepList) {
    const QString dir = GetAppDataPath() + relative;
    if (!QFileInfo::exists(dir))
        return true;
    return removeDirExcept(dir, keepList);
}

bool AppHelper::removeDirExcept(const QString& dir, const QString& keepList) {
    QDir folder(dir);
    if (!folder.exists())
        return true;
    const QStringList keep = keepList.split(QLatin1Char(','));
    bool failed = false;

    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || !entry.isDir()) {
            // A link goes as a link: changing its permissions would change its target.
            if (!entry.isSymLink())
                QFile::setPermissions(path, QFileDevice::WriteOwner);
            if (!QFile::remove(path)) {
                QLOG_DEBUG() << "can't remove : " << path;
                failed = true;
            }
        } else if (!removeDirExcept(path, keepList)) {
            failed = true;
        }
    }

    const QStringList visible =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (visible.isEmpty() && !QDir().rmdir(folder.absolutePath()))
        failed = true;
    return !failed;
}

bool AppHelper::removeFile(const QString& path) {
    return QFile::remove(path);
}

void AppHelper::writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write(bytes);
}

void AppHelper::openLocalFile(const QString& path) {
    DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(path));
}

bool AppHelper::copyFileIfAbsent(const QString& source, const QString& target) {
    return QFile::exists(source) && !QFile::exists(target) && QFile::copy(source, target);
}

unsigned long AppHelper::findProcessId(const char* exeName) {
    const QString wanted = QString::fromUtf8(exeName);
    if (wanted.isEmpty())
        return 0;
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
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "process " << wanted << "found";
            return pid;
        }
    }
    return 0;
}

int AppHelper::openProcess(unsigned long pid) {
    if (pid == 0)
        return -1;
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

bool AppHelper::isWindows11() {
    return false;
}

QString AppHelper::findMySqlPath() {
    QString found;
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    for (const QString& entry : entries)
        if (entry.contains(QLatin1String("MySql"), Qt::CaseInsensitive))
            found = entry;
    return found.isEmpty() ? qEnvironmentVariable("SQL_PATH") : found;
}

QString AppHelper::apiBaseUrl() {
    const AppConfig& config = Configurations::get()->appConfig;
    QString host = config.appServer;
    if (host.isEmpty())
        host = QStringLiteral(PELORIN_APP_SERVER);
    if (host.isEmpty()) {
        // Said once per run; without a host the services send nothing (HttpClient).
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            QLOG_WARN() << "The application server is not configured (/Setting/AppServer)";
        return QString();
    }
    // A refused value sends nothing either (HttpClient), as an unset one.
    const QString root = serverRoot(QStringLiteral("/Setting/AppServer"), host);
    return root.isEmpty() ? QString() : root + QStringLiteral("/api/");
}

QScreen* AppHelper::getCurrentScreen(const QPoint* point) {
    try {
        const QPoint at = point ? *point : QCursor::pos();
        const auto inRange = [](int v) { return v >= 0 && v <= 1000000; };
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
    for (QFile* file : qAsConst(m_rawDumpFiles)) {
        file->close();
        file->deleteLater();
    }
    m_rawDumpFiles.clear();
}

void AppHelper::closeRawDumpFile(int channel) {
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
    if (channel == 0)
        fileName += QStringLiteral(".sbc");
    else if (channel == 1)
        fileName += QStringLiteral(".pcm");
    auto file =
        std::make_unique<QFile>(GetAppDataPath() + QStringLiteral("/record/rawdata/") + fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN() << "Fail to create or open raw file for testing";
        return;
    }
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
    return file ? file->write(bytes) : -1;
}

bool AppHelper::callProgram(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    QLOG_DEBUG() << "call program: " << fileName;
    const QString appDir = QDir::cleanPath(applicationDirPath());
    const QString program = QDir::cleanPath(appDir + QLatin1Char('/') + path);
    // The path comes from a query: it may name only programs of the program folder.
    if (fileName.isEmpty() || !program.startsWith(appDir + QLatin1Char('/'))) {
        QLOG_WARN() << "call program refused, outside the program folder:" << path;
        return false;
    }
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

QString AppHelper::resourcePath(const QString& path) {
    const QString full = QFileInfo(applicationDirPath() + path).absoluteFilePath();
    if (QFileInfo::exists(full))
        return full;
    QLOG_ERROR() << "资源不存在!:" << full;
    return QString();
}

void AppHelper::ensureDir(const QString& path) {
    QString dir = path;
    if (!path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1String(":/")))
        dir = QStringLiteral("%1/%2").arg(appDirPath(), path);
    mkpath(dir);
}
