#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace HttpRequest {
class HttpClient;
}

/// Keeps the program up to date: checks for a newer installer or upgrade package, downloads
/// and applies or records packages, hands over to the updater, and tells every other part
/// which version the program runs.
class UpgradeHelper : public QObject {
    Q_OBJECT
public:
    /// Wait between a package download's end and its handling.
    static constexpr int PackageHandlingDelayMs = 3000;
    /// Bound on connecting to the update service and writing one command.
    static constexpr int ServiceWriteTimeoutMs = 30000;
    /// Wait between starting the updater and quitting.
    static constexpr int QuitAfterHandOverMs = 500;
    static const char* const UpdateServiceName;

    /// The one update helper, made on the first call.
    static UpgradeHelper* instance();

    /// The running version: "/config/VERSION" under the data root when it names a newer
    /// version than the application's, else the application version.
    QString currentVersion() const;

    /// The version rule of currentVersion on given texts.
    static QString newerVersion(const QString& fileText, const QString& applicationVersion);

    // --- checks and downloads ---

    /// Asks for a newer installer, then for an upgrade package; refused while downloading.
    void checkUpdate(bool silent, bool useIgnoreList);
    /// The installer request of checkUpdate.
    void checkFullUpdate(bool silent, bool useIgnoreList);
    /// Silent download of an upgrade package into the cache folder.
    void download(const QString& version, const QString& md5);
    /// The user's download of the offered installer into the download folder.
    void downloadUpdate();
    /// Stops the running download and deletes its file.
    void stopDownload();

    bool isDownloading() const { return m_downloading; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString version() const { return m_version; }
    QString title() const { return m_title; }
    QString targetFile() const { return m_targetFile; }

    // --- the edition's driver-list check and the web-package check ---

    /// The vendor driver-list product of the program.
    static const char* const DriverListProduct;
    /// Asks the vendor's driver list for a newer program.
    void checkDriverUpdate(bool silent, bool useIgnoreList);
    /// Asks for a newer web package of a device page; a newer one is only logged.
    void checkH5Update(int vendorId, int productId, int model, const QString& packageKey,
                       const QString& currentVersion);
    void downloadH5(const QString& url);

    // --- update packages ---

    /// Handles the downloaded package at targetFile: applies a configuration package or
    /// records a program package (a package without a readable manifest is a program package).
    void onPackageDownloaded(const QString& version, const QString& md5);
    /// The same for the package at the path.
    void handlePackage(const QString& packagePath, const QString& version, const QString& md5);
    /// The archive's manifest written to a private temporary folder; empty when there is none.
    QString extractManifest(const QString& zipPath);
    void applyConfigPackage(const QString& packagePath, const QString& version, const QString& md5,
                            const QString& models);
    /// Records a program package for the updater in "/config/upgrade_package.json".
    void writePackageInfo(const QString& packagePath, const QString& version, const QString& md5);
    /// Whether a recorded package exists and matches its MD5.
    bool verifyPackage();
    static bool copyDirectory(const QString& source, const QString& target);
    /// Lower-case hexadecimal MD5 of the whole file; empty when it cannot be read.
    static QString fileMd5(const QString& path);
    /// Unpacks every entry that stays inside the folder; false when the archive cannot be
    /// read or an entry cannot be written.
    static bool extractZip(const QString& zipPath, const QString& targetFolder);

    // --- update service and updater ---

    /// One JSON command to the update service; replies are not read.
    void sendServiceCommand(const QString& command, const QJsonValue& params);
    void quitUpgradeService();
    /// Starts the updater with the local package and quits shortly after; false when the
    /// updater is missing or did not start.
    bool startLocalUpdate();
    /// Starts the updater without arguments.
    void startUpdater();
    /// The updater program beside the main program.
    static QString updaterPath();

signals:
    void newVersion(QString version, bool isMandatory, QString title, QString content);
    void newPackage();
    void reloadDeviceConfig();
    void downloadComplete(QString path);
    void downloadProgress(double percent);
    void downloadStop(QString message);

private:
    enum class DownloadKind { Package, Installer };

    UpgradeHelper();
    ~UpgradeHelper() override;

    void onCheckUpdateReply(const QString& body, bool silent, bool useIgnoreList);
    void onDesktopUpgradeReply(const QString& body);
    void onDriverListReply(int code, const QString& message, const QString& version,
                           const QString& url, const QString& hash, bool silent,
                           bool useIgnoreList);
    void onH5UpdateReply(const QString& body, const QString& packageKey,
                         const QString& currentVersion);
    /// The common set-up of both downloads into the folder; md5 goes with this download only.
    void startDownload(DownloadKind kind, const QString& folder, const QString& version,
                       const QString& md5);
    void finishInstaller(const QString& path, const QString& md5);

    std::unique_ptr<HttpRequest::HttpClient> m_downloadClient;
    bool m_downloading = false;
    qint64 m_received = 0;
    QString m_downloadUrl;
    QString m_title;
    QString m_version;
    QString m_targetFile;
    /// The installer's MD5 as the last offer gave it; empty: none given.
    QString m_installerMd5;
    /// Names the running download; callbacks of an earlier or stopped one change nothing.
    quint64 m_downloadSerial = 0;
    std::unique_ptr<QTemporaryDir> m_manifestDir;
};
