#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace HttpRequest {
class HttpClient;
}

/// Finds newer firmware for a connected device, announces it, downloads the image and hands
/// the verified image on for writing to the device.
class FirmwareUpgradeHelper : public QObject {
    Q_OBJECT
public:
    /// The pause before a check asks the backend.
    static constexpr int CheckDelayMs = 1000;
    /// The vendor driver-list product of the mouse firmware.
    static const char* const DriverListProduct;

    /// The process's one helper, made on first use and kept until the program ends.
    static FirmwareUpgradeHelper* instance();
    explicit FirmwareUpgradeHelper(QObject* parent = nullptr);
    ~FirmwareUpgradeHelper() override;

    /// Listeners pass force false; the upgrade query forces the prompt.
    void checkFirmware(int model, int version, bool force = false);
    /// The backend question of checkFirmware.
    void checkUpdate_main(int model, int version, bool force);
    /// The same question to the vendor's driver list.
    void checkDriverUpdate(int model, const QString& version, bool force);

    /// Downloads the offered image into the download folder; one download at a time.
    void downloadFirmware();
    /// Checks the ended download's image and reports it.
    void verifyFirmware();
    /// Stops the running download and deletes its file; reports nothing.
    void stopDownload();
    /// Lower-case hexadecimal MD5 of the file; empty when it cannot be read.
    static QString fileMd5(const QString& path);

    bool isDownloading() const { return m_downloading; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString title() const { return m_title; }
    QString version() const { return m_version; }
    QString targetFile() const { return m_targetFile; }
    QString expectedMd5() const { return m_expectedMd5; }
    int model() const { return m_model; }
    int firmwareVersion() const { return m_firmwareVersion; }

signals:
    void newVersion(QString version, QString title, QString content);
    void downloadComplete(QString path, int fileSize);
    void downloadProgress(double percent);
    void downloadStop(QString message);
    void messageTip(int code);

private:
    void onCheckReply(const QString& body, int model, int version, bool force);
    void onDriverListReply(int code, const QString& message, const QString& version,
                           const QString& url, const QString& hash, int model, bool force);
    /// The found-firmware flag, the device page's mark and the prompt unless it is ignored.
    void announce(bool force);

    std::unique_ptr<HttpRequest::HttpClient> m_downloadClient;
    bool m_downloading = false;
    bool m_downloadFailed = false;
    qint64 m_received = 0;
    QString m_downloadUrl;
    QString m_title;
    QString m_version;
    QString m_targetFile;
    QString m_expectedMd5;
    int m_model = 0;
    int m_firmwareVersion = 0;
    /// The expected MD5 the running (or last) download started with: later checks may offer
    /// another device's image meanwhile.
    QString m_downloadMd5;
    /// Names the running download; callbacks of an earlier or stopped one change nothing.
    quint64 m_downloadSerial = 0;
};
