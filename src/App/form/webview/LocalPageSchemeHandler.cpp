/*
 * Serves one folder to the web engine under its own scheme. registerScheme declares the scheme
 * once per process, with host syntax and its flags. requestStarted maps each request path to a
 * file inside the folder, replies with the open file and a guessed MIME type, and otherwise fails
 * the job as not found or as failed.
 */
#include "form/webview/LocalPageSchemeHandler.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray LocalPageSchemeHandler::Scheme = QByteArrayLiteral("pelorin-page");

LocalPageSchemeHandler::LocalPageSchemeHandler(const QString& folder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_folder(folder) {}

void LocalPageSchemeHandler::registerScheme() {
    // The lambda that initialises the static runs once, so later calls register nothing.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(Scheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(
            QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
            QWebEngineUrlScheme::ContentSecurityPolicyIgnored | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered)
}

// For root /data/html and URL path /a/b.css the result is /data/html/a/b.css. Path "/" names the
// root itself, which is not a file and so is refused.
QString LocalPageSchemeHandler::resolve(const QString& folder, const QUrl& url) {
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

void LocalPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString path = resolve(m_folder, url);
    if (path.isEmpty()) {
        QLOG_WARN() << "page not found in the page folder:" << url.path();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The file is allocated on the heap because the job reads it after this method returns; it is
    // deleted here only when opening fails, and otherwise when the job is destroyed.
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "page file cannot be read:" << path;
        delete file;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The browser reads the file until the job goes away.
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    // mimeTypeForFile looks at both the file name and the contents.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    job->reply(type, file);
}

bool LocalPageSchemeHandler::isPageUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String(Scheme));
}
