#pragma once

#include <QString>

/// The deployment's backend values (client credentials, service addresses), read from the
/// settings file at each use, with the build's defaults where the file names none.
class ServiceSettings {
public:
    ServiceSettings() = delete;

    /// Base64 of "client id:secret" that the OAuth endpoints take as HTTP Basic credential.
    static QString oauthClientCredential();
    /// Scheme and host (and port) of the operator's chat-bot service, e.g. "https://host".
    static QString chatBotUrl();
    /// Scheme and host of the update-information service.
    static QString updateInfoUrl();
    /// The maker's translation relay, "scheme://host[:port]" or a bare host (plain HTTP).
    static QString translateRelayUrl();
    /// The maker's text-to-speech service, "scheme://host[:port]" or a bare "host[:port]".
    static QString ttsUrl();
    /// Scheme and host of the OCR service's OAuth and recognition endpoints.
    static QString ocrUrl();
    /// Object storage: the region's endpoint host, the account's key pair and the bucket.
    static QString storageEndpoint();
    static QString storageKeyId();
    static QString storageKeySecret();
    static QString storageBucket();
    /// The bucket's public base address; empty (not logged) when it follows from the
    /// endpoint and the bucket.
    static QString storageBucketUrl();
    /// The device token a device gets when its own login fails.
    static QString fallbackDeviceToken();
    /// Scheme and host of the older account service; "https://" when only a host is given.
    static QString mainClientUrl();
    /// The API root ("<scheme>://<host>/api/") the area check asks for the client's location:
    /// by default the production API root of the build's application server, whatever
    /// "/Setting/AppServer" says. Only a host gives "https://<host>/api/"; plain http is kept
    /// for this machine only.
    static QString areaApiBase();
    /// Scheme and host of the partner's image-upload service.
    static QString imageUploadUrl();
    /// Scheme and host of the device vendor's driver-list service.
    static QString driverListUrl();
    /// The host of the account login page ("https://" + host + "/login"); empty: none.
    static QString loginHost();
    /// The host name of the development API server, by which the debug button tells the
    /// application server apart; empty (the default): every server counts as production.
    static QString developmentApiHost();
    /// The address of the online documentation of the SDK mode; empty: not configured.
    static QString documentationUrl();
    /// The streaming speech engine's fall-back proxy, "host:port"; empty: none configured.
    static QString defaultProxyEndpoint();
    /// The partner's host (and port) whose knowledge-base page takes screenshots; empty: none.
    static QString partnerHost();
    /// The contact e-mail address shown for a product that names none; empty: none.
    static QString contactAddress();
    /// Scheme and host of the maker's user-agreement and privacy pages, e.g. "https://host";
    /// empty (the default): the agreement line shows without links.
    static QString policyPageUrl();

    /// Scheme and host of the production and the development test servers, whose test page
    /// the debug tabs show; empty (the default): that tab is not made.
    static QString testServerUrl();
    static QString developmentTestServerUrl();
    /// The address of the development AI web site of the development debug tab; empty: none.
    static QString developmentAiSiteUrl();

    /// The speech vendor's web domain whose pages get their sign-in clicked and logos hidden;
    /// empty: none.
    static QString speechVendorDomain();
    /// The host of the outside AI site that receives the signed device value; empty: none.
    static QString outsideAiHost();
    /// The 20-character secret mixed into that site's signature; empty: not configured.
    static QString outsideAiSecret();
    /// The maker's web domain handed to the maker's own AI pages; empty: not configured.
    static QString makerWebDomain();
    /// The 24-byte key of the device-information exchange with pages; empty: not configured.
    static QString deviceInfoKey();

    static const char* const SpeechVendorDomainKey;
    static const char* const OutsideAiHostKey;
    static const char* const OutsideAiSecretKey;
    static const char* const MakerWebDomainKey;
    static const char* const DeviceInfoKeyKey;
    static const char* const OAuthClientCredentialKey;
    static const char* const ChatBotUrlKey;
    static const char* const UpdateInfoUrlKey;
    static const char* const TranslateRelayUrlKey;
    static const char* const TtsUrlKey;
    static const char* const OcrUrlKey;
    static const char* const StorageEndpointKey;
    static const char* const StorageKeyIdKey;
    static const char* const StorageKeySecretKey;
    static const char* const StorageBucketKey;
    static const char* const StorageBucketUrlKey;
    static const char* const FallbackDeviceTokenKey;
    static const char* const MainClientUrlKey;
    static const char* const AreaApiBaseKey;
    static const char* const ImageUploadUrlKey;
    static const char* const DriverListUrlKey;
    static const char* const LoginHostKey;
    static const char* const DevelopmentApiHostKey;
    static const char* const DocumentationUrlKey;
    static const char* const DefaultProxyEndpointKey;
    static const char* const PartnerHostKey;
    static const char* const ContactAddressKey;
    static const char* const PolicyPageUrlKey;
    static const char* const TestServerUrlKey;
    static const char* const DevelopmentTestServerUrlKey;
    static const char* const DevelopmentAiSiteUrlKey;

private:
    /// The setting, else the default; an empty result of a required value is logged as not
    /// configured.
    static QString read(const char* key, const char* fallback, bool required = true);
};
