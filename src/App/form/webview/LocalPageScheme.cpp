/*
 * Maps addresses of the page scheme onto files inside one folder, and tells which addresses a page
 * window may load.
 */
#include "form/webview/LocalPageScheme.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

const QByteArray LocalPageScheme::Scheme = QByteArrayLiteral("pelorin-page");

// Both the root and the candidate are canonical, so links are followed before the prefix test; the
// trailing "/" keeps a sibling such as "html2" from passing for root "html".
QString LocalPageScheme::resolve(const QString& folder, const QUrl& url) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    const QString relative = QDir::cleanPath(QLatin1Char('/') + url.path());
    const QFileInfo file(root + relative);
    const QString resolved = file.canonicalFilePath();
    // Links and ".." must not lead out of the folder.
    if (resolved.isEmpty() || !file.isFile() || !resolved.startsWith(root + QLatin1Char('/')))
        return QString();
    return resolved;
}

bool LocalPageScheme::isPageUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String(Scheme));
}
