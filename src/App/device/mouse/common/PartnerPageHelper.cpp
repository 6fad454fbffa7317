/*
 * Builds partner-page URLs for a mouse from per-edition values of the settings file's "Partner"
 * group, loaded once by fromSettings. openPartnerPage picks a scheme by edition name and falls
 * back to the URL unchanged when a needed value is absent; signPartnerUrl picks a salt by model
 * number and signs even without one. The signed schemes share signedQuery, base64 and
 * appendSignedBlock, while one edition fetches an open key through a blocking request in
 * appendOpenKey. Finished URLs reach the log only through maskedForLog.
 */
#include "device/mouse/common/PartnerPageHelper.h"

#include "QsLog.h"
#include "config/AppConfig.h"
#include "config/SettingsFile.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

const char* const PartnerPageHelper::kPardellKey = "PardellKey";
const char* const PartnerPageHelper::kPardellToken = "PardellToken";
const char* const PartnerPageHelper::kStennarKey = "StennarKey";
const char* const PartnerPageHelper::kStennarToken = "StennarToken";
const char* const PartnerPageHelper::kTulvanPrefix = "TulvanPrefix";
const char* const PartnerPageHelper::kDefaultSalt = "DefaultSalt";
const char* const PartnerPageHelper::kOpenKeyBaseUrl = "OpenKeyBaseUrl";

int PartnerPageHelper::openKeyTimeoutMSecs = 5000;

namespace {

// The partners' own codes for this program.
const QString kOpenKeyCustomer = QStringLiteral("omdu");
const QString kOpenKeyProduct = QStringLiteral("dovodidiv");
const QString kOpenKeyPageProduct = QStringLiteral("plovexpro");
const QString kWendroSource = QStringLiteral("Belvany");

// Edition names match regardless of case, so "rw" and "RW" take the same branch.
bool is(const QString& edition, const char* code) {
    return edition.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// UTF-8 keeps any character; Base64 output is pure ASCII, so the Latin-1 decoding is exact.
QString base64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

PartnerPageHelper::PartnerPageHelper(QHash<QString, QString> values)
    : m_values(std::move(values)) {}

PartnerPageHelper PartnerPageHelper::fromSettings() {
    // When the check fails the helper holds no values: every required() lookup comes back empty,
    // so value-dependent editions return the URL unchanged and signPartnerUrl signs with an empty
    // salt.
    if (!SettingsFile::trusted(AppConfig::settingsFilePath()))
        return PartnerPageHelper(QHash<QString, QString>());
    QSettings settings(AppConfig::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Partner"));
    QHash<QString, QString> values;
    for (const QString& key : settings.childKeys())
        values.insert(key, settings.value(key).toString());
    return PartnerPageHelper(std::move(values));
}

QString PartnerPageHelper::saltKey(const QString& edition) {
    return edition + QStringLiteral("Salt");
}

QString PartnerPageHelper::required(const QString& key, const QString& edition,
                                    bool& missing) const {
    // missing is shared by all lookups of one call: the first empty value sets it and logs the
    // only warning, later ones stay silent, and the caller checks it once afterwards. Only the key
    // is named, never a value.
    const QString value = m_values.value(key);
    if (value.isEmpty() && !missing) {
        missing = true;
        QLOG_WARN() << "Partner page of edition" << edition << "is not configured (Partner/" + key
                    << "missing); opening the page unchanged";
    }
    return value;
}

QString PartnerPageHelper::signature(const QString& data, const QString& salt) {
    // Data goes in as Latin-1 bytes, exact for Base64 text, and the salt as UTF-8; the MD5 digest
    // comes back as 32 lower-case hex characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(data.toLatin1() + salt.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString PartnerPageHelper::appendSignedBlock(const QString& url, const QString& data,
                                             const QString& salt) {
    // Example: "p" becomes "p?data=D&cc=C", while "p?a=1" becomes "p?a=1&data=D&cc=C".
    const QString form = url.contains(QLatin1Char('?')) ? QStringLiteral("%1&data=%2&cc=%3")
                                                        : QStringLiteral("%1?data=%2&cc=%3");
    return form.arg(url, data, signature(data, salt));
}

QString PartnerPageHelper::tulvanCleanId(const QString& deviceId) {
    QString id = deviceId;
    // Example: "KVEL12ab" becomes "12ab".
    id.remove(QStringLiteral("kvel"), Qt::CaseInsensitive);
    return id;
}

QString PartnerPageHelper::tulvanChecksum(const QString& cleanedId) {
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    int sum = 0;
    // Example: "1A2B3" reads "1A", "2B" and the lone "3": 26 + 43 + 3 = 72, printed "48". A pair
    // such as "-1" fails the pattern and adds nothing.
    for (int i = 0; i < cleanedId.size(); i += 2) {
        // Only hex digits count: a sign or a space is no part of a serial's pair.
        const QString pair = cleanedId.mid(i, 2);
        if (hexDigits.match(pair).hasMatch())
            sum += pair.toInt(nullptr, 16);
    }
    return QString::number(sum & 0xFFF, 16);
}

QString PartnerPageHelper::maskedForLog(const QString& url) {
    // Each value runs to the next "&" or the end and is replaced while its key stays:
    // "p?data=abc&cc=def" logs as "p?data=***&cc=***".
    static const QRegularExpression secret(QStringLiteral("([?&](?:data|cc|openkey)=)[^&]*"));
    QString masked = url;
    masked.replace(secret, QStringLiteral("\\1***"));
    return masked;
}

QString PartnerPageHelper::signedQuery(const DeviceFields& device, const QString& action) {
    // The field order is part of the encoded data, so changing it changes every signature.
    return QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&action=%5")
        .arg(device.deviceId, QString::number(device.model), device.pcid,
             QString::number(device.timestamp), action);
}

QString PartnerPageHelper::openPartnerPage(const QString& url, const QString& edition,
                                           const DeviceFields& device,
                                           const QString& version) const {
    bool missing = false;
    const QString model = QString::number(device.model);
    const QString timestamp = QString::number(device.timestamp);

    // The token is read even after a missing key, but the set flag keeps it silent; either gap
    // returns the URL unchanged. The query is XORed with the key, Base64-encoded and signed with
    // that same key.
    if (is(edition, "Pardell")) {
        const QString key = required(QLatin1String(kPardellKey), edition, missing);
        const QString token = required(QLatin1String(kPardellToken), edition, missing);
        if (missing)
            return url;
        const QString form = QStringLiteral(
            "channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&token=%5&action=%6");
        const QString query = form.arg(device.deviceId, model, device.pcid, timestamp, token,
                                       QStringLiteral("click"));
        const QString result =
            appendSignedBlock(url, base64(AppHelper::xorWithKey(query, key)), key);
        // The token slot is filled with an empty string, so the token never reaches the log.
        QLOG_DEBUG() << "Url: param"
                     << form.arg(device.deviceId, model, device.pcid, timestamp, QString(),
                                 QStringLiteral("click"));
        QLOG_DEBUG() << "QF - Url: " << maskedForLog(result);
        return result;
    }
    if (is(edition, "Plovex"))
        return appendOpenKey(url, device.deviceId);
    // Plain unsigned parameters, joined with "?" or "&" as in appendSignedBlock.
    if (is(edition, "velmora")) {
        const QString form = url.contains(QLatin1Char('?'))
                                 ? QStringLiteral("%1&deviceId=%2&modelId=%3")
                                 : QStringLiteral("%1?deviceId=%2&modelId=%3");
        return form.arg(url, device.deviceId, model);
    }
    if (is(edition, "Stennar")) {
        const QString key = required(QLatin1String(kStennarKey), edition, missing);
        const QString token = required(QLatin1String(kStennarToken), edition, missing);
        if (missing)
            return url;
        const QString query =
            QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&token=%5")
                .arg(device.deviceId, model, device.pcid, timestamp, token);
        // The data is what encryptWithKey returns, not passed through base64() here; the same key
        // encrypts and signs.
        const QString data = AppHelper::encryptWithKey(query, key);
        QLOG_TRACE() << "Stennar Aes : " << data.size() << "characters";
        // This partner always takes "&", whether or not the URL has a query yet.
        const QString result =
            QStringLiteral("%1&data=%2&cc=%3").arg(url, data, signature(data, key));
        QLOG_DEBUG() << "QF - Url: " << maskedForLog(result);
        return result;
    }
    if (is(edition, "Wendro")) {
        // No configured value is needed: the source code and device id go in plainly, name and
        // phone stay empty.
        const QString query =
            QStringLiteral("thirdSource=%1&thirdUserId=%2&thirdUserName=&thirdPhone=&isRequest=F")
                .arg(kWendroSource, device.deviceId);
        return QStringLiteral("%1?%2").arg(url, query);
    }
    if (is(edition, "Tulvan")) {
        const QString prefix = required(QLatin1String(kTulvanPrefix), edition, missing);
        if (missing)
            return url;
        // Example: prefix "P" and serial "kvel1A2B" give "?source=P1A2B45", the cleaned id
        // followed by its checksum.
        const QString id = tulvanCleanId(device.deviceId);
        return QStringLiteral("%1?source=%2%3%4").arg(url, prefix, id, tulvanChecksum(id));
    }

    // These editions share one scheme, each salted by the "<code>Salt" value.
    static const char* const signedEditions[] = {"Feskel",  "RW",      "Lormund",
                                                 "Hestova", "Panderl", "Ombry"};
    QString salt;
    QString target = url;
    bool known = false;
    // The first matching code wins; an edition in no branch leaves known false.
    for (const char* code : signedEditions) {
        if (!is(edition, code))
            continue;
        known = true;
        salt = required(saltKey(QLatin1String(code)), edition, missing);
        // The URL now holds "?", so appendSignedBlock joins with "&": "p" becomes
        // "p?type=mouse&v=V&data=D&cc=C".
        if (!missing && is(edition, "Feskel"))
            target += QStringLiteral("?type=mouse&v=%1").arg(version);
        break;
    }
    // An unknown edition or an empty salt returns the original URL, without the version query
    // added above.
    if (!known || salt.isEmpty())
        return url;
    const QString query = signedQuery(device, QStringLiteral("click"));
    const QString result = appendSignedBlock(target, base64(query), salt);
    QLOG_DEBUG() << "Url: param" << query;
    QLOG_DEBUG() << "加密后 - Url: " << maskedForLog(result);
    return result;
}

QString PartnerPageHelper::signPartnerUrl(const QString& url, bool longPress,
                                          const DeviceFields& device) const {
    QString saltName;
    // The model number alone chooses the salt key; several models share one, and model 18 uses the
    // DefaultSalt key.
    switch (device.model) {
    case 18:
        saltName = QLatin1String(kDefaultSalt);
        break;
    case 21:
    case 24:
    case 44:
    case 74:
    case 75:
    case 285:
        saltName = saltKey(QStringLiteral("RW"));
        break;
    case 32:
    case 49:
    case 52:
    case 55:
    case 56:
        saltName = saltKey(QStringLiteral("Lormund"));
        break;
    case 39:
        saltName = saltKey(QStringLiteral("Hestova"));
        break;
    case 43:
    case 50:
    case 57:
        saltName = saltKey(QStringLiteral("Feskel"));
        break;
    default:
        break;
    }
    // Models without a salt of their own still sign, with an empty salt.
    const QString salt = saltName.isEmpty() ? QString() : m_values.value(saltName);
    // Only a model with a salt key but no value warns; unlisted models sign silently with an empty
    // salt.
    if (!saltName.isEmpty() && salt.isEmpty()) {
        QLOG_WARN() << "Partner salt Partner/" + saltName
                    << "is not configured; signing without it";
    }
    const QString query =
        signedQuery(device, longPress ? QStringLiteral("longPress") : QStringLiteral("click"));
    const QString result = appendSignedBlock(url, base64(query), salt);
    QLOG_DEBUG() << "Url: param" << query;
    QLOG_DEBUG() << "QF - Url: " << maskedForLog(result);
    return result;
}

QString PartnerPageHelper::appendOpenKey(const QString& url, const QString& deviceId) const {
    bool missing = false;
    const QString base =
        required(QLatin1String(kOpenKeyBaseUrl), QStringLiteral("Plovex"), missing);
    if (missing)
        return url;
    QUrl endpoint(base);
    // Only the base's scheme and authority survive: setPath and setQuery replace its path and
    // query.
    endpoint.setPath(QStringLiteral("/api/ai/v1/authOpenKey"));
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("serialstring"), deviceId);
    items.addQueryItem(QStringLiteral("customer"), kOpenKeyCustomer);
    items.addQueryItem(QStringLiteral("product"), kOpenKeyProduct);
    endpoint.setQuery(items);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(endpoint));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer uses the reply as context, so it never fires on a deleted reply; abort() finishes
    // the reply with an error, which quits the loop and takes the error return below.
    QTimer::singleShot(openKeyTimeoutMSecs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    // A reply that has already finished sends no further finished signal, so exec runs only while
    // the request is pending.
    if (reply->isRunning())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        QLOG_DEBUG() << "Open key request failed:" << reply->errorString();
        return url;
    }
    const QJsonObject body = JsonHelper::Parse(reply->readAll()).object();
    // A missing code reads as -1, so only an explicit 0 with an object "data" continues.
    const int code = body.value(QStringLiteral("code")).toInt(-1);
    const QString message = body.value(QStringLiteral("message")).toString();
    QLOG_INFO() << "[Plovex Openkey]"
                << "Code:" << code << ", Message:" << message;
    if (code != 0 || !body.value(QStringLiteral("data")).isObject())
        return url;
    const QString openKey =
        body.value(QStringLiteral("data")).toObject().value(QStringLiteral("openkey")).toString();
    // An empty key is still appended; the log says only whether one arrived.
    QLOG_DEBUG() << "openkey : " << (openKey.isEmpty() ? "(none)" : "(received)");
    QLOG_INFO() << "预装载页面 - " << endpoint.toString();
    // The page uses a different product code from the key request and always joins with "?".
    return QStringLiteral("%1?serialstring=%2&customer=%3&product=%4&openkey=%5")
        .arg(url, deviceId, kOpenKeyCustomer, kOpenKeyPageProduct, openKey);
}
