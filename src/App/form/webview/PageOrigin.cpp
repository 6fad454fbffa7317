/*
 * Decides whether an address belongs to the program's own pages, by scheme. File addresses must
 * lie under a page root. The page origin host and the page scheme count only without a port.
 * Loopback http counts when its port equals the web server's. https hosts count when listed in the
 * settings, subdomains included. The port and host list are read from settings on every call, so
 * changes apply without a restart. The same port feeds isLocalPage and the REST server's allowed
 * origins.
 */
#include "form/webview/PageOrigin.h"

#include "config/BrowserConfig.h"
#include "config/Configurations.h"
#include "form/webview/LocalPageScheme.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// A stored value that is not a positive integer, such as "0" or "abc", falls back to the config's
// webServerPort.
int webServerPort() {
    const AppConfig& config = Configurations::get()->appConfig;
    // Read from the file each time: the developer tools may move the server.
    const QVariant stored = config.value(QStringLiteral("/Setting/WebServerPort"));
    bool ok = false;
    const int port = stored.toInt(&ok);
    return ok && port > 0 ? port : config.webServerPort;
}

// "A.com, b.org;c.net" yields a.com, b.org and c.net: runs of ";", "," or whitespace split the
// text, and each part is trimmed and lower-cased.
QStringList ownHosts() {
    const QVariant stored =
        Configurations::get()->appConfig.value(QStringLiteral("/Setting/OwnPageHosts"));
    // QSettings hands a comma list back as a list.
    const QString text = stored.type() == QVariant::StringList
                             ? stored.toStringList().join(QLatin1Char(','))
                             : stored.toString();
    QStringList hosts;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[;,\\s]+")))) {
        const QString host = part.trimmed().toLower();
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

// Only paths strictly below the root pass; the root itself does not. An empty canonical root,
// meaning the root is missing, rejects everything.
bool isUnder(const QString& path, const QString& root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QFileInfo file(path);
    // A missing file still has a clean absolute path; links resolve where they lead.
    const QString resolved =
        file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    return resolved.startsWith(canonicalRoot + QLatin1Char('/'));
}

// The host of BrowserConfig::PageOrigin, lower-cased so it can be compared with the lower-cased
// host of the address.
QString pageOriginHost() {
    return QUrl(QLatin1String(BrowserConfig::PageOrigin)).host().toLower();
}
} // namespace

QStringList PageOrigin::pageRoots() {
    const QString root = AppHelper::instance()->GetAppDataPath();
    return {root + QStringLiteral("/InnerWebServer/html"), root + QStringLiteral("/assets/html")};
}

bool PageOrigin::isOwn(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QLatin1String("file")) {
        // A file address with a host names a remote share, never a page root.
        if (!url.host().isEmpty())
            return false;
        const QString path = url.toLocalFile();
        for (const QString& root : pageRoots()) {
            if (isUnder(path, root))
                return true;
        }
        return false;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String(LocalPageScheme::Scheme)) {
        // port() returns -1 only when the address names no port, so an explicit port, even the
        // default one, fails this test.
        if (host == pageOriginHost() && url.port() == -1)
            return true;
    }
    if (scheme == QLatin1String("http") &&
        (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")))
        return url.port(80) == webServerPort();
    if (scheme == QLatin1String("https") && !host.isEmpty()) {
        for (const QString& own : ownHosts()) {
            // The dot in front is required: own host "ex.com" matches "a.ex.com" but not
            // "myex.com".
            if (host == own || host.endsWith(QLatin1Char('.') + own))
                return true;
        }
    }
    return false;
}

bool PageOrigin::isLocalPage(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Unlike isOwn, any file address counts here, wherever it lies.
    if (scheme == QLatin1String("file"))
        return true;
    const QString host = url.host().toLower();
    return scheme == QLatin1String("http") &&
           (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) &&
           url.port(80) == webServerPort();
}

QString PageOrigin::originOf(const QUrl& url) {
    if (url.scheme() == QLatin1String("file"))
        return QStringLiteral("file://");
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

// Both loopback names carry the current server port; the page scheme's origin carries no port.
QStringList PageOrigin::restOrigins() {
    const QString port = QString::number(webServerPort());
    return {QStringLiteral("http://127.0.0.1:") + port, QStringLiteral("http://localhost:") + port,
            QString::fromLatin1(LocalPageScheme::Scheme) + QStringLiteral("://") +
                pageOriginHost()};
}
