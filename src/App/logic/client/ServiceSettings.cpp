#include "logic/client/ServiceSettings.h"

#include "config/Configurations.h"
#include "logic/client/ServiceDefaults.h"

#include "QsLog.h"

const char* const ServiceSettings::OAuthClientCredentialKey = "/Service/OAuthClientCredential";
const char* const ServiceSettings::ChatBotUrlKey = "/Service/ChatBotUrl";
const char* const ServiceSettings::UpdateInfoUrlKey = "/Service/UpdateInfoUrl";

QString ServiceSettings::oauthClientCredential() {
    return read(OAuthClientCredentialKey, PELORIN_OAUTH_CLIENT_CREDENTIAL);
}

QString ServiceSettings::chatBotUrl() {
    return read(ChatBotUrlKey, PELORIN_CHATBOT_URL);
}

QString ServiceSettings::updateInfoUrl() {
    return read(UpdateInfoUrlKey, PELORIN_UPDATE_INFO_URL);
}

QString ServiceSettings::read(const char* key, const char* fallback) {
    const AppConfig& config = Configurations::get()->appConfig;
    const QString name = QLatin1String(key);
    const QString value =
        config.contains(name) ? config.value(name).toString() : QString::fromUtf8(fallback);
    if (value.isEmpty()) {
        // The name only: the value may be a credential.
        QLOG_WARN() << "Service setting not configured:" << name;
    }
    return value;
}
