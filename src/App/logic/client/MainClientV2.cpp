/*
 * Builds and sends each request of the backend client. Every method creates an HttpClient on its
 * own URL, attaches an interceptor before sending, sets parameters, headers or a JSON body, sends
 * once and hands the interceptor to the caller, who sets the callbacks. Token endpoints carry the
 * Basic client credential. loginForDevice records the device key under a mutex, and uploadRecord
 * later turns that key into the device's current token through loginDeviceToken. Outside text
 * placed in a URL path goes through pathSegment first, and a refusal makes the method return null
 * without sending.
 */
#include "logic/client/MainClientV2.h"
#include "util/CompactJson.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/client/AccountRequests.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/DeviceLoginInfo.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UserVO.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/ArrayInterceptor.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

using namespace HttpRequest;

namespace {

// Header name used by the token endpoints for the Basic credential and by uploadRecord for the
// device token.
const QString kAuthorization = QStringLiteral("Authorization");

using jsontext::compact;

/// One path segment made of outside text: "/", "?", "#" and "%" cannot re-aim the request.
/// A segment of dots alone would climb the path once resolved, and the URL layer turns an
/// encoded dot back into a dot, so such a text is refused (empty result).
QString pathSegment(const QString& text) {
    // QUrl::toPercentEncoding leaves only letters, digits and "-._~" as they are, so "a/b?c"
    // becomes "a%2Fb%3Fc" while "." and ".." pass through unchanged, which is why they are checked
    // next.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
    if (encoded == QLatin1String(".") || encoded == QLatin1String(".."))
        return QString();
    // An empty input also gives an empty result, so callers treat an empty text the same as a dot
    // segment and send nothing.
    return encoded;
}

} // namespace

// The base URL is read once here. The clock and UUID members default to the system time and a
// random UUID, and tests may replace them after construction.
MainClientV2::MainClientV2()
    : BaseClient(AppHelper::apiBaseUrl(), 1),
      clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      uuid([] { return QUuid::createUuid(); }) {}

// A function-local static, built on the first call with thread-safe initialisation, and living
// until the process ends.
MainClientV2* MainClientV2::instance() {
    static MainClientV2 client;
    return &client;
}

// Prefixes "Basic " to the configured client credential. It is used by check_token, the password
// grant and the refresh grant.
QString MainClientV2::basicCredential() const {
    return QStringLiteral("Basic ") + ServiceSettings::oauthClientCredential();
}

DefaultHttpInterceptor* MainClientV2::queryProductReleaseStatus(int vid, int pid, int model,
                                                                const QString& uuid) {
    HttpClient client(baseUrl +
                      QStringLiteral("/api-product/customerProduct/productReleaseStatus"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.param(QStringLiteral("model"), model);
    // A device known by UUID is queried with type 1. Otherwise vid and pid go as hex text with
    // type 0, and the two forms are never mixed.
    if (!uuid.isEmpty()) {
        client.param(QStringLiteral("uuid"), uuid);
        client.param(QStringLiteral("type"), 1);
    } else {
        client.param(QStringLiteral("vid"), DeviceLoginInfo::hexId(vid));
        client.param(QStringLiteral("pid"), DeviceLoginInfo::hexId(pid));
        client.param(QStringLiteral("type"), 0);
    }
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::checkToken(const QString& token) {
    HttpClient client(baseUrl + QStringLiteral("/api-uaa/oauth/check_token"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.header(kAuthorization, basicCredential());
    // The token to check goes as a parameter, while the request itself is authorised by the Basic
    // client credential rather than a bearer.
    client.param(QStringLiteral("token"), token);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::loginByPassword(const QString& mobile, const QString& password) {
    HttpClient client(baseUrl + QStringLiteral("/oauth/token"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.header(kAuthorization, basicCredential());
    // Password grant under its custom grant-type name. The raw answer carries the tokens for the
    // caller to parse.
    client.param(QStringLiteral("grant_type"), QStringLiteral("mobile_password2"));
    client.param(QStringLiteral("mobile"), mobile);
    client.param(QStringLiteral("password"), password);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::refreshToken(const QString& refreshToken) {
    HttpClient client(baseUrl + QStringLiteral("/oauth/token"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.header(kAuthorization, basicCredential());
    client.param(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    client.param(QStringLiteral("refresh_token"), refreshToken);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClientV2::loginForDevice(DeviceContext* context) {
    // A null context logs a statistic error and sends nothing.
    if (!context) {
        QLOG_ERROR_STAT("设备上下文为空!");
        return nullptr;
    }
    {
        // The key is stored before anything is sent, so uploadRecord can find this device while
        // the login is still in flight. A context without a device stores an empty key, which
        // makes loginDeviceToken return an empty token.
        QMutexLocker lock(&m_loginKeyMutex);
        m_loginDeviceKey = context->device ? context->device->key : QString();
    }

    const DeviceLoginInfo info = DeviceLoginInfo::fromContext(context);
    // The sign is the clock's milliseconds as decimal text, so 1234 ms gives "1234". Tests can fix
    // it through the replaceable clock.
    const QString sign = QString::number(clock());
    const QString url =
        AppHelper::apiBaseUrl() + QStringLiteral("api-product/device/loginForDevice");
    QLOG_DEBUG() << "loginUrl - " << url << compact(info.toJson());

    HttpClient client(url);
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.formParam(QStringLiteral("sn"), info.sn);
    client.formParam(QStringLiteral("model"), QString::number(info.model));
    // A device with a UUID identifies itself by UUID and BLE MAC, and otherwise by vid and pid,
    // never by both.
    if (!info.uuid.isEmpty()) {
        client.formParam(QStringLiteral("uuid"), info.uuid);
        client.formParam(QStringLiteral("bleMac"), info.bleMac);
    } else {
        client.formParam(QStringLiteral("vid"), info.vid);
        client.formParam(QStringLiteral("pid"), info.pid);
    }
    client.formParam(QStringLiteral("platform"), info.platform);
    client.formParam(QStringLiteral("product"), info.product);
    client.formParam(QStringLiteral("version"), info.version);
    client.formParam(QStringLiteral("category"), info.category);
    client.formParam(QStringLiteral("sign"), sign);
    client.useJson(true);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::updateDeviceToken(DeviceContext* context) {
    // Sends only when the context has both an auth id and a token and no custom id yet. Any other
    // case returns null without a request, so a call after customId is set does nothing.
    if (!context || context->authId.isEmpty() || context->token().isEmpty() ||
        !context->customId.isEmpty())
        return nullptr;
    HttpClient client(baseUrl + QStringLiteral("/api-product/device/updateByDeviceToken"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.formParam(QStringLiteral("deviceToken"), context->token());
    client.formParam(QStringLiteral("oauthId"), context->authId);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::removeDeviceBySn(const QString& serial) {
    QString sn = serial;
    if (sn.isEmpty()) {
        // The pin holds the current device while its serial is read. Without a current device the
        // serial stays empty.
        const ContextPin current = RunEnv::pinCurrentDevice();
        if (current && current->device)
            sn = current->device->serial();
    }
    QLOG_DEBUG() << "serialNumber" << sn;
    // With neither an argument nor a current device there is nothing to remove.
    if (sn.isEmpty())
        return nullptr;
    // A serial of "." or ".." is refused here. Other text is percent-encoded, so "A/1" becomes
    // "A%2F1" and stays one segment.
    const QString segment = pathSegment(sn);
    if (segment.isEmpty()) {
        QLOG_WARN() << "removeDeviceBySn: refused a serial that is no path segment:" << sn;
        return nullptr;
    }
    HttpClient client(
        QStringLiteral("%1api-product/device/removeBySn/%2").arg(AppHelper::apiBaseUrl(), segment));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    // Sent as an HTTP DELETE on the serial's own path.
    client.remove();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::compareFirmwareVersion(int model, int firmwareVersion) {
    HttpClient client(AppHelper::apiBaseUrl() +
                      QStringLiteral("api-product/firmwareManagement/compareVersion"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.param(QStringLiteral("model"), model);
    // A version of -1 or below is left out, so only the model goes in the query.
    if (firmwareVersion >= 0)
        client.param(QStringLiteral("firmwareVersion"), firmwareVersion);
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::queryPrivacyStatus(const QString& sn) {
    HttpClient client(
        QStringLiteral("%1api-product/generic/privacyStatus").arg(AppHelper::apiBaseUrl()));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.param(QStringLiteral("sn"), sn);
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::updateDevicePrivacy(const QString& sn, bool privacyStatus) {
    HttpClient client(
        QStringLiteral("%1api-product/generic/updateDevice").arg(AppHelper::apiBaseUrl()));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    // privacyStatus is sent as the number 1 or 0, not as a JSON boolean.
    client.json(compact(QJsonObject{{QStringLiteral("sn"), sn},
                                    {QStringLiteral("privacyStatus"), privacyStatus ? 1 : 0}}));
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClientV2::deleteRecord(const QString& id) {
    // Logged before the check, so a refused id still appears in the log.
    QLOG_DEBUG() << "delete Record: "
                 << QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
    // An empty id, "." or ".." gives an empty segment, and the method returns null without
    // sending.
    const QString segment = pathSegment(id);
    if (segment.isEmpty()) {
        QLOG_WARN() << "deleteRecord: refused an id that is no path segment:" << id;
        return nullptr;
    }
    HttpClient client(AppHelper::apiBaseUrl() + QStringLiteral("api-product/irecordShare/") +
                      segment);
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.remove();
    return interceptor;
}

QString MainClientV2::loginDeviceToken() const {
    QString key;
    {
        // The key is copied under its own mutex, and that lock is released before the device lock
        // is taken, so the two locks are never held together here.
        QMutexLocker keyLock(&m_loginKeyMutex);
        key = m_loginDeviceKey;
    }
    // With no login device recorded yet, the token is empty.
    if (key.isEmpty())
        return QString();
    // The device map is read under the device lock, and the token is read before that lock is
    // released. A device that has left since its login is no longer in the map and yields an empty
    // token.
    QMutexLocker lock(&RunEnv::deviceLock());
    const DeviceContext* context = RunEnv::deviceContexts.value(key, nullptr);
    return context ? context->token() : QString();
}

DataInterceptor<AudioRecordVO>* MainClientV2::uploadRecord(const QMap<QString, QVariant>& map) {
    const QString token = loginDeviceToken();
    // An empty token is only logged. The request still goes out, with an empty Authorization
    // header.
    if (token.isEmpty()) {
        QLOG_DEBUG() << "uploadRecord operate Token is empty";
    }
    HttpClient client(AppHelper::apiBaseUrl() +
                      QStringLiteral("api-product/irecordShare/editiorSaveRecord"));
    client.header(kAuthorization, token);
    // A typed interceptor, created and attached before the parameters are set, parses the answer
    // as an AudioRecordVO.
    auto* interceptor = new DataInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    client.formParams(map);
    client.useJson(true);
    client.post();
    return interceptor;
}

QString MainClientV2::appSign(const QString& appKey, const QString& appSecret,
                              const QString& traceId, const QString& timestamp) {
    // For example, key "k", secret "s", trace "t" and timestamp "12" hash the UTF-8 of "k-s-t-12".
    // toHex then gives 64 lower-case hex characters.
    const QString text = QStringLiteral("%1-%2-%3-%4").arg(appKey, appSecret, traceId, timestamp);
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

RawHttpInterceptor* MainClientV2::chatTranslate(const QString& text, const QString& from,
                                                const QString& to, const QString& appKey,
                                                const QString& appSecret) {
    HttpClient client(ServiceSettings::chatBotUrl() +
                      QStringLiteral("/csrobot/cschannels/openapi/chat/bizDialog"));
    // The key travels in the query. In this method the secret is sent only as part of the App-Sign
    // hash.
    client.param(QStringLiteral("apiKey"), appKey);
    auto* interceptor = new RawHttpInterceptor(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);

    // The clock is read once so that the signed timestamp and the session id name the same
    // instant. For example, now = 12345 ms gives the timestamp "12" in seconds.
    const qint64 now = clock();
    const QString traceId = uuid().toString(QUuid::WithoutBraces);
    const QString timestamp = QString::number(now / 1000);
    QString content = text;
    // Only "zh" and "en" get a fixed instruction prefix for that direction. Any other target sends
    // the text unchanged, and from is only logged.
    if (to == QLatin1String("zh"))
        content.prepend(QStringLiteral("我提供英文，你帮我翻译成中文，翻译内容是: "));
    else if (to == QLatin1String("en"))
        content.prepend(QStringLiteral("我提供中文，你帮我翻译成英文。翻译内容是: "));

    // The signature covers the same traceId and timestamp that go in the body, so both must come
    // from the values computed above.
    client.header(QStringLiteral("App-Sign"), appSign(appKey, appSecret, traceId, timestamp));
    // The session id is that same instant as local time to the second, so calls made within one
    // second share it.
    const QString sessionId =
        QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    client.json(
        compact(QJsonObject{{QStringLiteral("traceId"), traceId},
                            {QStringLiteral("timestamp"), timestamp},
                            {QStringLiteral("stream"), false},
                            {QStringLiteral("content"), content},
                            {QStringLiteral("promptName"), QStringLiteral("Work_Translation")},
                            {QStringLiteral("sessionId"), sessionId},
                            {QStringLiteral("showPluginResult"), false}}));
    QLOG_DEBUG() << "text=" << text << " ,content=" << content << " ,form=" << from << ",to=" << to;
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::checkUpdateInfo(const QString& appVersion) {
    // Goes to a separate update service. The body names the action, a fixed app id, the given
    // version and the OS.
    HttpClient client(ServiceSettings::updateInfoUrl() + QStringLiteral("/getUpdateInfo"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.json(compact(
        QJsonObject{{QStringLiteral("action"), QStringLiteral("checkVersion")},
                    {QStringLiteral("appid"), QStringLiteral("Pelorin-H5-MorvaneTavrel-Destop")},
                    {QStringLiteral("appVersion"), appVersion},
                    {QStringLiteral("OS"), QStringLiteral("Windows")}}));
    client.post();
    return interceptor;
}

// Forwards the base fixed at construction, and AccountRequests builds and sends the request.
DefaultHttpInterceptor* MainClientV2::deleteRecordById(const QString& id) {
    return AccountRequests::deleteRecordById(*this, baseUrl, id);
}

DefaultHttpInterceptor* MainClientV2::generateRecordShareKey(qint64 id) {
    return AccountRequests::generateRecordShareKey(*this, baseUrl, id);
}

DefaultHttpInterceptor* MainClientV2::sendMailVerifyCode(const QString& account) {
    return AccountRequests::sendMailVerifyCode(*this, baseUrl, account);
}

// Static, with no request: it only maps a failure code to user text.
QString MainClientV2::verifyCodeText(int code, bool registering) {
    return AccountRequests::verifyCodeText(code, registering);
}

DefaultHttpInterceptor* MainClientV2::getLoginVerifyCode(const QString& phone, bool registering) {
    return AccountRequests::getLoginVerifyCode(*this, baseUrl, phone, registering);
}

ArrayInterceptor<AudioRecordVO>* MainClientV2::getRecords(const QString& userId) {
    HttpClient client(baseUrl + QStringLiteral("/pelorin-center/irecordShare/getRecords"));
    // The answer is parsed as a list of AudioRecordVO rather than a single object.
    auto* interceptor = new ArrayInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    client.param(QStringLiteral("userId"), userId);
    client.get();
    return interceptor;
}

RawHttpInterceptor* MainClientV2::queryApiLimits(const QString& sn, const QString& engines) {
    QLOG_DEBUG() << "MainClientV2::queryApiLimits:" << sn << "," << engines;
    HttpClient client(
        QStringLiteral("%1api-product/statistics/checkUsage").arg(AppHelper::apiBaseUrl()));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.param(QStringLiteral("sn"), sn);
    client.param(QStringLiteral("engines"), engines);
    client.get();
    return interceptor;
}

DefaultHttpInterceptor* MainClientV2::getUserInfo(const QString& userId) {
    HttpClient client(baseUrl + QStringLiteral("getUserInfo"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    // The user id is sent as the form field "userid" in a POST.
    client.formParam(QStringLiteral("userid"), userId);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* MainClientV2::registerAndModifyPwd(const QString& account,
                                                            const QString& phone,
                                                            const QString& code,
                                                            const QString& password,
                                                            const QString& mark) {
    return AccountRequests::registerAndModifyPwd(*this, baseUrl, account, phone, code, password,
                                                 mark);
}

DataInterceptor<UserVO>* MainClientV2::mailForgetPwd(const QString& account, const QString& code,
                                                     const QString& password) {
    return AccountRequests::mailForgetPwd(*this, baseUrl, account, code, password);
}

RawHttpInterceptor* MainClientV2::uploadApiStatistic(const QString& token, const QString& sn,
                                                     int total, const QString& engines) {
    QLOG_DEBUG() << "MainClientV2::uploadApiStatistic:" << sn << total << engines;
    HttpClient client(QStringLiteral("%1api-product/statistics/save").arg(AppHelper::apiBaseUrl()));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    // The caller's token travels inside the JSON body, not in a header.
    client.json(compact(QJsonObject{{QStringLiteral("token"), token},
                                    {QStringLiteral("sn"), sn},
                                    {QStringLiteral("total"), total},
                                    {QStringLiteral("engines"), engines}}));
    client.post();
    return interceptor;
}
