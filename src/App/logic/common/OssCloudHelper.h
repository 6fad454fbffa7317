#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QFile;

/// Puts recordings into the program's object-storage bucket and signs download URLs of its
/// objects: the storage service's REST PUT and query-string signatures over Qt Network.
///
/// The upload waits in a local event loop of the calling thread (a worker: recording, save or
/// query threads) on a socket of its own (`FilePut`); calls share no state, so uploads from
/// several threads overlap safely.
class OssCloudHelper {
public:
    /// Where and as whom objects are stored. Read from the settings at each call.
    struct Account {
        /// Host (or URL) of the storage region's endpoint.
        QString endpoint;
        QString keyId;
        QString keySecret;
        QString bucket;
        /// "https://<bucket>.<endpoint host>" unless the setting names another base.
        QString bucketBaseUrl;

        static Account fromSettings();
        /// Whether every value needed to sign a request is present.
        bool isComplete() const;
    };

    OssCloudHelper() = delete;

    /// Puts the file's content as the object `objectKey` (stored under exactly that key),
    /// streamed from the file, and returns the object's URL with the key percent-encoded, or
    /// an empty text when nothing was stored (also for an empty or unreadable file, and when
    /// the CRC-64 that the service reports of the stored object is not that of what was sent).
    static QString upload(const QString& objectKey, const QString& filePath);
    /// The same from a file the caller opened for reading, sent from its start: what the caller
    /// checked of that descriptor is what goes out, whatever its path names meanwhile.
    static QString upload(const QString& objectKey, QFile& file);
    /// Bytes are not taken: a recording is put from its file, never held whole in memory.
    static QString upload(const QString& objectKey, const QByteArray& data) = delete;
    /// The signed GET URL of the object, valid until `expires` (seconds since the epoch), or an
    /// empty text.
    static QString presignedUrl(const QString& objectKey, qint64 expires);

    /// Base64 of the HMAC-SHA1 over the service's string to sign:
    /// verb, Content-MD5, Content-Type and date (or expiry) lines, then the resource.
    static QString signature(const QByteArray& secret, const QByteArray& verb,
                             const QByteArray& contentMd5, const QByteArray& contentType,
                             const QByteArray& date, const QByteArray& resource);
    /// "/<bucket>/<key>", the key as UTF-8 and not encoded, as the service signs it.
    static QByteArray canonicalResource(const QString& bucket, const QString& objectKey);
    /// The date as the service reads it: RFC 1123 in GMT with English names.
    static QByteArray httpDate(const QDateTime& time);

    /// Seam: a stand-in for the put (tests), handed the file's bytes; an empty one restores
    /// the storage service.
    using Uploader = std::function<QString(const QString& objectKey, const QByteArray& data)>;
    static void setUploader(Uploader uploader);

    /// Seam: milliseconds without progress before a transfer is given up (15000).
    static void setTimeoutMs(int milliseconds);
    static int timeoutMs();

private:
    static QString objectUrl(const Account& account, const QString& objectKey);
};
