/*
 * Builds one engine record and renders it either as a lookup key or as log text that hides its
 * credentials.
 */
#include "config/language/EngineConfig.h"

#include "util/LogStat.h"

EngineConfig::EngineConfig(const QString& id, const QString& url, const QString& appId,
                           const QString& appKey, const QString& appSecret, const QString& desc,
                           Engines::EngineType type, Engines::EngineCatetory category)
    : id(id.isEmpty() ? appId : id), appId(appId), appKey(appKey), appSecret(appSecret), desc(desc),
      category(category), type(type) {
    if (!url.isEmpty())
        urls.append(url);
}

// Negative and too-large indexes both log an error and return empty text; a record built with an
// empty url has no index 0.
QString EngineConfig::getUrl(int index) const {
    if (index >= 0 && index < urls.size())
        return urls.at(index);
    QLOG_ERROR_STAT("EngineConfig::getUrl - Invalid url!");
    return QString();
}

QString EngineConfig::key() const {
    // The type becomes its enum name through Engines, so id "v2" with GOOGLE_TRANS gives
    // "v2,GOOGLE_TRANS".
    return id + QLatin1Char(',') + Engines::typeName(type);
}

QString EngineConfig::toString(bool detailed) const {
    if (!detailed)
        return QStringLiteral("engine - {appId: %1, desc: %2}").arg(appId, desc);
    QString urlText;
    for (const QString& url : urls)
        urlText += url + QStringLiteral(" , ");
    // An empty secret stays empty, so the log shows whether a credential is set without showing
    // its value.
    const auto masked = [](const QString& secret) {
        return secret.isEmpty() ? QString() : QStringLiteral("***");
    };
    return QStringLiteral("engine - {url: %1, appId: %2, appKey: %3, appSecret: %4, desc: %5}")
        .arg(urlText, appId, masked(appKey), masked(appSecret), desc);
}
