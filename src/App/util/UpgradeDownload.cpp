/*
 * Gives the update downloads their shared steps. One replaces an HTTP client and wires up its
 * interceptor. The other builds a download path whose version and suffix cannot name another
 * folder.
 */
#include "util/UpgradeDownload.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"

namespace {

/// A backend text made fit for one file-name part: separators cannot lead into other folders.
QString fileNamePart(QString text) {
    // Slash, backslash and control characters become '_', so version 1.2/../3 becomes 1.2_.._3.
    for (QChar& c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return text;
}

} // namespace

namespace UpgradeDownload {

HttpRequest::RawHttpInterceptor* newClient(const QString& url,
                                           std::unique_ptr<HttpRequest::HttpClient>* client) {
    *client = std::make_unique<HttpRequest::HttpClient>(url);
    auto* interceptor =
        new HttpRequest::RawHttpInterceptor(client->get(), HttpRequest::HttpHelper::instance());
    (*client)->setInterceptor(interceptor);
    return interceptor;
}

QString targetFile(const QString& folder, const QString& lead, const QString& tag,
                   const QString& version, const QString& url) {
    // For setup.exe the suffix is exe. With no dot at all, lastIndexOf gives -1 and the whole URL
    // becomes the suffix before it is sanitised.
    const QString suffix = url.mid(url.lastIndexOf(QLatin1Char('.')) + 1);
    const QString fileName =
        QStringLiteral("%1-%2-%3.%4").arg(lead, tag, fileNamePart(version), fileNamePart(suffix));
    // Lead and tag go into the name unchanged.
    AppHelper::mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

} // namespace UpgradeDownload
