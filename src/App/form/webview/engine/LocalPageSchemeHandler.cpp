/*
 * Answers requests for the local page scheme with files from the folder it was made with. Each
 * file is opened here and handed to the job, which owns it until the job is destroyed.
 */
#include "form/webview/engine/LocalPageSchemeHandler.h"

#include "form/webview/LocalPageScheme.h"

#include "QsLog.h"

#include <QFile>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <memory>

LocalPageSchemeHandler::LocalPageSchemeHandler(const QString& folder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_folder(folder) {}

void LocalPageSchemeHandler::registerScheme() {
    // The static initializer runs once per process, so later calls register nothing again.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(LocalPageScheme::Scheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(
            QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
            QWebEngineUrlScheme::ContentSecurityPolicyIgnored | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered)
}

void LocalPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString path = LocalPageScheme::resolve(m_folder, url);
    // An empty path from resolve fails the job as not found; a file that cannot be opened fails it
    // as a failed request.
    if (path.isEmpty()) {
        QLOG_WARN() << "page not found in the page folder:" << url.path();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto opened = std::make_unique<QFile>(path);
    if (!opened->open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "page file cannot be read:" << path;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The browser reads the file until the job goes away.
    QFile* file = opened.release();
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    // The MIME type comes from the file's name and contents, as the Qt MIME database matches them.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    job->reply(type, file);
}
