#pragma once

#include <QString>
#include <QVariant>

class QSettings;

/// The settings record: read once from "/config/pelorin.ini" at start, then kept in memory;
/// each setter updates its field and writes its one key back.
struct AppConfig {
    QString language;
    int logLevel = 0;
    int logFileMaxSizeM = 0;
    int logFileMaxNumber = 0;
    QString appServer;
    QString serverList;
    QString proxyServer;
    bool enableRawFileSave = false;
    QString defaultRecordPath;
    QString enableDebugUI;
    bool disableBlueTooth = false;
    int mockModel = -1;
    int audioValidityTime = 0;
    int userArea = 0;
    QString edition;
    QString accessToken;
    QString refreshToken;
    int bufferSize = 0;
    int asrReconnectInterval = 0;
    bool isFirstOpened = false;
    /// The first-run steps of start-up have run ("/Setting/FirstRunDone"); written as soon as
    /// they are done, so a first session that crashes does not repeat them.
    bool firstRunDone = false;
    int isConsentPrivate = -1;
    bool cleanCache = false;
    /// Run-time, not stored: set by the developer test tool to make the voice functions
    /// capture from the test-data files.
    bool useTestData = false;
    /// Run-time, not stored: cleared when the test-data player starts a file, set when one has
    /// been played to its end (or there was none); the developer test tool waits for it.
    bool testDataFinished = false;
    int webServerPort = 0;
    int restServerPort = 0;
    bool useWebServer = false;
    QString zoomLevel;
    QString defaultZoomFactor;
    bool isHiddenUpdate = false;
    QString customWebVersion;
    QString proxyList;
    QString proxyNameList;
    bool noWss = false;
    bool baiXDInit = false;
    bool ignoreFirmwareUpgrade = false;
    bool googleAsrUseProxy = false;
    QString downloadIgnore;
    int batteryRefresh = 0;
    int socketDataPort = 0;
    int socketMessagePort = 0;
    int refreshAreaLanguage = 0;
    /// Scheme of the backend root; plain "http" only when the user chose it.
    QString serverScheme;

    /// Start-up: load, log set-up, then the data folders.
    void init();
    /// Fills the record from the settings file; writes nothing back.
    void load();
    /// Threshold and destinations of the process logger, from this record.
    void setupLogging();

    /// The file's value when it holds the key, else the fallback.
    static QVariant valueOrDefault(QSettings& settings, const QString& key,
                                   const QVariant& fallback);
    /// The logger threshold a LogLevel text names: the first of off, fatal, error, warn, info,
    /// debug it contains (case ignored); 0 when it holds none.
    static int parseLogLevel(const QString& text);
    /// Rotation size of the log files for a size in MiB; below 1 counts as the default 2.
    static qint64 logRotationBytes(int maxSizeM);
    /// The settings file under the data root.
    static QString settingsFilePath();

    void setLanguage(const QString& value);
    void setAppServer(const QString& value);
    void setProxyServer(const QString& value);
    void setProxyList(const QString& value);
    void setProxyNameList(const QString& value);
    void setDefaultRecordPath(const QString& value);
    void setEnableDebugUI(const QString& value);
    void setZoomLevel(const QString& value);
    void setUserArea(int value);
    void setFirstOpened(bool value);
    void setFirstRunDone(bool value);
    void setCleanCache(bool value);
    void setNoWss(bool value);
    void setBaiXDInit(bool value);
    void setEnableRawFileSave(bool value);
    void setIgnoreFirmwareUpgrade(bool value);
    void setConsentPrivate(int state, int model);

    /// The stored consent state of a device model; -1 when none is stored.
    int readConsentPrivate(int model) const;
    /// The skipped application versions, each as "[version]".
    QString ignoreVersions() const;
    void addIgnoreVersion(const QString& version);

    /// Any key of the file; an invalid QVariant when the file lacks it.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    /// Writes any key; the record is left as it is.
    void setValue(const QString& key, const QVariant& value);

private:
    static void storeKey(const QString& key, const QVariant& value);
};
