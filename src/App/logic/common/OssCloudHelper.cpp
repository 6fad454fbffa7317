/*
 * Signs and sends object-storage requests. Each call reads an Account from the settings and builds
 * an HMAC-SHA1 signature over the verb, the content lines, the date and "/bucket/key". It then
 * either PUTs a file through FilePut or builds a GET URL signed in its query. An upload streams
 * the file and folds every sent byte into a CRC-64; the reply counts only if it is 2xx, whole and
 * agrees with the service's CRC header. The only shared state is the transfer timeout and the test
 * uploader, and each failure is logged with a code, a message and a request id before an empty
 * text is returned.
 */
#include "logic/common/OssCloudHelper.h"

#include "HttpLogMask.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/Crc64.h"
#include "logic/common/FilePut.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>

namespace {

// Atomic because the setter and the uploads may run on different threads; each upload reads the
// value when it calls FilePut.
std::atomic<int> g_timeoutMs{15000};

// The service guesses nothing from an octet stream; the callers store WAV bytes as they are.
const QByteArray kContentType = QByteArrayLiteral("application/octet-stream");

/// The service's error document: <Error><Code/><Message/><RequestId/>…</Error>.
struct ServiceError {
    QString code;
    QString message;
    QString requestId;
};

// Takes the text of any element with these names wherever it sits, and a later one overwrites an
// earlier one. An empty or malformed body ends the walk and leaves the fields not yet read empty.
ServiceError readServiceError(const QByteArray& body) {
    ServiceError error;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("Code"))
            error.code = xml.readElementText();
        else if (name == QLatin1String("Message"))
            error.message = xml.readElementText();
        else if (name == QLatin1String("RequestId"))
            error.requestId = xml.readElementText();
    }
    return error;
}

} // namespace

OssCloudHelper::Account OssCloudHelper::Account::fromSettings() {
    Account account;
    account.endpoint = ServiceSettings::storageEndpoint().trimmed();
    account.keyId = ServiceSettings::storageKeyId().trimmed();
    account.keySecret = ServiceSettings::storageKeySecret().trimmed();
    account.bucket = ServiceSettings::storageBucket().trimmed();
    account.bucketBaseUrl = ServiceSettings::storageBucketUrl().trimmed();
    if (account.bucketBaseUrl.isEmpty() && !account.endpoint.isEmpty() &&
        !account.bucket.isEmpty()) {
        // fromUserInput gives a bare host a scheme, so host() yields just the name and drops any
        // scheme, port or path the setting carried.
        const QUrl endpoint = QUrl::fromUserInput(account.endpoint);
        account.bucketBaseUrl =
            QStringLiteral("https://%1.%2").arg(account.bucket, endpoint.host());
    }
    // Trailing slashes are removed so that the '/' objectUrl adds never doubles.
    while (account.bucketBaseUrl.endsWith(QLatin1Char('/')))
        account.bucketBaseUrl.chop(1);
    return account;
}

bool OssCloudHelper::Account::isComplete() const {
    // The settings have logged each missing value by name.
    if (bucketBaseUrl.isEmpty()) {
        QLOG_WARN() << "Object storage not configured: no bucket address and no endpoint";
    }
    // The endpoint itself is not required once a base URL exists, whether it was derived or set.
    return !keyId.isEmpty() && !keySecret.isEmpty() && !bucket.isEmpty() &&
           !bucketBaseUrl.isEmpty();
}

void OssCloudHelper::setTimeoutMs(int milliseconds) {
    g_timeoutMs = milliseconds;
}

int OssCloudHelper::timeoutMs() {
    return g_timeoutMs;
}

QString OssCloudHelper::signature(const QByteArray& secret, const QByteArray& verb,
                                  const QByteArray& contentMd5, const QByteArray& contentType,
                                  const QByteArray& date, const QByteArray& resource) {
    // The lines are joined without a trailing newline, and an empty MD5 or content type still
    // leaves its empty line inside the signed text.
    const QByteArray text =
        verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + resource;
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha1).toBase64());
}

QByteArray OssCloudHelper::canonicalResource(const QString& bucket, const QString& objectKey) {
    // The raw key is signed while objectUrl percent-encodes it; the service matches the signature
    // against the raw form.
    return '/' + bucket.toUtf8() + '/' + objectKey.toUtf8();
}

QByteArray OssCloudHelper::httpDate(const QDateTime& time) {
    // The user's locale would name the day and month in another language.
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

QString OssCloudHelper::objectUrl(const Account& account, const QString& objectKey) {
    return account.bucketBaseUrl + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(objectKey, QByteArrayLiteral("/")));
}

namespace {

QMutex uploaderMutex;
OssCloudHelper::Uploader& uploaderSeam() {
    static OssCloudHelper::Uploader uploader;
    return uploader;
}

} // namespace

void OssCloudHelper::setUploader(Uploader uploader) {
    QMutexLocker lock(&uploaderMutex);
    // The function-local static has its own mutex, so replacing it here never overlaps an upload
    // copying it.
    uploaderSeam() = std::move(uploader);
}

QString OssCloudHelper::upload(const QString& objectKey, const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << qUtf8Printable(objectKey) << "cannot be read:" << filePath
                    << file.errorString();
        return QString();
    }
    return upload(objectKey, file);
}

QString OssCloudHelper::upload(const QString& objectKey, QFile& file) {
    // Seeking to 0 sends the whole content even when the caller has already read from the
    // descriptor.
    if (!file.isOpen() || !file.isReadable() || !file.seek(0)) {
        QLOG_WARN() << qUtf8Printable(objectKey) << "cannot be read:" << file.errorString();
        return QString();
    }
    const qint64 size = file.size();
    if (size <= 0) {
        QLOG_WARN() << qUtf8Printable(objectKey) << "数据为空";
        return QString();
    }
    Uploader standIn;
    {
        QMutexLocker lock(&uploaderMutex);
        standIn = uploaderSeam();
    }
    if (standIn)
        return standIn(objectKey, file.readAll());
    QString result;
    try {
        const Account account = Account::fromSettings();
        if (!account.isComplete())
            return QString();

        const QString url = objectUrl(account, objectKey);
        const QByteArray date = httpDate(QDateTime::currentDateTimeUtc());
        // No Content-MD5: it would take a pass over the whole file before the first byte goes
        // out. The check is the service's CRC-64 of what it stored, compared with ours of what
        // was sent, computed on the way.
        const QString sign =
            signature(account.keySecret.toUtf8(), QByteArrayLiteral("PUT"), {}, kContentType, date,
                      canonicalResource(account.bucket, objectKey));
        // The Date and Content-Type headers must equal, byte for byte, the values that were
        // signed.
        const FilePut::Headers headers = {
            {"Content-Type", kContentType},
            {"Date", date},
            {"Authorization", "OSS " + account.keyId.toUtf8() + ':' + sign.toLatin1()}};
        Crc64 sent;
        // The body is read from the file as the connection takes it.
        const FilePut::Result reply = FilePut::send(
            QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode), headers, file, size, timeoutMs(),
            [&sent](const char* data, qint64 n) { sent.update(data, n); });
        const QByteArray stored = reply.header("x-oss-hash-crc64ecma");
        // A missing CRC header counts as intact; a present one is compared with the decimal text
        // of our value.
        const bool intact = stored.isEmpty() || stored == QByteArray::number(sent.value());
        if (reply.status / 100 == 2 && intact && !reply.cutShort) {
            result = url;
        } else {
            ServiceError error = readServiceError(reply.body);
            // A 2xx that is not a success was either cut short or failed the CRC comparison, and
            // each case replaces the code and message read from the body.
            if (reply.status / 100 == 2 && reply.cutShort) {
                // A success is one only when its reply is whole.
                error.code = QString::number(reply.socketError);
                error.message = reply.error;
            } else if (reply.status / 100 == 2) {
                error.code = QStringLiteral("CrcCheckError");
                error.message =
                    QStringLiteral("the stored object's CRC-64 %1 is not the sent file's %2")
                        .arg(QString::fromLatin1(stored), QString::number(sent.value()));
            }
            // Fallback order: the HTTP status, then InvalidReply for a reply with no parsed
            // status, then the socket error number.
            if (error.code.isEmpty())
                error.code = reply.status != 0    ? QString::number(reply.status)
                             : reply.invalidReply ? QStringLiteral("InvalidReply")
                                                  : QString::number(reply.socketError);
            if (error.message.isEmpty())
                error.message = reply.error;
            if (error.requestId.isEmpty())
                error.requestId = QString::fromLatin1(reply.header("x-oss-request-id"));
            const QString line =
                QStringLiteral("PutObject fail: code: %1 , message: %2 ,requestId: %3")
                    .arg(error.code, error.message, error.requestId);
            QLOG_ERROR_STAT(line);
        }
    } catch (...) {
        QLOG_ERROR_STAT(QStringLiteral("上传云端出错!"));
        // Anything thrown while signing or sending ends here as an empty result after the logged
        // line.
        result.clear();
    }
    return result;
}

QString OssCloudHelper::presignedUrl(const QString& objectKey, qint64 expires) {
    QString url;
    try {
        const Account account = Account::fromSettings();
        if (!account.isComplete())
            return QString();
        // The expiry takes the date's place in the text to sign, with empty MD5 and content-type
        // lines, and appears again as Expires in the query.
        const QByteArray expiry = QByteArray::number(expires);
        const QString sign = signature(account.keySecret.toUtf8(), QByteArrayLiteral("GET"), {}, {},
                                       expiry, canonicalResource(account.bucket, objectKey));
        // The signature is Base64 and can contain '+', '/' and '=', so it is percent-encoded; the
        // key id is encoded the same way.
        url = objectUrl(account, objectKey) + QStringLiteral("?OSSAccessKeyId=") +
              QString::fromLatin1(QUrl::toPercentEncoding(account.keyId)) +
              QStringLiteral("&Expires=") + QString::fromLatin1(expiry) +
              QStringLiteral("&Signature=") + QString::fromLatin1(QUrl::toPercentEncoding(sign));
        QLOG_DEBUG() << "Upload result link #" << HttpRequest::HttpLogMask::maskUrl(url);
    } catch (...) {
        QLOG_ERROR_STAT(QStringLiteral("上传云端出错!"));
        url.clear();
    }
    return url;
}
