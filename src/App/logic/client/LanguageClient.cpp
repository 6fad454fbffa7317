/*
 * Sends the configuration requests whose results the program caches from the backend. Every
 * endpoint is a path format whose "%1" is filled with AppHelper::apiBaseUrl() at send time, so a
 * changed API root applies to the next request. Device-specific requests come in pairs: a
 * Bluetooth form keyed by uuid and a USB form keyed by vendor and product id. Settings requests go
 * through get() with query items, while the language-text and language-list requests go through
 * post() with a JSON body. Both return the raw interceptor made for the request.
 */
#include "logic/client/LanguageClient.h"

#include "orm/http/HttpClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace HttpRequest;

const char* const LanguageClient::AppId = "Pelorin-H5-MorvaneTavrel-Destop";

namespace {

// These path formats are shared, each by the Bluetooth and the USB overload of one request.
const QString kProjectSetting = QStringLiteral("%1api-product/projectSetting/jsonForDeskTop");
const QString kEngineSetting = QStringLiteral("%1api-product/aiSetting/engines");
const QString kLanguageSetting = QStringLiteral("%1api-product/languageSetting/jsonForDeskTop");
const QString kLanguageJson =
    QStringLiteral("%1api-product/internationalization/internationalizationJson");
const QString kLanguageList = QStringLiteral("%1api-product/applicationLanguage/getLanguages");

// Query values are text, so flags are sent as the words "true" or "false".
QString boolText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// In the JSON body of a Bluetooth device, model stays a JSON number and type is the text "1";
// usbBody sends "0" instead.
QJsonObject bluetoothBody(const QString& uuid, int model) {
    return QJsonObject{{QStringLiteral("uuid"), uuid},
                       {QStringLiteral("model"), model},
                       {QStringLiteral("appId"), QLatin1String(LanguageClient::AppId)},
                       {QStringLiteral("type"), QStringLiteral("1")}};
}

QJsonObject usbBody(int vid, int pid, int model) {
    return QJsonObject{{QStringLiteral("vid"), LanguageClient::hexId(vid)},
                       {QStringLiteral("pid"), LanguageClient::hexId(pid)},
                       {QStringLiteral("model"), model},
                       {QStringLiteral("appId"), QLatin1String(LanguageClient::AppId)},
                       {QStringLiteral("type"), QStringLiteral("0")}};
}

} // namespace

// The base URL is empty and the second BaseClient argument is zero; the full URLs are built in
// get() and post().
LanguageClient::LanguageClient() : BaseClient(QString(), 0) {}

// The client is created on the first call and shared afterwards.
LanguageClient* LanguageClient::instance() {
    static LanguageClient client;
    return &client;
}

QString LanguageClient::hexId(int value) {
    // Unlike DeviceLoginInfo::hexId, the value is not masked: 255 gives "0x00ff", but a value
    // wider than 16 bits prints all its digits.
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

LanguageClient::Items LanguageClient::bluetoothIdentity(const QString& uuid, int model) {
    // Bluetooth devices send vid and pid as "0" and the USB form sends an empty uuid, so both
    // forms carry the same five keys. Here model is sent as decimal text.
    return {{QStringLiteral("vid"), QStringLiteral("0")},
            {QStringLiteral("pid"), QStringLiteral("0")},
            {QStringLiteral("uuid"), uuid},
            {QStringLiteral("type"), QStringLiteral("1")},
            {QStringLiteral("model"), QString::number(model)}};
}

LanguageClient::Items LanguageClient::usbIdentity(int vid, int pid, int model) {
    return {{QStringLiteral("vid"), hexId(vid)},
            {QStringLiteral("pid"), hexId(pid)},
            {QStringLiteral("uuid"), QString()},
            {QStringLiteral("type"), QStringLiteral("0")},
            {QStringLiteral("model"), QString::number(model)}};
}

RawHttpInterceptor* LanguageClient::get(const QString& pathFormat, const Items& items) {
    HttpClient client(pathFormat.arg(AppHelper::apiBaseUrl()));
    // The items become query parameters in list order.
    for (const auto& item : items)
        client.param(item.first, item.second);
    // The interceptor is taken before get() is called, so it is attached when the request is sent.
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.get();
    return interceptor;
}

RawHttpInterceptor* LanguageClient::post(const QString& pathFormat, const QJsonObject& body,
                                         const char* logName) {
    const QString url = pathFormat.arg(AppHelper::apiBaseUrl());
    // The body is serialized once and used both for the debug log and as the request's JSON text.
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    QLOG_DEBUG() << logName << url << ":" << text;
    HttpClient client(url);
    client.json(text);
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.post();
    return interceptor;
}

RawHttpInterceptor* LanguageClient::requestProjectSetting(const QString& uuid, int model) {
    return get(kProjectSetting, bluetoothIdentity(uuid, model));
}

RawHttpInterceptor* LanguageClient::requestProjectSetting(int vid, int pid, int model) {
    return get(kProjectSetting, usbIdentity(vid, pid, model));
}

RawHttpInterceptor* LanguageClient::requestEngineSetting(const QString& uuid, int model) {
    return get(kEngineSetting, bluetoothIdentity(uuid, model));
}

RawHttpInterceptor* LanguageClient::requestEngineSetting(int vid, int pid, int model) {
    return get(kEngineSetting, usbIdentity(vid, pid, model));
}

RawHttpInterceptor* LanguageClient::requestLanguageSetting(const QString& uuid, int model) {
    return get(kLanguageSetting, bluetoothIdentity(uuid, model));
}

RawHttpInterceptor* LanguageClient::requestLanguageSetting(int vid, int pid, int model) {
    return get(kLanguageSetting, usbIdentity(vid, pid, model));
}

RawHttpInterceptor* LanguageClient::requestEngineLanguage(bool md5Only) {
    return get(QStringLiteral("%1api-product/engineLanguage/jsonAndMd5"),
               {{QStringLiteral("md5Only"), boolText(md5Only)}});
}

RawHttpInterceptor* LanguageClient::requestServerList() {
    return get(QStringLiteral("%1api-product/clientSetting/serveList"), {});
}

RawHttpInterceptor* LanguageClient::requestTabList(const QString& deviceToken, const QString& type,
                                                   bool onlyMd5) {
    return get(QStringLiteral("%1api-product/tabManagement/tabList"),
               {{QStringLiteral("type"), type},
                {QStringLiteral("deviceToken"), deviceToken},
                {QStringLiteral("onlyMd5"), boolText(onlyMd5)}});
}

RawHttpInterceptor* LanguageClient::requestAppLanguage(const QString& languageCode) {
    const QString format = QStringLiteral("%1api-product/internationalization/mainAppIdJson");
    // The trace line logs the full URL and the language code before the request is sent.
    QLOG_TRACE() << "LanguageClient::requestAppLanguage:" << format.arg(AppHelper::apiBaseUrl())
                 << ":" << languageCode;
    return get(format, {{QStringLiteral("appId"), QLatin1String(AppId)},
                        {QStringLiteral("languageCode"), languageCode}});
}

RawHttpInterceptor* LanguageClient::requestAppLanguageList() {
    return get(QStringLiteral("%1api-product/applicationLanguage/mainAppIdLanguages"),
               {{QStringLiteral("appId"), QLatin1String(AppId)}});
}

RawHttpInterceptor* LanguageClient::requestLanguage(const QString& uuid, int model,
                                                    const QString& languageCode) {
    QJsonObject body = bluetoothBody(uuid, model);
    // The language code is added to the device body, so the request carries the device identity
    // plus the code.
    body.insert(QStringLiteral("languageCode"), languageCode);
    return post(kLanguageJson, body, "LanguageClient::requestLanguage:");
}

RawHttpInterceptor* LanguageClient::requestLanguage(int vid, int pid, int model,
                                                    const QString& languageCode) {
    QJsonObject body = usbBody(vid, pid, model);
    body.insert(QStringLiteral("languageCode"), languageCode);
    return post(kLanguageJson, body, "LanguageClient::requestLanguage:");
}

RawHttpInterceptor* LanguageClient::requestLanguageList(const QString& uuid, int model) {
    // The list requests post the bare device body, without a language code.
    return post(kLanguageList, bluetoothBody(uuid, model), "LanguageClient::requestLanguageList:");
}

RawHttpInterceptor* LanguageClient::requestLanguageList(int vid, int pid, int model) {
    return post(kLanguageList, usbBody(vid, pid, model), "LanguageClient::requestLanguageList:");
}
