#include "OsHelperWin.h"

#include "DesktopEntry.h"
#include "InstalledApplications.h"
#include "PulseAudioProbe.h"
#include "ShortcutManager.h"
#include "UserProcess.h"
#include "WinHook.h"
#include "util/Notices.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>

#ifndef PELORIN_ROOTS_PEM_MD5
#define PELORIN_ROOTS_PEM_MD5 ""
#endif

namespace {
const int kToastMs = 2000;
const int kXdgMimeTimeoutMs = 10000;

QString programPath() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

/// Makes the entry the default handler of the type through xdg-mime.
bool setDefaultHandler(const QString& entryName, const QString& mimeType, QString* failure) {
    UserProcess xdgMime;
    xdgMime.setProcessChannelMode(QProcess::MergedChannels);
    xdgMime.start(QStringLiteral("xdg-mime"), {QStringLiteral("default"), entryName, mimeType});
    if (!xdgMime.waitForStarted(kXdgMimeTimeoutMs)) {
        *failure = QStringLiteral("cannot start: ") + xdgMime.errorString();
        return false;
    }
    if (!xdgMime.waitForFinished(kXdgMimeTimeoutMs)) {
        xdgMime.kill();
        xdgMime.waitForFinished(1000);
        *failure = QStringLiteral("did not finish");
        return false;
    }
    if (xdgMime.exitStatus() != QProcess::NormalExit || xdgMime.exitCode() != 0) {
        *failure = QStringLiteral("failed with %1: %2")
                       .arg(xdgMime.exitCode())
                       .arg(QString::fromLocal8Bit(xdgMime.readAll()).trimmed());
        return false;
    }
    return true;
}

bool isValidScheme(const QString& scheme) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return pattern.match(scheme).hasMatch();
}
} // namespace

OsHelperWin::~OsHelperWin() {
    WinHook::unregisterHotkey(QString());
}

void OsHelperWin::registerHotkey(QString name, HotkeyHandler handler) {
    WinHook::registerHotkey(name, std::move(handler));
}

void OsHelperWin::unregisterHotkey(QString name) {
    WinHook::unregisterHotkey(name);
}

void OsHelperWin::setHotkeysPaused(bool paused) {
    WinHook::setPaused(paused);
}

bool OsHelperWin::is64BitSystem() {
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch == QLatin1String("x86_64") || arch == QLatin1String("arm64") ||
           arch == QLatin1String("ia64");
}

QVector<SoftwareInfo> OsHelperWin::installedSoftware() {
    QVector<SoftwareInfo> result;
    try {
        InstalledApplications::scan(result);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return result;
}

bool OsHelperWin::setAutoStart(bool enable, bool showToast) {
    try {
        const QString name = QCoreApplication::applicationName();
        const QString entryPath = ShortcutManager::startupShortcutPath();
        if (enable) {
            const QString path = programPath();
            ShortcutManager::createStartupShortcut(path, QStringLiteral("-h"));
            const bool exists = ShortcutManager::startupShortcutExists();
            if (!exists) {
                QLOG_DEBUG() << "[setAutoStart] StartupLink doesn't exist!";
            }
            if (exists) {
                if (showToast)
                    notices::toast(0,
                                   LangHelper::getUIString(QStringLiteral("zqdszcg"),
                                                           QStringLiteral("自启动设置成功")),
                                   kToastMs);
                QLOG_TRACE() << "[setAutoStart] setting:" << entryPath << ", path :" << path
                             << ",application_name:" << name;
                return true;
            }
            if (showToast)
                notices::toast(0,
                               LangHelper::getUIString(
                                   QStringLiteral("zqdszsb"),
                                   QStringLiteral("自启动设置失败, 请检测设置是否被系统软件拦截")),
                               kToastMs);
            return false;
        }

        ShortcutManager::removeStartupShortcut();
        const bool left = ShortcutManager::startupShortcutExists();
        if (left) {
            QLOG_DEBUG() << "[setAutoStart] Failed to remove startup link!";
        }
        if (!left) {
            if (showToast)
                notices::toast(0,
                               LangHelper::getUIString(QStringLiteral("zdgqxcg"),
                                                       QStringLiteral("自启动取消成功")),
                               kToastMs);
            QLOG_TRACE() << "[setAutoStart] remove setting:" << entryPath
                         << ", application_name:" << name;
            return true;
        }
        if (showToast)
            notices::toast(0,
                           LangHelper::getUIString(
                               QStringLiteral("zqdqxsb"),
                               QStringLiteral("自启动取消失败, 请检测设置是否被系统软件拦截")),
                           kToastMs);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

QString OsHelperWin::urlSchemeEntryPath(const QString& scheme) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/applications/") + scheme +
           QStringLiteral("-url-handler.desktop");
}

bool OsHelperWin::registerUrlScheme(QString scheme) {
    // The scheme names a file: anything but a plain scheme could point outside the folder.
    if (!isValidScheme(scheme)) {
        QLOG_WARN() << "registerUrlScheme: not a URL scheme:" << scheme;
        return false;
    }
    const QString exe = programPath();
    const QString path = urlSchemeEntryPath(scheme);
    if (path.isEmpty()) {
        QLOG_WARN() << "registerUrlScheme: no data folder for" << scheme;
        return false;
    }
    const QString exec = DesktopEntry::quoteExecArgument(exe) + QStringLiteral(" %u");
    bool readable = false;
    const DesktopEntry existing = DesktopEntry::read(path, &readable);
    // Only an entry written as now counts: an older one quoted a plain path, which the generic
    // xdg-open cannot run, and is written again.
    if (readable && existing.value(QStringLiteral("Exec")).compare(exec, Qt::CaseInsensitive) == 0)
        return true;

    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    DesktopEntry entry;
    entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(QStringLiteral("Name"),
                   QStringLiteral("URL:") + scheme + QStringLiteral(" Protocol"));
    entry.setValue(QStringLiteral("Exec"), exec);
    entry.setValue(QStringLiteral("MimeType"), mimeType + QLatin1Char(';'));
    entry.setValue(QStringLiteral("NoDisplay"), QStringLiteral("true"));
    QString error;
    if (!entry.write(path, &error)) {
        QLOG_WARN() << "registerUrlScheme: cannot write" << path << ":" << error;
        return false;
    }

    QString failure;
    if (!setDefaultHandler(QFileInfo(path).fileName(), mimeType, &failure)) {
        // A half-done registration would read as done at the next start; take it back.
        QFile::remove(path);
        QLOG_WARN() << "registerUrlScheme: xdg-mime" << failure;
        return false;
    }
    QLOG_INFO() << "Schema URL registered:" << scheme << "," << exe;
    return true;
}

bool OsHelperWin::isAutoStart() {
    try {
        return ShortcutManager::startupShortcutExists();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool OsHelperWin::IsMicrophoneMuted() {
    try {
        QLOG_DEBUG() << "IsMicrophoneMuted"
                     << " Started!";
        PulseAudioProbe probe;
        QString error;
        if (!probe.connect(&error)) {
            QLOG_DEBUG() << "Failed to connect to the sound server:" << error;
            return false;
        }
        const QString source = probe.defaultSourceName();
        if (source.isEmpty()) {
            QLOG_DEBUG() << "Failed to get default audio endpoint";
            return false;
        }
        PulseAudioProbe::SourceState state;
        if (!probe.sourceState(source, &state)) {
            QLOG_DEBUG() << "Failed to activate endpoint volume";
            return false;
        }
        if (state.muted)
            return true;
        QLOG_DEBUG() << "IsMicrophoneMuted"
                     << " Stop!";
        return state.volumeIsZero;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool OsHelperWin::CheckMicrophonePermission() {
    try {
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
        if (device.isNull()) {
            QLOG_DEBUG() << "CheckMicrophonePermission"
                         << " no input device";
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setCodec(QStringLiteral("audio/pcm"));
        QAudioInput input(device, format);
        QIODevice* io = input.start();
        const bool opened = io != nullptr && input.error() == QAudio::NoError &&
                            input.state() != QAudio::StoppedState;
        input.stop();
        if (!opened) {
            QLOG_DEBUG() << "CheckMicrophonePermission"
                         << " failed:" << input.error();
            return false;
        }
        QLOG_DEBUG() << "CheckMicrophonePermission"
                     << " Successed!";
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    // A check that broke down has not shown that the microphone can be opened.
    return false;
}

bool OsHelperWin::isAudioServiceRunning() {
    try {
        PulseAudioProbe probe;
        QString error;
        if (!probe.connect(&error)) {
            QLOG_DEBUG() << "Windows Audio 服务未运行" << error;
            return false;
        }
        QLOG_DEBUG() << "Windows Audio 服务正在运行";
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool OsHelperWin::registryKeyHasValues(QString keyPath) {
    QLOG_DEBUG() << "registryKeyHasValues: no registry on this system:" << keyPath;
    return false;
}

bool OsHelperWin::isProcessRunning(QString processName) {
    try {
        if (processName.isEmpty())
            return false;
        const QDir proc(QStringLiteral("/proc"));
        const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& pid : entries) {
            bool numeric = false;
            pid.toLongLong(&numeric);
            if (!numeric)
                continue;
            const QString base = proc.absoluteFilePath(pid);
            QString exe = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/exe"))).fileName();
            exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
            if (exe == processName)
                return true;
            QFile comm(base + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(comm.readAll()).trimmed() == processName)
                return true;
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool OsHelperWin::checkGoogleAsrEnvironment() {
    const QString path = qEnvironmentVariable("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
    if (path.isEmpty()) {
        QLOG_DEBUG() << "[Google ASR 环境] No environment variable "
                        "GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!\n";
        return false;
    }
    QLOG_DEBUG()
        << "[Google ASR 环境] Environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH has value "
        << path << ", pass!\n";
    if (!QFile::exists(path)) {
        QLOG_DEBUG() << "[Google ASR 环境] File " << path << " not exist, fail\n";
        return false;
    }
    QLOG_DEBUG() << "[Google ASR 环境] File " << path << " exists, pass!\n";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_DEBUG() << "[Google ASR 环境] Can't open file:" << path;
        return false;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file)) {
        QLOG_DEBUG() << "[Google ASR 环境] Can't read data from file:" << path;
        return false;
    }
    const QString digest = QString::fromLatin1(md5.result().toHex());
    if (digest == QLatin1String(PELORIN_ROOTS_PEM_MD5)) {
        QLOG_DEBUG() << "[Google ASR 环境] file verify pass!\n";
        return true;
    }
    QLOG_DEBUG() << "[Google ASR 环境] file verify fail!\n";
    return false;
}

QString OsHelperWin::getEnvVariable(QString name) {
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString OsHelperWin::loggableValue(const QString& name, const QString& value) {
    static const QRegularExpression secretName(
        QStringLiteral("token|password|passwd|secret|key|sign|authorization|credential"),
        QRegularExpression::CaseInsensitiveOption);
    if (!value.isEmpty() && secretName.match(name).hasMatch())
        return QStringLiteral("***");
    return withoutCredentials(value);
}

QString OsHelperWin::loggableProxy(const QString& proxy) {
    const QString bare = withoutCredentials(proxy);
    return bare.size() <= 15 ? bare : bare.left(14);
}

QString OsHelperWin::withoutCredentials(const QString& value) {
    // A scheme with any user part, or a bare "user:password@host".
    static const QRegularExpression withScheme(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@"));
    static const QRegularExpression bare(QStringLiteral("^[^/@\\s:]*:[^/@\\s]*@"));
    QString out = value;
    out.replace(withScheme, QStringLiteral("\\1"));
    out.replace(bare, QString());
    return out;
}

QString OsHelperWin::withMaskedPassword(const QString& value) {
    // The user part ends at the last "@" before the host: a password may hold an "@" itself.
    static const QRegularExpression userPart(
        QStringLiteral("^((?:[A-Za-z][A-Za-z0-9+.-]*://)?[^/@\\s:]*:)[^/\\s]*@"));
    QString out = value;
    out.replace(userPart, QStringLiteral("\\1***@"));
    return out;
}

bool OsHelperWin::SetEnvVariable(QString name, QString value) {
    if (name.isEmpty())
        return false;
    const QByteArray key = name.toLocal8Bit();
    errno = 0;
    const bool ok = value.isEmpty() ? qunsetenv(key.constData())
                                    : qputenv(key.constData(), value.toLocal8Bit());
    const int error = errno;
    if (!ok) {
        QLOG_ERROR() << "SetEnvVariable - " << name << "=" << loggableValue(name, value)
                     << ", failed with error: " << error;
    }
    QLOG_INFO() << "SetEnvVariable (Current Process) - " << name << ":"
                << loggableValue(name, getEnvVariable(name));
    return ok;
}

QStringList OsHelperWin::dumpAudioInputDevices() {
    QSet<QString> names;
    try {
        const QAudioDeviceInfo defaultDevice = QAudioDeviceInfo::defaultInputDevice();
        const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
        for (const QAudioDeviceInfo& device : devices) {
            QLOG_DEBUG() << "Device Name:" << device.deviceName();
            QLOG_DEBUG() << "Supported Codecs:" << device.supportedCodecs();
            QLOG_DEBUG() << "Supported Sample Rates:" << device.supportedSampleRates();
            QLOG_DEBUG() << "Is Default Input Device:" << (device == defaultDevice);
            QLOG_DEBUG() << "--------------------------------------";
            names.insert(device.deviceName());
        }
    } catch (...) {
        QLOG_DEBUG() << "exception occured when call QAudioDeviceInfo::availableDevices!";
        return QStringList();
    }
    return names.values();
}
