// CloudConfigHelper: the proxy, recommended-tab, engine, engine-language and language-setting
// lists.
#include "util/CloudConfigHelper.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/ContextPin.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/client/LanguageClient.h"
#include "logic/client/ServiceSettings.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/SpeedTestHelper.h"

#include "QsLog.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QReadLocker>
#include <QReadWriteLock>

#include <exception>

using HttpRequest::RawHttpInterceptor;

namespace {

// Returns a reference, so the setters and assignments below change the shared application
// configuration itself rather than a copy.
AppConfig& config() {
    return Configurations::get()->appConfig;
}

// The backend's failure text is used only for the log when isSuccess rejects an envelope; an
// absent key gives the empty text.
QString respMsg(const QJsonObject& envelope) {
    return envelope.value(QStringLiteral("resp_msg")).toString();
}

/// Lower-case hexadecimal MD5 of the reply's UTF-8 text.
QString bodyMd5(const QString& body) {
    // The digest covers the whole reply text, envelope included, so any byte that differs counts
    // as a changed list. For example, two replies that differ only in "resp_msg" or in whitespace
    // hash differently and both get written.
    return QString::fromLatin1(
        QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Every file this code writes uses the indented form, so the cached files on disk stay readable by
// hand.
QByteArray indented(const QJsonDocument& document) {
    return document.toJson(QJsonDocument::Indented);
}

/// The stored object of a cached JSON file; {} when it is missing or unreadable.
QJsonObject cachedObject(const QString& path, bool decrypt) {
    // A missing or unreadable file gives {}, so a lookup of "md5" there yields the empty text. A
    // bodyMd5 digest (32 hex characters) never equals that, so the first reply after the cache is
    // lost is always written.
    return JsonHelper::Parse(CloudConfigHelper::readJsonFile(path, decrypt)).object();
}

/// The current device's product record, read under its lock by `read`; false without one.
template <typename Read> bool readCurrentProduct(Read read) {
    // Without a pinned device or without a product record, read is never called and the caller
    // keeps its own default value.
    const ContextPin pin = RunEnv::pinCurrentDevice();
    if (!pin || !pin->productInfo)
        return false;
    // The shared lock is held for the whole of read, so read should only copy fields out, as every
    // caller in this file does.
    QReadLocker lock(&ProductInfo::dataLock());
    read(*pin->productInfo);
    return true;
}

} // namespace

// --- proxy list ---

void CloudConfigHelper::requestProxyList(ProxyListCallback callback) {
    // The default is false, so with no device or no product record no proxy list is asked for.
    bool useProxy = false;
    readCurrentProduct([&useProxy](const ProductInfo& product) { useProxy = product.useProxy; });
    // When the product does not use a proxy, or when no request could be made, nothing is stored
    // and the callback is never called.
    if (!useProxy)
        return;
    QLOG_DEBUG() << "CloudConfigHelper::requestProxyList";
    RawHttpInterceptor* interceptor = LanguageClient::instance()->requestServerList();
    if (!interceptor)
        return;
    // The callback is captured by value in both handlers, so it stays valid after this function
    // has returned.
    interceptor->success([callback](const QString& body) { onProxyListReply(body, callback); })
        ->fail([callback](const QString& message, int code) {
            onProxyListError(message, code, callback);
        });
}

void CloudConfigHelper::onProxyListReply(const QString& body, ProxyListCallback callback) {
    // A body that is not a JSON object gives an empty envelope, which isSuccess rejects.
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    // On a rejected envelope the stored lists stay as they were and the callback is not called.
    if (!isSuccess(envelope)) {
        QLOG_ERROR_STAT("requestProxyList failed:" << respMsg(envelope));
        return;
    }
    QLOG_DEBUG() << "requestProxyList success:" << body;
    QStringList addresses;
    QStringList names;
    // Addresses and names are appended in step, so the two joined lists keep matching positions,
    // and a missing key adds an empty entry rather than shifting the others. For example,
    // [{ip:"a",address:"X"},{ip:"b",address:"Y"}] gives "a;b" and "X;Y".
    for (const QJsonValue& element : envelope.value(QStringLiteral("datas")).toArray()) {
        const QJsonObject proxy = element.toObject();
        addresses << proxy.value(QStringLiteral("ip")).toString();
        names << proxy.value(QStringLiteral("address")).toString();
    }
    // An empty "datas" array leaves the stored lists alone and skips both the speed test and the
    // callback.
    if (addresses.isEmpty())
        return;
    const QString list = addresses.join(QLatin1Char(';'));
    AppConfig& settings = config();
    // Both lists are written only when the address list changed. A change in the names alone, with
    // the same addresses, is not stored.
    if (list != settings.proxyList) {
        settings.setProxyList(list);
        settings.setProxyNameList(names.join(QLatin1Char(';')));
    }
    // A server chosen earlier is kept even if the new list lacks it. Only an empty choice is
    // filled, and then with the first address.
    if (settings.proxyServer.isEmpty())
        settings.proxyServer = addresses.first();
    QLOG_DEBUG() << "start proxy server speed test ...";
    // The speed test starts only after the new list and server have been stored.
    try {
        SpeedTestHelper::instance()->startProxyTest();
    } catch (const std::exception& error) {
        // A missing speed-test plug-in must not end the reply handling.
        QLOG_WARN() << "proxy speed test not started:" << error.what();
    }
    // ok is 1 here because the backend delivered a non-empty list.
    if (callback)
        callback(1, QStringLiteral("获取代理列表成功"));
}

void CloudConfigHelper::onProxyListError(const QString& message, int code,
                                         ProxyListCallback callback) {
    QLOG_ERROR() << "requestProxyList error:" << message << ", code:" << code;
    // On a failed request, a configured default endpoint becomes a one-entry list named "default".
    // When no default is configured, the stored list stays as it was.
    const QString endpoint = ServiceSettings::defaultProxyEndpoint();
    if (endpoint.isEmpty()) {
        QLOG_WARN() << "default proxy endpoint not configured";
    } else {
        QLOG_DEBUG() << "use default proxy: " << endpoint;
        AppConfig& settings = config();
        if (settings.proxyList != endpoint) {
            settings.setProxyList(endpoint);
            settings.setProxyNameList(QStringLiteral("default"));
        }
        if (settings.proxyServer.isEmpty())
            settings.proxyServer = endpoint;
    }
    // The callback gets 0 even when no default endpoint could be applied.
    if (callback)
        callback(0, QStringLiteral("获取代理列表失败, 使用默认列表"));
}

// --- recommended tabs ---

void CloudConfigHelper::requestRecommandations(const QString& deviceToken,
                                               RecommendationsCallback callback) {
    QLOG_DEBUG() << "CloudConfigHelper::requestRecommandations";
    // An empty token falls back to the current device's token; with no device the request is sent
    // with the empty token.
    QString token = deviceToken;
    if (token.isEmpty()) {
        const ContextPin pin = RunEnv::pinCurrentDevice();
        if (pin)
            token = pin->token();
    }
    RawHttpInterceptor* interceptor =
        LanguageClient::instance()->requestTabList(token, QStringLiteral("tab"), false);
    if (!interceptor)
        return;
    interceptor
        ->success([callback](const QString& body) { onRecommendationsReply(body, callback); })
        ->fail(&CloudConfigHelper::onRecommendationsError);
}

void CloudConfigHelper::onRecommendationsReply(const QString& body,
                                               RecommendationsCallback callback) {
    QLOG_ERROR() << body;
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    if (!isSuccess(envelope)) {
        // A failure is no empty list: the stored tabs stay.
        QLOG_ERROR_STAT("requestRecommendations failed:" << respMsg(envelope));
        return;
    }
    // In Chinese every tab is kept. Otherwise a tab is kept only when LangHelper::containCode
    // accepts its code with any "_H5" ending removed. For example, "ocr_H5" is checked as "ocr".
    const bool chinese = config().language == QLatin1String("zh");
    QJsonArray kept;
    for (const QJsonValue& element : envelope.value(QStringLiteral("datas")).toArray()) {
        const QJsonObject tab = element.toObject();
        QString code = tab.value(QStringLiteral("tabCode")).toString();
        // The size test stops a code that is exactly "_H5" from becoming empty; that code is
        // checked unchanged.
        if (code.endsWith(QLatin1String("_H5")) && code.size() > 3)
            code.chop(3);
        if (chinese || LangHelper::containCode(code))
            kept.append(tab);
    }
    // The callback gets the list before the save, so a failed save still delivers it, and the file
    // on disk then holds the previous list.
    const QJsonObject list{{QStringLiteral("datas"), kept}};
    if (callback)
        callback(list);
    QString error;
    // saveFile leaves the previous file in place on failure, so the stored tabs are never half
    // written.
    if (!saveFile(dataPath(QStringLiteral("/config/recommendations.json")),
                  indented(QJsonDocument(list)), &error)) {
        QLOG_WARN() << "无法打开文件:" << error;
    }
}

void CloudConfigHelper::onRecommendationsError(const QString& message, int code) {
    QLOG_ERROR_STAT("requestRecommendations error:" << message << ", code:" << code);
}

// --- engine list ---

void CloudConfigHelper::requestEngineList(int vid, int pid, int model, const QString& uuid) {
    // A non-empty UUID takes precedence over vid and pid; both request forms carry the model.
    RawHttpInterceptor* interceptor = nullptr;
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "requestEngineList. uuid:" << uuid << ", model:" << model;
        interceptor = LanguageClient::instance()->requestEngineSetting(uuid, model);
    } else {
        QLOG_DEBUG() << "requestEngineList. vid:" << vid << ", pid:" << pid << ", model:" << model;
        interceptor = LanguageClient::instance()->requestEngineSetting(vid, pid, model);
    }
    if (!interceptor)
        return;
    interceptor->success(&CloudConfigHelper::onEngineListReply)
        ->fail(&CloudConfigHelper::onEngineListError);
}

void CloudConfigHelper::onEngineListReply(const QString& body) {
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    if (!isSuccess(envelope)) {
        QLOG_ERROR_STAT("requestEngineList failed:" << respMsg(envelope));
        return;
    }
    // The reply's digest is compared with the one stored inside the enciphered engines file, which
    // is why the cache is read with decrypt set.
    const QString md5 = bodyMd5(body);
    const QString path = dataPath(QStringLiteral("/config/engines.json"));
    const QString stored = cachedObject(path, true).value(QStringLiteral("md5")).toString();
    QLOG_DEBUG() << "MD5 value:" << stored;
    // A reply identical to the last one stored leaves the file untouched.
    if (stored == md5) {
        QLOG_DEBUG() << "engine list need not update";
        return;
    }
    const QJsonArray engines = envelope.value(QStringLiteral("datas")).toArray();
    // An empty list keeps the old file and its checksum, so the same empty reply is compared again
    // on the next pull.
    if (engines.isEmpty()) {
        QLOG_DEBUG() << "engine list is empty. need not update!";
        return;
    }
    QJsonArray datas;
    for (const QJsonValue& element : engines) {
        const QJsonObject engine = element.toObject();
        auto text = [&engine](const char* key) {
            return engine.value(QLatin1String(key)).toString();
        };
        // Both fields are split on "," with empty parts kept, so an empty field adds one "" entry.
        // For example, hostUrl "h1,h2" with an empty wssUrl gives ["h1","h2",""].
        const QStringList urls = text("hostUrl").split(QLatin1Char(','), Qt::KeepEmptyParts) +
                                 text("wssUrl").split(QLatin1Char(','), Qt::KeepEmptyParts);
        // The stored keys are renamed from the reply's: "name" becomes "desc", "apiSecret" becomes
        // "appSecret" and "engines" becomes "type".
        datas.append(QJsonObject{{QStringLiteral("desc"), text("name")},
                                 {QStringLiteral("appId"), text("appId")},
                                 {QStringLiteral("url"), QJsonArray::fromStringList(urls)},
                                 {QStringLiteral("appKey"), text("appKey")},
                                 {QStringLiteral("appSecret"), text("apiSecret")},
                                 {QStringLiteral("type"), text("engines")},
                                 {QStringLiteral("category"), text("category")}});
    }
    // The plain document holds the accounts' keys and secrets: it goes to disk enciphered
    // only and never into the log.
    const QJsonObject document{{QStringLiteral("datas"), datas}, {QStringLiteral("md5"), md5}};
    // The checksum sits inside the enciphered document, so the next reply's comparison above must
    // decipher the file to find it.
    const QString cipher =
        AppHelper::encryptString(QString::fromUtf8(indented(QJsonDocument(document))));
    // An empty cipher counts as a failure: nothing is written and the previous file stays.
    if (!cipher.isEmpty() && saveFile(path, cipher.toUtf8()))
        qDebug() << "JSON document saved to file.";
    else
        qDebug() << "Error opening file for writing.";
}

void CloudConfigHelper::onEngineListError(const QString& message, int code) {
    QLOG_ERROR_STAT("requestEngineList error:" << message << ", code:" << code);
}

// --- engine languages ---

void CloudConfigHelper::requestEngineLanguages() {
    QLOG_DEBUG() << "CloudConfigHelper::requestEngineLanguages";
    // The true argument requests the checksum stage only; its reply decides whether
    // requestEngineLanguagesFull follows.
    RawHttpInterceptor* interceptor = LanguageClient::instance()->requestEngineLanguage(true);
    if (!interceptor)
        return;
    interceptor->success(&CloudConfigHelper::onEngineLanguagesMd5Reply)
        ->fail(&CloudConfigHelper::onEngineLanguagesError);
}

void CloudConfigHelper::requestEngineLanguagesFull() {
    RawHttpInterceptor* interceptor = LanguageClient::instance()->requestEngineLanguage(false);
    if (!interceptor)
        return;
    interceptor->success(&CloudConfigHelper::onEngineLanguagesReply)
        ->fail(&CloudConfigHelper::onEngineLanguagesError);
}

void CloudConfigHelper::onEngineLanguagesMd5Reply(const QString& body) {
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    if (!isSuccess(envelope)) {
        QLOG_ERROR_STAT("requestEngineLanguages failed:" << respMsg(envelope));
        return;
    }
    QLOG_DEBUG() << "requestEngineLanguages success:" << body;
    // This checksum comes from the reply's "datas.md5", not from hashing the body as the engine
    // list does.
    const QString md5 =
        envelope.value(QStringLiteral("datas")).toObject().value(QStringLiteral("md5")).toString();
    // The languages file holds the full reply's "datas" object unenciphered, so its "md5" lies at
    // the top level of the file.
    const QString stored = cachedObject(dataPath(QStringLiteral("/config/languages.json")), false)
                               .value(QStringLiteral("md5"))
                               .toString();
    QLOG_DEBUG() << "MD5 value:" << stored;
    // An unchanged checksum ends the pull without a second request.
    if (md5 == stored) {
        QLOG_DEBUG() << "engine language list need not update";
        return;
    }
    // The second request's reply goes to onEngineLanguagesReply, and its failure to the same error
    // handler as the first stage.
    requestEngineLanguagesFull();
}

void CloudConfigHelper::onEngineLanguagesReply(const QString& body) {
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    if (!isSuccess(envelope)) {
        QLOG_ERROR_STAT("requestEngineLanguages failed:" << respMsg(envelope));
        return;
    }
    QLOG_DEBUG() << "requestEngineLanguages success:" << body;
    // The object is saved as it stands, so the checksum the next stage compares with is whatever
    // "md5" the full list itself carries.
    const QJsonObject datas = envelope.value(QStringLiteral("datas")).toObject();
    QString error;
    if (!saveFile(dataPath(QStringLiteral("/config/languages.json")),
                  indented(QJsonDocument(datas)), &error)) {
        QLOG_WARN() << "无法打开文件:" << error;
    }
}

void CloudConfigHelper::onEngineLanguagesError(const QString& message, int code) {
    QLOG_ERROR_STAT("requestEngineLanguages error:" << message << ", code:" << code);
}

// --- language setting ---

void CloudConfigHelper::requestLanguageSetting(int vid, int pid, int model, const QString& uuid) {
    // As with the engine list, a non-empty UUID takes precedence over vid and pid.
    RawHttpInterceptor* interceptor = nullptr;
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "requestLanguageSetting. uuid:" << uuid << ", model:" << model;
        interceptor = LanguageClient::instance()->requestLanguageSetting(uuid, model);
    } else {
        QLOG_DEBUG() << "requestLanguageSetting. vid:" << vid << ", pid:" << pid
                     << ", model:" << model;
        interceptor = LanguageClient::instance()->requestLanguageSetting(vid, pid, model);
    }
    if (!interceptor)
        return;
    interceptor->success(&CloudConfigHelper::onLanguageSettingReply)
        ->fail(&CloudConfigHelper::onLanguageSettingError);
}

void CloudConfigHelper::onLanguageSettingReply(const QString& body) {
    const QJsonObject envelope = JsonHelper::Parse(body).object();
    if (!isSuccess(envelope)) {
        QLOG_ERROR_STAT("requestLanguageSetting failed:" << respMsg(envelope));
        return;
    }
    QLOG_DEBUG() << "requestLanguageSetting success:" << body;
    // The whole-body digest is kept under "LanguageSetting" in the shared md5.json. Other keys in
    // that file survive because the file is read, changed and rewritten whole.
    const QString md5 = bodyMd5(body);
    const QString md5Path = dataPath(QStringLiteral("/config/md5.json"));
    QJsonObject checksums = cachedObject(md5Path, false);
    const QString stored = checksums.value(QStringLiteral("LanguageSetting")).toString();
    QLOG_DEBUG() << "requestLanguageSetting - MD5 value:" << stored;
    if (stored == md5) {
        QLOG_DEBUG() << "requestLanguageSetting - Language Setting need not update";
        return;
    }

    QJsonArray bindings;
    // Each binding keeps only four text fields; a missing or non-text value becomes "".
    for (const QJsonValue& element : envelope.value(QStringLiteral("datas")).toArray()) {
        const QJsonObject binding = element.toObject();
        QJsonObject out;
        for (const char* key : {"language", "type", "area1", "area2"})
            out.insert(QLatin1String(key), binding.value(QLatin1String(key)).toString());
        bindings.append(out);
    }
    const QByteArray text = indented(QJsonDocument(bindings));
    QLOG_DEBUG() << "requestLanguageSetting - " << QString::fromUtf8(text);

    // The application edition is used only when the current product has no edition of its own.
    QString edition = config().edition;
    readCurrentProduct([&edition](const ProductInfo& product) {
        if (!product.edition.isEmpty())
            edition = product.edition;
    });
    // The edition may come from a cloud "device.json": it names one file of the folder only.
    const QString segment = fileNameSegment(edition);
    // An empty or all-whitespace segment stops the write, and the checksum stays unchanged, so the
    // next reply tries again.
    if (segment.trimmed().isEmpty()) {
        QLOG_ERROR() << "requestLanguageSetting - edition refused as a file name:" << edition;
        return;
    }
    // The folder is created first because saveFile writes only the file itself.
    AppHelper::instance()->mkpathInDataDir(QStringLiteral("/config/language"));
    // For example, edition "pro/x" becomes the segment "pro_x" and the path "<data
    // root>/config/language/pro_x.json".
    const QString path =
        dataPath(QStringLiteral("/config/language/") + segment + QStringLiteral(".json"));
    if (!saveFile(path, text)) {
        // Without the file the checksum must not claim it: the next pull writes again.
        qDebug() << "requestLanguageSetting - Error opening file for writing." << path;
        return;
    }
    qDebug() << "requestLanguageSetting - JSON document saved to file." << path;

    // The checksum is recorded only after the language file was saved.
    checksums.insert(QStringLiteral("LanguageSetting"), md5);
    const QByteArray checksumText = indented(QJsonDocument(checksums));
    QLOG_DEBUG() << QString::fromUtf8(checksumText);
    // If this save fails, the language file is already written and the next reply simply writes it
    // again.
    if (saveFile(md5Path, checksumText))
        qDebug() << "JSON document saved to file.";
    else
        qDebug() << "Error opening file for writing.";
}

// This handler logs through QLOG_ERROR, not the QLOG_ERROR_STAT used by the other error handlers.
void CloudConfigHelper::onLanguageSettingError(const QString& message, int code) {
    QLOG_ERROR() << "requestLanguageSetting error:" << message << ", code:" << code;
}
