/*
 * Resolves each backend setting of the deployment from its "/Service/..." key in the application
 * configuration, falling back to a compile-time default. Nothing is cached: every getter calls
 * read on every use, so a changed configuration shows on the next call. read holds the
 * lookup-then-default rule and logs a required value that comes out empty. Only mainClientUrl and
 * areaApiBase reshape the value; the other getters return it as read.
 */
#include "logic/client/ServiceSettings.h"

#include "config/BuildDefaults.h"
#include "config/Configurations.h"
#include "logic/client/ServiceDefaults.h"

#include "QsLog.h"

#include <QHostAddress>
#include <QUrl>

// These strings are the exact configuration paths read looks up. Renaming one makes an existing
// settings file's entry be ignored in favour of the build default.
const char* const ServiceSettings::SpeechVendorDomainKey = "/Service/SpeechVendorDomain";
const char* const ServiceSettings::OutsideAiHostKey = "/Service/OutsideAiHost";
const char* const ServiceSettings::OutsideAiSecretKey = "/Service/OutsideAiSecret";
const char* const ServiceSettings::MakerWebDomainKey = "/Service/MakerWebDomain";
const char* const ServiceSettings::DeviceInfoKeyKey = "/Service/DeviceInfoKey";
const char* const ServiceSettings::OAuthClientCredentialKey = "/Service/OAuthClientCredential";
const char* const ServiceSettings::ChatBotUrlKey = "/Service/ChatBotUrl";
const char* const ServiceSettings::UpdateInfoUrlKey = "/Service/UpdateInfoUrl";
const char* const ServiceSettings::TranslateRelayUrlKey = "/Service/TranslateRelayUrl";
const char* const ServiceSettings::TtsUrlKey = "/Service/TtsUrl";
const char* const ServiceSettings::OcrUrlKey = "/Service/OcrUrl";
const char* const ServiceSettings::StorageEndpointKey = "/Service/StorageEndpoint";
const char* const ServiceSettings::StorageKeyIdKey = "/Service/StorageKeyId";
const char* const ServiceSettings::StorageKeySecretKey = "/Service/StorageKeySecret";
const char* const ServiceSettings::StorageBucketKey = "/Service/StorageBucket";
const char* const ServiceSettings::StorageBucketUrlKey = "/Service/StorageBucketUrl";
const char* const ServiceSettings::FallbackDeviceTokenKey = "/Service/FallbackDeviceToken";
const char* const ServiceSettings::MainClientUrlKey = "/Service/MainClientUrl";
const char* const ServiceSettings::AreaApiBaseKey = "/Service/AreaApiBase";
const char* const ServiceSettings::ImageUploadUrlKey = "/Service/ImageUploadUrl";
const char* const ServiceSettings::DriverListUrlKey = "/Service/DriverListUrl";
const char* const ServiceSettings::LoginHostKey = "/Service/LoginHost";
const char* const ServiceSettings::DevelopmentApiHostKey = "/Service/DevelopmentApiHost";
const char* const ServiceSettings::DocumentationUrlKey = "/Service/DocumentationUrl";
const char* const ServiceSettings::DefaultProxyEndpointKey = "/Service/DefaultProxyEndpoint";
const char* const ServiceSettings::PartnerHostKey = "/Service/PartnerHost";
const char* const ServiceSettings::ContactAddressKey = "/Service/ContactAddress";
const char* const ServiceSettings::PolicyPageUrlKey = "/Service/PolicyPageUrl";
const char* const ServiceSettings::TestServerUrlKey = "/Service/TestServerUrl";
const char* const ServiceSettings::DevelopmentTestServerUrlKey =
    "/Service/DevelopmentTestServerUrl";
const char* const ServiceSettings::DevelopmentAiSiteUrlKey = "/Service/DevelopmentAiSiteUrl";

QString ServiceSettings::oauthClientCredential() {
    return read(OAuthClientCredentialKey, PELORIN_OAUTH_CLIENT_CREDENTIAL);
}

QString ServiceSettings::chatBotUrl() {
    return read(ChatBotUrlKey, PELORIN_CHATBOT_URL);
}

QString ServiceSettings::updateInfoUrl() {
    return read(UpdateInfoUrlKey, PELORIN_UPDATE_INFO_URL);
}

QString ServiceSettings::translateRelayUrl() {
    return read(TranslateRelayUrlKey, PELORIN_TRANSLATE_RELAY_URL);
}

QString ServiceSettings::ttsUrl() {
    return read(TtsUrlKey, PELORIN_TTS_URL);
}

QString ServiceSettings::ocrUrl() {
    return read(OcrUrlKey, PELORIN_OCR_URL);
}

QString ServiceSettings::storageEndpoint() {
    // Not required, so an empty endpoint comes back without a warning.
    return read(StorageEndpointKey, PELORIN_STORAGE_ENDPOINT, false);
}

QString ServiceSettings::storageKeyId() {
    return read(StorageKeyIdKey, PELORIN_STORAGE_KEY_ID);
}

QString ServiceSettings::storageKeySecret() {
    return read(StorageKeySecretKey, PELORIN_STORAGE_KEY_SECRET);
}

QString ServiceSettings::storageBucket() {
    return read(StorageBucketKey, PELORIN_STORAGE_BUCKET);
}

QString ServiceSettings::storageBucketUrl() {
    // Not required: an empty value is returned without being logged.
    return read(StorageBucketUrlKey, PELORIN_STORAGE_BUCKET_URL, false);
}

QString ServiceSettings::fallbackDeviceToken() {
    return read(FallbackDeviceTokenKey, PELORIN_FALLBACK_DEVICE_TOKEN);
}

QString ServiceSettings::mainClientUrl() {
    const QString value = read(MainClientUrlKey, PELORIN_MAIN_CLIENT_URL);
    if (value.isEmpty() || value.contains(QLatin1String("://")))
        return value;
    return QStringLiteral("https://") + value;
}

QString ServiceSettings::areaApiBase() {
    // Defaults to empty rather than to a build value, so that an absent key falls through to the
    // application-server branch below.
    QString value = read(AreaApiBaseKey, "", false);
    if (value.isEmpty()) {
        const QString host = QStringLiteral(PELORIN_APP_SERVER);
        if (host.isEmpty()) {
            QLOG_WARN() << "The area check's API root is not configured" << AreaApiBaseKey;
            return QString();
        }
        return QStringLiteral("https://%1/api/").arg(host);
    }
    if (!value.contains(QLatin1String("://")))
        value = QStringLiteral("https://%1/api/").arg(value);
    QUrl url(value);
    const QHostAddress address(url.host());
    const bool loopback =
        url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 && !loopback) {
        QLOG_WARN() << "The area check goes over TLS; using https for" << url.host();
        url.setScheme(QStringLiteral("https"));
    }
    QString root = url.toString();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

QString ServiceSettings::imageUploadUrl() {
    return read(ImageUploadUrlKey, PELORIN_IMAGE_UPLOAD_URL);
}

QString ServiceSettings::driverListUrl() {
    return read(DriverListUrlKey, PELORIN_DRIVER_LIST_URL);
}

QString ServiceSettings::loginHost() {
    // Its reader says when it is missing.
    return read(LoginHostKey, PELORIN_LOGIN_HOST, false);
}

QString ServiceSettings::defaultProxyEndpoint() {
    // Its reader says when it is missing.
    return read(DefaultProxyEndpointKey, PELORIN_DEFAULT_PROXY_ENDPOINT, false);
}

QString ServiceSettings::partnerHost() {
    // Its reader says when it is missing.
    return read(PartnerHostKey, PELORIN_PARTNER_HOST, false);
}

QString ServiceSettings::contactAddress() {
    // Optional: the pages show no address then.
    return read(ContactAddressKey, PELORIN_CONTACT_ADDRESS, false);
}

QString ServiceSettings::policyPageUrl() {
    // Its reader says when it is missing.
    return read(PolicyPageUrlKey, "", false);
}

QString ServiceSettings::developmentApiHost() {
    // Not required and defaulting to empty, like every development-only value here, so an absent
    // key produces no warning.
    return read(DevelopmentApiHostKey, "", false);
}

QString ServiceSettings::documentationUrl() {
    // Its reader says when it is missing.
    return read(DocumentationUrlKey, "", false);
}

QString ServiceSettings::testServerUrl() {
    // The debug tabs say when it is missing.
    return read(TestServerUrlKey, "", false);
}

QString ServiceSettings::developmentTestServerUrl() {
    return read(DevelopmentTestServerUrlKey, "", false);
}

QString ServiceSettings::developmentAiSiteUrl() {
    return read(DevelopmentAiSiteUrlKey, "", false);
}

QString ServiceSettings::speechVendorDomain() {
    return read(SpeechVendorDomainKey, "", false);
}

QString ServiceSettings::outsideAiHost() {
    return read(OutsideAiHostKey, "", false);
}

QString ServiceSettings::outsideAiSecret() {
    return read(OutsideAiSecretKey, "", false);
}

QString ServiceSettings::makerWebDomain() {
    return read(MakerWebDomainKey, "", false);
}

QString ServiceSettings::deviceInfoKey() {
    return read(DeviceInfoKeyKey, "", false);
}

// A key that is present wins even when its value is empty, so an empty entry in the file clears a
// build default. required defaults to true, which is why only the getters that pass false stay
// silent when the value is empty.
QString ServiceSettings::read(const char* key, const char* fallback, bool required) {
    const AppConfig& config = Configurations::get()->appConfig;
    const QString name = QLatin1String(key);
    const QString value =
        config.contains(name) ? config.value(name).toString() : QString::fromUtf8(fallback);
    if (value.isEmpty() && required) {
        // The name only: the value may be a credential.
        QLOG_WARN() << "Service setting not configured:" << name;
    }
    return value;
}
