#pragma once

#include <QHash>
#include <QString>

/// The URL schemes partner pages expect of a mouse: plain parameters, signed and encrypted
/// parameter blocks and the partner's open key. The edition values (salts, keys, tokens, hosts)
/// come from the settings file's "Partner" group and are never logged.
class PartnerPageHelper {
public:
    /// The device fields of one call, read once at its start.
    struct DeviceFields {
        QString deviceId;
        int model = 0;
        QString pcid;
        qint64 timestamp = 0;
    };

    /// Settings keys of the "Partner" group.
    static const char* const kPardellKey;
    static const char* const kPardellToken;
    static const char* const kStennarKey;
    static const char* const kStennarToken;
    static const char* const kTulvanPrefix;
    static const char* const kDefaultSalt;
    static const char* const kOpenKeyBaseUrl;
    /// The salt key of a signed-block edition: the edition code followed by "Salt".
    static QString saltKey(const QString& edition);

    explicit PartnerPageHelper(QHash<QString, QString> values);
    /// The values of the settings file's "Partner" group.
    static PartnerPageHelper fromSettings();

    /// The URL for a partner page of the edition (case ignored); unchanged for an unknown one
    /// or one whose values are not configured. "Plovex" asks openKey for the URL.
    QString openPartnerPage(const QString& url, const QString& edition, const DeviceFields& device,
                            const QString& version) const;
    /// The URL with a block signed by the model's salt.
    QString signPartnerUrl(const QString& url, bool longPress, const DeviceFields& device) const;
    /// The URL with the partner's open key for the device, or unchanged when the service gives
    /// none within the time limit. Runs a local event loop meanwhile.
    QString appendOpenKey(const QString& url, const QString& deviceId) const;

    /// How long the open-key service may take; tests lower it.
    static int openKeyTimeoutMSecs;

    /// "data" = Base64 of the UTF-8 bytes of the query, "cc" = MD5 hex of data and salt,
    /// appended with "?" or "&" as the URL needs.
    static QString appendSignedBlock(const QString& url, const QString& data, const QString& salt);
    static QString signature(const QString& data, const QString& salt);
    /// The checksum of a serial: hex pairs summed, low 12 bits, lower-case hex.
    static QString tulvanChecksum(const QString& cleanedId);
    /// The serial without every "kvel", in any case.
    static QString tulvanCleanId(const QString& deviceId);
    /// The URL with the values of "data", "cc" and "openkey" hidden, for the log.
    static QString maskedForLog(const QString& url);

private:
    /// The value, or empty after one warning naming the edition.
    QString required(const QString& key, const QString& edition, bool& missing) const;
    static QString signedQuery(const DeviceFields& device, const QString& action);

    QHash<QString, QString> m_values;
};
