/*
 * Holds the cloud engine records, keyed "<id>,<type name>", in one registry made on first use.
 * Construction reads engines.json under the app data path and passes its text through
 * AppHelper::decryptString. When the result is a JSON object with "datas", each entry becomes a
 * record; when the file cannot be opened or is not in that form, addBuiltinEngines makes the
 * records from the /EngineFallback/ settings instead. getEngine maps a settings value onto a
 * record, and the enum conversions use the Engines meta-object. The registry owns its records and
 * deletes them on replacement and at destruction.
 */
#include "config/language/Engines.h"

#include "config/Configurations.h"
#include "config/GoogleCredential.h"
#include "config/language/EngineConfig.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTextStream>

namespace {

// The settings group that fills the built-in records when the engines file cannot be used.
const QString kFallbackGroup = QStringLiteral("/EngineFallback/");

/// A fallback setting of the installation; empty when the settings file has none.
QString fallbackSetting(const QString& name) {
    return Configurations::get()->appConfig.value(kFallbackGroup + name).toString();
}

/// An endpoint of a fallback record: the host (and the scheme, which defaults to the
/// service's secure one) are settings, the path belongs to the service. No host: no url.
QString fallbackUrl(const QString& name, const char* secureScheme, const QString& path) {
    const QString host = fallbackSetting(name + QStringLiteral("Host"));
    if (host.isEmpty())
        return QString();
    QString scheme = fallbackSetting(name + QStringLiteral("Scheme"));
    if (scheme.isEmpty())
        scheme = QLatin1String(secureScheme);
    return scheme + QStringLiteral("://") + host + path;
}

QMetaEnum metaEnum(const char* name) {
    const QMetaObject& meta = Engines::staticMetaObject;
    // An unknown enum name gives index -1 and so an invalid QMetaEnum, whose lookups then report
    // no match.
    return meta.enumerator(meta.indexOfEnumerator(name));
}

int valueOf(const char* enumName, const QString& name) {
    bool ok = false;
    // The name is matched against the enum's registered keys, and ok turns an unknown name into
    // -1.
    const int value = metaEnum(enumName).keyToValue(name.toLatin1().constData(), &ok);
    return ok ? value : -1;
}

QString nameOf(const char* enumName, int value) {
    const char* key = metaEnum(enumName).valueToKey(value);
    return key ? QString::fromLatin1(key) : QString();
}

} // namespace

Engines* Engines::instance() {
    // Built on first call; a missing or malformed file leaves only the built-in records.
    static Engines registry(AppHelper::instance()->GetAppDataPath() +
                            QStringLiteral("/config/engines.json"));
    return &registry;
}

Engines::Engines(const QString& filePath) : QObject(nullptr) {
    load(filePath);
}

Engines::~Engines() {
    qDeleteAll(m_engines);
}

void Engines::load(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_ERROR_STAT("Failed to open engines JSON file:" << file.errorString());
        addBuiltinEngines();
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // The whole file text goes through AppHelper::decryptString before it is parsed as JSON.
    const QString text = AppHelper::decryptString(stream.readAll());
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Without a top-level object holding "datas", the file is dropped as a whole and only the
    // built-in records are made.
    if (!document.isObject() || !document.object().contains(QStringLiteral("datas"))) {
        QLOG_ERROR_STAT(filePath + QStringLiteral(" file is not valid."));
        addBuiltinEngines();
        return;
    }
    loadRecords(document);
}

void Engines::loadRecords(const QJsonDocument& document) {
    // Non-object elements are skipped, and a "datas" value that is not an array gives no records.
    const QJsonArray records = document.object().value(QStringLiteral("datas")).toArray();
    for (const QJsonValue& value : records) {
        if (!value.isObject())
            continue;
        const QJsonObject record = value.toObject();
        const auto text = [&record](const char* key) {
            return record.value(QLatin1String(key)).toString();
        };
        // The seven-argument addEngine takes no url, so the urls are appended below. appKey and
        // appSecret pass through decryptString, and an unknown type or category name arrives as -1
        // cast to the enum.
        EngineConfig* config = addEngine(
            text("engineId"), text("desc"), text("appId"), AppHelper::decryptString(text("appKey")),
            AppHelper::decryptString(text("appSecret")),
            static_cast<EngineType>(typeFromName(text("type"))),
            static_cast<EngineCatetory>(categoryFromName(text("category"))));
        // Every element is appended, and toString turns a non-string element into an empty url.
        for (const QJsonValue& url : record.value(QStringLiteral("url")).toArray())
            config->urls.append(url.toString());
    }
}

void Engines::store(EngineConfig* config) {
    const QString key = config->key();
    // A record whose key is already held replaces the earlier one, which is deleted. Because the
    // key joins id and type name, one id can serve several types without a clash.
    auto found = m_engines.find(key);
    if (found != m_engines.end()) {
        delete found.value();
        found.value() = config;
    } else {
        m_engines.insert(key, config);
    }
}

EngineConfig* Engines::addEngine(const QString& id, const QString& desc, const QString& appId,
                                 const QString& url, const QString& appKey,
                                 const QString& appSecret, EngineType type,
                                 EngineCatetory category) {
    auto* config = new EngineConfig(id, url, appId, appKey, appSecret, desc, type, category);
    store(config);
    return config;
}

EngineConfig* Engines::addEngine(const QString& id, const QString& desc, const QString& appId,
                                 const QString& appKey, const QString& appSecret, EngineType type,
                                 EngineCatetory category) {
    return addEngine(id, desc, appId, QString(), appKey, appSecret, type, category);
}

const char* const Engines::SparkAiuiAppId = "ad17e3f0";

// Endpoints and credentials come from the /EngineFallback/ settings; an unset host leaves that url
// out, and an unset key leaves that credential empty.
void Engines::addBuiltinEngines() {
    const auto key = [](const char* name) { return fallbackSetting(QLatin1String(name)); };
    const QString baiduTrans = fallbackUrl(QStringLiteral("baiduTrans"), "https",
                                           QStringLiteral("/api/trans/vip/translate"));
    const QString aiui = fallbackUrl(QStringLiteral("aiui"), "wss", QStringLiteral("/v1/aiui"));
    const QString iat = fallbackUrl(QStringLiteral("xfIat"), "wss", QStringLiteral("/v2/iat"));
    const QString iatMinor =
        fallbackUrl(QStringLiteral("xfIatMinor"), "wss", QStringLiteral("/v2/iat"));

    // With eight arguments the url comes before appKey, which here is the salt setting, and the
    // secret becomes appSecret.
    addEngine(QStringLiteral("48396152073816950"), QStringLiteral("百度翻译"),
              QStringLiteral("31857294160538417"), baiduTrans, key("baiduTransSalt"),
              key("baiduTransSecret"), BAIDU_TRANS, TRANS);
    addEngine(QStringLiteral("c3d17e90"), QStringLiteral("讯飞翻译"), QStringLiteral("c3d17e90"),
              baiduTrans, key("baiduTransSalt"), key("xfTransSecret"), BAIDU_TRANS, TRANS);
    // With seven arguments there is no url, so the client id and secret become appKey and
    // appSecret.
    addEngine(QStringLiteral("63805528"), QStringLiteral("百度OCR"), QStringLiteral("63805528"),
              key("baiduOcrClientId"), key("baiduOcrClientSecret"), BAIDU_OCR, OCR);
    addEngine(QStringLiteral("c3d17e90"), QStringLiteral("讯飞 AIUI V1"),
              QStringLiteral("c3d17e90"), aiui, key("aiuiV1ApiKey"), QString(), AIUI, ASR);
    addEngine(QLatin1String(SparkAiuiAppId), QStringLiteral("讯飞 AIUI 星火"),
              QLatin1String(SparkAiuiAppId), aiui, key("aiuiSparkApiKey"), QString(), AIUI, ASR);
    EngineConfig* seltra = addEngine(
        QStringLiteral("93a0e46b"), QStringLiteral("讯飞 WebApi Seltra"),
        QStringLiteral("93a0e46b"), iat, key("xfIatApiKey"), key("xfIatApiSecret"), XF_ASR, ASR);
    // The minor endpoint follows the main one, so getUrl(1) reaches it; if only the minor host is
    // set, the empty main url was dropped and the minor one becomes index 0.
    if (!iatMinor.isEmpty())
        seltra->urls.append(iatMinor);
    EngineConfig* plain =
        addEngine(QStringLiteral("e20a97d3"), QStringLiteral("讯飞 WebApi Seltra(无繁体)"),
                  QStringLiteral("e20a97d3"), iat, key("xfIatPlainApiKey"),
                  key("xfIatPlainApiSecret"), XF_ASR, ASR);
    if (!iatMinor.isEmpty())
        plain->urls.append(iatMinor);
    addEngine(QStringLiteral("e20a97d3"), QStringLiteral("Seltra AIUI"), QStringLiteral("e20a97d3"),
              fallbackUrl(QStringLiteral("aiuiV2"), "https", QStringLiteral("/v2/aiui")),
              key("aiuiV2ApiKey"), QString(), AIUI, ASR);
    addEngine(QStringLiteral("93a0e46b"), QStringLiteral("Seltra 讯飞机器翻译"),
              QStringLiteral("93a0e46b"),
              fallbackUrl(QStringLiteral("xfIts"), "https", QStringLiteral("/v1/its")),
              key("xfIatApiKey"), key("xfIatApiSecret"), XF_TRANS, TRANS);
    // The service-account key of the fallback group, else the one of the key file setting.
    const QString googleAccount = key("googleServiceAccount");
    // With seven arguments appKey stays empty and the credential text becomes appSecret.
    addEngine(QStringLiteral("default"), QStringLiteral("Google语音识别"),
              QStringLiteral("default"), QString(),
              googleAccount.isEmpty() ? GoogleCredential::text() : googleAccount, GOOGLE_ASR, ASR);
    addEngine(QStringLiteral("default"), QStringLiteral("谷歌翻译"), QStringLiteral("default"),
              fallbackUrl(QStringLiteral("googleWebTrans"), "https",
                          QStringLiteral("/translate_a/single")),
              QString(), QString(), GOOGLE_TRANS, TRANS);
    addEngine(QStringLiteral("v2"), QStringLiteral("谷歌翻译"), QStringLiteral("v2"),
              fallbackUrl(QStringLiteral("googleTransV2"), "https",
                          QStringLiteral("/language/translate/v2")),
              key("googleApiKey"), QString(), GOOGLE_TRANS, TRANS);
    const QString project = key("googleProjectNumber");
    // The v3 path holds the project number, so without one the record gets no url and getUrl(0)
    // logs an error.
    addEngine(QStringLiteral("v3"), QStringLiteral("谷歌翻译"), QStringLiteral("v3"),
              project.isEmpty() ? QString()
                                : fallbackUrl(QStringLiteral("googleTransV3"), "https",
                                              QStringLiteral("/v3/projects/") + project +
                                                  QStringLiteral(":translateText")),
              key("googleApiKey"), QString(), GOOGLE_TRANS, TRANS);
    // With seven arguments the subscription key becomes appKey and the region becomes appSecret.
    addEngine(QStringLiteral("default"), QStringLiteral("Microsoft语音识别"),
              QStringLiteral("default"), key("microsoftSubscriptionKey"), key("microsoftRegion"),
              MICROSOFT_ASR, ASR);
    addEngine(QStringLiteral("f0e294a7"), QStringLiteral("讯飞长语音"), QStringLiteral("f0e294a7"),
              fallbackUrl(QStringLiteral("xfLong"), "wss", QStringLiteral("/v1/ws")),
              key("xfLongApiKey"), QString(), XFLONG_ASR, ASR);
}

EngineConfig* Engines::getEngine(EngineCatetory category, const QString& engineSetting) const {
    if (engineSetting.isEmpty())
        return nullptr;
    QString key = engineSetting;
    // A transfer setting "<id>,<type>,transfer" resolves to the same record as "<id>,<type>".
    key.remove(QStringLiteral(",transfer"));
    EngineConfig* config = nullptr;
    // For "X,XF_TRANS" the record "X,BAIDU_TRANS" wins when it exists, even if "X,XF_TRANS" exists
    // too. When neither exists, the key becomes the BAIDU_TRANS form, so the warning below names
    // that one.
    if (category == TRANS && key.contains(QLatin1String("XF_TRANS"))) {
        // Older translation settings name the translation record stored as BAIDU_TRANS; the
        // iFlytek machine translation record itself is still found under its own key.
        QString older = key;
        older.replace(QStringLiteral("XF_TRANS"), QStringLiteral("BAIDU_TRANS"));
        config = m_engines.value(older, nullptr);
        if (!config && !m_engines.contains(key))
            key = older;
    }
    if (!config)
        config = m_engines.value(key, nullptr);
    if (!config) {
        QLOG_WARN() << "Failed to get engine: category - " << category << ", engineSetting " << key;
        return nullptr;
    }
    // A category mismatch is only logged, and the record is still returned.
    if (config->category != category) {
        QLOG_WARN() << "Expected engine category is " << category << ", but get category is "
                    << config->category;
    }
    return config;
}

QString Engines::toString() const {
    QString text;
    for (const EngineConfig* config : m_engines)
        text += config->toString(false) + QLatin1Char('\n');
    return text;
}

// An unknown value gives an empty name, and an unknown name given to the FromName functions gives
// -1.
QString Engines::categoryName(int category) {
    return nameOf("EngineCatetory", category);
}

QString Engines::typeName(int type) {
    return nameOf("EngineType", type);
}

int Engines::categoryFromName(const QString& name) {
    return valueOf("EngineCatetory", name);
}

int Engines::typeFromName(const QString& name) {
    return valueOf("EngineType", name);
}
