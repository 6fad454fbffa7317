/*
 * Runs blocking HTTP calls: each public call builds a URL from the base address, the path and the
 * stored query pairs, sends it on a manager local to that call, then spins a local event loop in
 * wait until that manager reports the reply finished. param and formParam only collect pairs, and
 * setAuthorization only stores a header, before Get or Post reads them, so those setters must come
 * before the send. Every outcome is logged with secrets masked through HttpLogMask and
 * percent-escapes decoded for reading. The reply is scheduled for deletion at the end of each call
 * except PostEmpty.
 */
#include "orm/http/HttpClientSync.h"

#include "HttpLogMask.h"
#include "orm/http/QueryValue.h"
#include "util/Notices.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace HttpRequest {

namespace {

const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
const QString kJsonContentType = QStringLiteral("application/json; charset=utf-8");

QString prefix(const char* operation) {
    return QStringLiteral("HttpRequest::HttpClientSync::%1() - ").arg(QLatin1String(operation));
}

// Log text only: percent-escapes left by masking or by the reply URL become readable characters
// again.
QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString maskedBody(const QByteArray& body) {
    return decoded(QString::fromUtf8(HttpLogMask::maskBody(body)));
}

QString requestText(const QString& url, const QString& request) {
    return QStringLiteral("Url: %1, Request: %2").arg(url, request);
}

} // namespace

// The base is joined to each path by plain concatenation, so any separating slash must come from
// one of the two.
HttpClientSync::HttpClientSync(const QString& baseUrl) : baseUrl(baseUrl) {}

// Each call appends another pair, so a repeated name is sent once per call rather than replaced.
void HttpClientSync::param(const QString& name, const QVariant& value) {
    urlQuery.addQueryItem(literalQueryValue(name), literalQueryValue(value.toString()));
}

void HttpClientSync::formParam(const QString& name, const QVariant& value) {
    formQuery.addQueryItem(literalQueryValue(name), literalQueryValue(value.toString()));
}

void HttpClientSync::setAuthorization(const QString& value) {
    authorization = value;
}

// The manager is created for a single call, so its first finished signal belongs to that call's
// reply. With allowUserInput false the loop runs timers and network events but holds back clicks
// and keys until the reply arrives.
void HttpClientSync::wait(QNetworkAccessManager& manager, bool allowUserInput) {
    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    loop.exec(allowUserInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

// The two sets are decoded and masked on their own and joined with no separator between them.
QString HttpClientSync::pairsText() const {
    return HttpLogMask::maskQueryText(urlQuery.toString(QUrl::FullyDecoded)) +
           HttpLogMask::maskQueryText(formQuery.toString(QUrl::FullyDecoded));
}

// Lowercased first, so "JPEG" and "jpeg" both give image/jpeg; a suffix not listed, such as "txt",
// gives an empty string, which UploadFile takes as a refusal.
QString HttpClientSync::contentTypeForSuffix(const QString& suffix) {
    const QString s = suffix.toLower();
    if (s == QLatin1String("png"))
        return QStringLiteral("image/png; charset=utf-8");
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg; charset=utf-8");
    if (s == QLatin1String("gif"))
        return QStringLiteral("image/gif; charset=utf-8");
    if (s == QLatin1String("apk"))
        return QStringLiteral("application/vnd.android.package-archive; charset=utf-8");
    if (s == QLatin1String("mp3"))
        return QStringLiteral("audio/mp3; charset=utf-8");
    if (s == QLatin1String("mp4"))
        return QStringLiteral("video/mpeg4; charset=utf-8");
    if (s == QLatin1String("avi"))
        return QStringLiteral("video/avi; charset=utf-8");
    return {};
}

// Builds its URL from both pair sets, since a GET has no body to carry the form pairs.
QByteArray HttpClientSync::Get(const QString& path, bool allowUserInput) {
    QString url = baseUrl + path;
    if (!urlQuery.isEmpty())
        url += QLatin1Char('?') + urlQuery.toString(QUrl::FullyEncoded);
    // The separator depends on whether a query already started: with one URL pair and one form
    // pair, "a=1" and "b=2" give "?a=1&b=2"; with only the form pair, "?b=2".
    if (!formQuery.isEmpty())
        url += (urlQuery.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) +
               formQuery.toString(QUrl::FullyEncoded);

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    // An authorization header switches the request from the form content type to the JSON one.
    if (!authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization.toLocal8Bit());
        request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType);
    }

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(request);
    wait(manager, allowUserInput);
    // Read before the error check, so the caller gets the body of an error reply as well.
    const QByteArray body = reply->readAll();
    // The logged URL leaves out the query; the pairs appear separately, masked.
    const QString logRequest = requestText(baseUrl + path, pairsText());
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_ERROR() << prefix("Get") + logRequest +
                            QStringLiteral("Network Ex: %1")
                                .arg(decoded(HttpLogMask::maskErrorText(reply->errorString(),
                                                                        reply->url()))) +
                            maskedBody(body);
    } else {
        QLOG_INFO() << prefix("Get") + logRequest +
                           QStringLiteral("Response: %1").arg(maskedBody(body));
    }
    reply->deleteLater();
    return body;
}

// Unlike Get, the form pairs travel as the encoded request body and only the URL pairs go into the
// query string.
QByteArray HttpClientSync::Post(const QString& path, bool allowUserInput) {
    QString url = baseUrl + path;
    if (!urlQuery.isEmpty())
        url += QLatin1Char('?') + urlQuery.toString(QUrl::FullyEncoded);

    QNetworkRequest request{QUrl(url)};
    if (!authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization.toLocal8Bit());
        request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType);
    }
    const QByteArray payload = formQuery.toString(QUrl::FullyEncoded).toUtf8();

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, payload);
    wait(manager, allowUserInput);
    const QString logRequest = requestText(baseUrl + path, maskedBody(payload));
    QByteArray result;
    if (reply->error() != QNetworkReply::NoError) {
        QLOG_INFO() << prefix("Post") + logRequest +
                           QStringLiteral("Network Ex: %1")
                               .arg(decoded(
                                   HttpLogMask::maskErrorText(reply->errorString(), reply->url())));
        // Only refused connections, unknown hosts and timeouts count as an unreachable server;
        // other errors are logged without telling the user.
        const auto error = reply->error();
        const bool serverUnreachable = error == QNetworkReply::ConnectionRefusedError ||
                                       error == QNetworkReply::HostNotFoundError ||
                                       error == QNetworkReply::TimeoutError;
        // The notice appears only while the application is in the foreground.
        if (serverUnreachable && QGuiApplication::applicationState() == Qt::ApplicationActive)
            notices::message(
                LangHelper::getUIString(QStringLiteral("fwqjjqq"),
                                        QStringLiteral("服务器拒绝了请求, 或者服务还没有开始! ")),
                0);
    } else {
        result = reply->readAll();
        QLOG_TRACE() << prefix("Post") + logRequest +
                            QStringLiteral("Response: %1").arg(maskedBody(result));
    }
    reply->deleteLater();
    return result;
}

// Always posts an empty JSON object with the JSON content type; the result is only whether the
// request ended without a network error.
bool HttpClientSync::PostEmpty(const QString& path) {
    QNetworkRequest request{QUrl(baseUrl + path)};
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization.toLocal8Bit());
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, QByteArrayLiteral("{}"));
    wait(manager, false);
    // The reply body is read and dropped.
    reply->readAll();
    return reply->error() == QNetworkReply::NoError;
}

// The query is appended exactly as given, so the caller must have percent-encoded it already.
bool HttpClientSync::DownloadFile(const QString& path, const QByteArray& query) {
    QString url = baseUrl + path;
    if (!query.isEmpty())
        url += QLatin1Char('?') + QString::fromUtf8(query);
    QLOG_INFO() << prefix("DownloadFile") +
                       requestText(baseUrl + path,
                                   HttpLogMask::maskQueryText(QString::fromUtf8(query)));

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(request);
    wait(manager, false);
    // Only the transfer's success is reported; the downloaded bytes are not read or kept.
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (!ok) {
        QLOG_INFO() << prefix("DownloadFile") + QStringLiteral("Network Ex (download fail): %1")
                                                    .arg(decoded(HttpLogMask::maskErrorText(
                                                        reply->errorString(), reply->url())));
    }
    reply->deleteLater();
    return ok;
}

QByteArray HttpClientSync::UploadFile(const QString& path, const QString& localFile,
                                      const QByteArray& query) {
    const QFileInfo info(localFile);
    const QString contentType = contentTypeForSuffix(info.suffix());
    if (contentType.isEmpty()) {
        QLOG_INFO() << prefix("UploadFile") +
                           QStringLiteral("File(%1) format unknown").arg(localFile);
        return {};
    }
    // Opened before anything is built: an unreadable file would otherwise go out as an empty
    // part that the server takes for a real upload.
    auto file = std::make_unique<QFile>(localFile);
    if (!file->open(QIODevice::ReadOnly)) {
        QLOG_INFO() << prefix("UploadFile") + QStringLiteral("File(%1) cannot be opened: %2")
                                                  .arg(localFile, file->errorString());
        return {};
    }

    // Line breaks are removed and quotes escaped so that the name cannot end the
    // Content-Disposition header early or add a header of its own.
    QString fileName = info.fileName();
    fileName.remove(QLatin1Char('\r'));
    fileName.remove(QLatin1Char('\n'));
    fileName.replace(QLatin1String("\""), QLatin1String("\\\""));

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%1\"").arg(fileName));
    // Ownership passes from the unique pointer to the multipart object, which then frees the file
    // with itself.
    file->setParent(multiPart);
    part.setBodyDevice(file.release());
    multiPart->append(part);

    // The "?" is added even when the query is empty.
    const QString url = baseUrl + path + QLatin1Char('?') + QString::fromUtf8(query);
    QLOG_INFO() << prefix("UploadFile") +
                       requestText(baseUrl + path,
                                   HttpLogMask::maskQueryText(QString::fromUtf8(query)));

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(url)), multiPart);
    // Parented to the reply so that the multipart body, and through it the file, lives until the
    // reply is deleted.
    multiPart->setParent(reply);
    wait(manager, false);
    QByteArray result;
    if (reply->error() == QNetworkReply::NoError) {
        result = reply->readAll();
        QLOG_INFO() << prefix("UploadFile") +
                           QStringLiteral("Response: %1").arg(maskedBody(result));
    } else {
        QLOG_INFO() << prefix("UploadFile") + QStringLiteral("Network Ex: %1")
                                                  .arg(decoded(HttpLogMask::maskErrorText(
                                                      reply->errorString(), reply->url())));
    }
    reply->deleteLater();
    return result;
}

} // namespace HttpRequest
