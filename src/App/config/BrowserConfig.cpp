/*
 * Turns the settings record into the embedded browser's configuration and hands it on.
 * fromSettings builds the storage paths, user agent, locale and an ordered list of Chromium
 * switches. chromiumFlags joins the switches into one command line, and applyEnvironment puts that
 * line and the remote debugging address into the environment QtWebEngine reads. setCurrent stores
 * one process-wide copy and marks it pending, so the profile takes it later.
 */
#include "config/BrowserConfig.h"

#include "QsLog.h"
#include "config/AppConfig.h"
#include "config/language/Languages.h"

#include <QDebug>
#include <QDir>

#include <unistd.h>

const char* const BrowserConfig::PageOrigin = "http://QCefViewDoc";
bool BrowserConfig::s_configPending = false;

namespace {
// A function-local static, so the copy exists on its first use from any caller.
BrowserConfig& currentConfig() {
    static BrowserConfig config;
    return config;
}
} // namespace

QString BrowserConfig::userAgentText() {
    // Pages and the backend read the Windows wording; it stays as they expect it.
    return QStringLiteral("QPelorin %1 Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 "
                          "(KHTML, like Gecko) Chrome/109.0.2414.120 Safari/537.36")
        .arg(QStringLiteral("Customization_MorvaneTavrel"));
}

BrowserConfig BrowserConfig::fromSettings(const AppConfig& config, const QString& dataRoot) {
    BrowserConfig browser;
    browser.cachePath = dataRoot + QStringLiteral("/Cache/cef");
    browser.persistentStoragePath = browser.cachePath;
    browser.userAgent = userAgentText();
    qDebug().noquote() << "ua:" << browser.userAgent;
    browser.bridgeObjectName = QStringLiteral("CallBridge");
    browser.backgroundColor = Qt::white;
    // value() gives an invalid QVariant for an untrusted file or an absent key; that reads as
    // false, so debugging stays off.
    browser.remoteDebugging = config.value(QStringLiteral("/Debug/EnableRemoteDebugging")).toBool();
    if (browser.remoteDebugging) {
        browser.remoteDebuggingAddress = QStringLiteral("127.0.0.1:%1").arg(RemoteDebuggingPort);
    }

    browser.locale = toLocaleCode(config.language);
    QLOG_DEBUG() << "AppConfig.language:" << config.language
                 << ", browser language:" << browser.locale;
    browser.switches.append({QStringLiteral("lang"), browser.locale});

    const QVariant gpu = config.value(QStringLiteral("/Setting/EnableGpu"));
    // isValid is checked first, so an absent key leaves the GPU off.
    browser.gpu = gpu.isValid() && gpu.toBool();
    if (browser.gpu) {
        QLOG_DEBUG() << "Enable GPU";
        browser.switches.append({QStringLiteral("enable-plugins"), QString()});
        browser.switches.append({QStringLiteral("enable-gpu"), QString()});
    } else {
        QLOG_DEBUG() << "Disable GPU";
        browser.switches.append({QStringLiteral("disable-plugins"), QString()});
        browser.switches.append({QStringLiteral("disable-gpu"), QString()});
    }
    browser.switches.append({QStringLiteral("enable-media-stream"), QString()});
    browser.switches.append({QStringLiteral("renderer-process-limit"), QStringLiteral("1")});
    if (browser.remoteDebugging) {
        // Only the debugging page itself may open the DevTools socket, never any origin.
        browser.switches.append({QStringLiteral("remote-allow-origins"),
                                 QStringLiteral("http://") + browser.remoteDebuggingAddress});
    }
    browser.pageFolder =
        QDir::toNativeSeparators(QDir(dataRoot).filePath(QStringLiteral("assets/html")));
    return browser;
}

// Example: ("lang","en") and ("disable-gpu","") with noSandbox give "--lang=en --disable-gpu
// --no-sandbox".
QByteArray BrowserConfig::chromiumFlags(bool noSandbox) const {
    QStringList parts;
    for (const auto& entry : switches) {
        QString part = QStringLiteral("--") + entry.first;
        if (!entry.second.isEmpty())
            part += QLatin1Char('=') + entry.second;
        parts << part;
    }
    if (noSandbox)
        parts << QStringLiteral("--no-sandbox");
    return parts.join(QLatin1Char(' ')).toUtf8();
}

void BrowserConfig::applyEnvironment() const {
    // Flags already set in the environment are kept in front, separated by a space. The sandbox is
    // dropped only when the effective user is root.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += chromiumFlags(geteuid() == 0);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // When off, the variable is unset, so a value inherited from the parent environment cannot
    // turn debugging on.
    if (remoteDebugging)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", remoteDebuggingAddress.toUtf8());
    else
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

const BrowserConfig& BrowserConfig::current() {
    return currentConfig();
}

// Copies the whole configuration; the pending flag is what makes profile() apply it again.
void BrowserConfig::setCurrent(const BrowserConfig& config) {
    currentConfig() = config;
    s_configPending = true;
}
