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

    static const char* const OAuthClientCredentialKey;
    static const char* const ChatBotUrlKey;
    static const char* const UpdateInfoUrlKey;

private:
    /// The setting, else the default; an empty result is logged as not configured.
    static QString read(const char* key, const char* fallback);
};
