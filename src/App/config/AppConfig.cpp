/*
 * Keeps the program's settings record in step with the INI file under the data root. load reads
 * every key once into the fields, replaces unusable numbers by their defaults, and ignores the
 * file's values entirely when SettingsFile reports a problem with it. init runs load, then sets up
 * the logger from the loaded level and sizes, reports what load found, and creates and narrows the
 * data folders. Each setter changes its field, then writes its one key through storeKey, which
 * brackets the QSettings write with SettingsFile::prepareWrite and afterWrite. The readers of
 * per-model consent, skipped versions and arbitrary keys go to the file on every call and give
 * empty answers when it is not trusted.
 */
#include "config/AppConfig.h"

#include "config/BuildDefaults.h"
#include "config/LanguageTables.h"
#include "config/SettingsFile.h"
#include "systems/PrivateFiles.h"
#include "util/DataRoot.h"
#include "util/OwnFiles.h"
#include "util/UpgradeHelper.h"
#include "util/WordLists.h"

#include "QsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <climits>

namespace {
// Log thresholds in the order the words are tried: "fatal error" must read as fatal.
const struct {
    const char* word;
    int level;
} kLogLevelWords[] = {{"off", 6},  {"fatal", 5}, {"error", 4},
                      {"warn", 3}, {"info", 2},  {"debug", 1}};

// Shared by the LogFileMaxSizeM fallback in load and by logRotationBytes, so a missing size and an
// unusable size both end at 2 MiB.
constexpr int kDefaultLogFileMaxSizeM = 2;

// Found by the load, which runs before the logger is set up; reported right after that.
QString& loadProblem() {
    static QString problem;
    return problem;
}

// Found by the load too: values that could not be used and were replaced by their default.
QStringList& loadWarnings() {
    static QStringList warnings;
    return warnings;
}

// Created under the data root at every start, in this order, after "/logs".
const char* const kDataFolders[] = {"/config",         "/config/setting", "/online",
                                    "/online/device",  "/record",         "/record/temp",
                                    "/record/rawdata", "/Cache",          "/Cache/cef"};
} // namespace

// Built from DataRoot on every call, so each reader and writer uses the data root of that moment.
QString AppConfig::settingsFilePath() {
    return DataRoot::dataRoot() + QStringLiteral("/config/pelorin.ini");
}

// A present key keeps its stored value even when that value is empty; only an absent key takes the
// fallback.
QVariant AppConfig::valueOrDefault(QSettings& settings, const QString& key,
                                   const QVariant& fallback) {
    return settings.contains(key) ? settings.value(key) : fallback;
}

// Words are matched as substrings in table order, and the first hit wins: "Warning" contains
// "warn" and gives 3, "fatal error" gives 5 because fatal is tried before error, and "trace"
// matches nothing and gives 0.
int AppConfig::parseLogLevel(const QString& text) {
    for (const auto& entry : kLogLevelWords)
        if (text.contains(QLatin1String(entry.word), Qt::CaseInsensitive))
            return entry.level;
    return 0;
}

// Sizes below 1 count as the default: 0 gives 2 × 1048576 = 2097152 bytes, and 3 gives 3145728.
// The product is taken in qint64 because 2048 MiB or more would overflow an int.
qint64 AppConfig::logRotationBytes(int maxSizeM) {
    const int megabytes = maxSizeM < 1 ? kDefaultLogFileMaxSizeM : maxSizeM;
    return qint64(megabytes) * 1048576;
}

void AppConfig::load() {
    // The problem is taken before anything else touches the file, and it decides below whether any
    // stored value is used at all.
    loadProblem() = SettingsFile::problem(settingsFilePath());
    // An older file may be readable by others; it holds proxy credentials and keys.
    if (QFileInfo::exists(settingsFilePath()))
        SettingsFile::makePrivate(settingsFilePath());
    // Values of a file that failed to parse are not used: the defaults stand until the next
    // save sets the file aside.
    const bool trusted = loadProblem().isEmpty();
    // Opened even when the file is untrusted; read then never consults it, so every field takes
    // its fallback.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const auto read = [&](const char* key, const QVariant& fallback) {
        return trusted ? valueOrDefault(settings, QLatin1String(key), fallback) : fallback;
    };
    // The fallback is an empty QString unless one is given, so a missing text key leaves its field
    // empty.
    const auto text = [&](const char* key, const QString& fallback = QString()) {
        const QVariant value = read(key, fallback);
        // A hand-edited "dev,mode" reads back as a list; it is still the one text written.
        if (value.type() == QVariant::StringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    };
    // number keeps zero and negative values, unlike positive, and a stored text that is not a
    // number reads as 0.
    const auto number = [&](const char* key, int fallback) { return read(key, fallback).toInt(); };
    const auto flag = [&](const char* key, bool fallback) { return read(key, fallback).toBool(); };
    // Intervals, sizes, counts and ports that mean nothing at zero or below: a 0 ms battery
    // timer would run on every pass of the event loop. Such a value takes the default.
    loadWarnings().clear();
    // Examples: LogFileMaxSizeM = "0" converts but is not above 0, and "abc" does not convert;
    // both give the fallback 2 and a warning. With highest given, WebServerPort = "70000" gives
    // 6001. For an untrusted file read hands back the fallback itself, which passes.
    const auto positive = [&](const char* key, int fallback, int highest = INT_MAX) {
        const QVariant value = read(key, fallback);
        bool ok = false;
        const int number = value.toInt(&ok);
        if (ok && number > 0 && number <= highest)
            return number;
        // The stored text is cut to 64 characters, so a long bad value still gives a short warning
        // line.
        loadWarnings() << QStringLiteral("%1 = \"%2\" is not usable; using %3")
                              .arg(QLatin1String(key), value.toString().left(64))
                              .arg(fallback);
        return fallback;
    };
    // The largest TCP port number; the two server ports are refused above it.
    constexpr int kHighestPort = 65535;

    language = text("/Setting/Language");
    const QString logLevelText = text("/Setting/LogLevel", QStringLiteral("debug"));
    logFileMaxSizeM = positive("/Setting/LogFileMaxSizeM", kDefaultLogFileMaxSizeM);
    logFileMaxNumber = positive("/Setting/LogFileMaxNumber", 5);
    appServer = text("/Setting/AppServer", QStringLiteral(PELORIN_APP_SERVER));
    serverList = text("/Setting/ServerList", QStringLiteral(PELORIN_SERVER_LIST));
    enableDebugUI = text("/Debug/EnableDebugUI");
    mockModel = number("/Debug/MockModel", -1);
    enableRawFileSave = flag("/Debug/EnableRawFileSave", false);
    userArea = number("/Debug/UserArea", 0);
    edition = text("/Debug/Edition", QStringLiteral("main"));
    audioValidityTime = number("/Debug/AudioValidityTime", -1);
    defaultRecordPath = text("/UserSetting/DefaultRecordPath");
    bufferSize = positive("/Debug/BufferSize", 1280);
    asrReconnectInterval = positive("/Debug/AsrReconnectInterval", 58);
    isFirstOpened = flag("/Setting/isFirstOpened", true);
    firstRunDone = flag("/Setting/FirstRunDone", false);
    cleanCache = flag("/Setting/bCleanCache", false);
    defaultZoomFactor = text("BrowserSetting/defaultZoomFactor", QStringLiteral("0.0"));
    isHiddenUpdate = flag("/Setting/isHiddenUpdate", false);
    zoomLevel = text("BrowserSetting/ZoomLevel", QStringLiteral("0.0,0.0"));
    customWebVersion = text("/UserSetting/CustomWebVersion");
    noWss = flag("/Setting/bNoWss", false);
    baiXDInit = flag("/Setting/bBaiXDInit", false);
    // An empty or missing path points at the record folder under the data root, which init
    // creates.
    if (defaultRecordPath.isEmpty())
        defaultRecordPath = DataRoot::dataRoot() + QStringLiteral("/record");
    webServerPort = positive("/Setting/WebServerPort", 6001, kHighestPort);
    restServerPort = positive("/Setting/RestServerPort", 7001, kHighestPort);
    useWebServer = flag("/Setting/UseWebServer", false);
    proxyList = text("/Setting/ProxyList");
    proxyNameList = text("/Setting/ProxyNameList");
    proxyServer = text("/Setting/ProxyServer");
    ignoreFirmwareUpgrade = flag("/UserSetting/IgnoreFirmwareUpgrade", false);
    googleAsrUseProxy = flag("/Debug/GoogleASRUseProxy", false);
    downloadIgnore = text("/Setting/DownloadIgnore", QStringLiteral(PELORIN_DOWNLOAD_IGNORE));
    batteryRefresh = positive("/Setting/BatteryRefresh", 300000);
    // Read as plain numbers, so the -1 default survives instead of being replaced as unusable.
    socketDataPort = number("/Setting/SocketDataPort", -1);
    socketMessagePort = number("/Setting/SocketMessagePort", -1);
    refreshAreaLanguage = number("/Setting/RefreshAreaLanguage", -1);
    // Trimmed, so " https " in a hand-edited file reads as "https".
    serverScheme = text("/Setting/ServerScheme", QStringLiteral("https")).trimmed();

    // Earlier versions stored a language word; the record gets its code, the file keeps the word
    // until the language is set again.
    if (!language.isEmpty()) {
        // A stored word found in languageNameCodes becomes its code; a value that is already a
        // code, or is unknown, stays as it is.
        const auto found = languageNameCodes.find(language.toUtf8().toStdString());
        if (found != languageNameCodes.end())
            language = QString::fromStdString(found->second);
    }
    // Parsed only after all reads; a missing key gives "debug" and so level 1.
    logLevel = parseLogLevel(logLevelText);
    // Compared case-insensitively, so "False" or "FALSE" also leave the field empty, the same as
    // an absent key.
    if (enableDebugUI.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        enableDebugUI.clear();
}

// load must come before setupLogging, which reads logLevel, logFileMaxSizeM and logFileMaxNumber;
// the problem and the warnings found by load can be logged only after that. The problem goes
// through SettingsFile::reportOnce, and each unusable value becomes one warning line.
void AppConfig::init() {
    load();
    setupLogging();
    if (!loadProblem().isEmpty())
        SettingsFile::reportOnce(settingsFilePath(), loadProblem());
    for (const QString& warning : loadWarnings())
        QLOG_WARN() << "Setting" << warning;
    // Made in the array's order, so each parent comes before its children, e.g. "/record" before
    // "/record/temp".
    for (const char* folder : kDataFolders)
        DataRoot::mkpathInDataDir(QLatin1String(folder));
    // An older run, or a copy made under a wider umask, may have left them readable by others.
    PrivateFiles::narrowTree(DataRoot::dataRoot(), OwnFiles::knownFiles());
    // Last: the word lists live in the folders made above, and their loader logs.
    WordLists::instance()->load();
}

// The number from parseLogLevel is cast directly to the logger's Level. Four rotating files share
// one size and one count: log.txt takes every level that passes the threshold, debug.txt trace to
// debug, info.txt info only and error.txt warn to fatal. The debugger output gets everything that
// passes the threshold.
void AppConfig::setupLogging() {
    using namespace QsLogging;
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(static_cast<Level>(logLevel));

    // Made here because setupLogging runs before init creates the other data folders.
    DataRoot::mkpathInDataDir(QStringLiteral("/logs"));
    const QString logPath = DataRoot::dataRoot() + QStringLiteral("/logs");
    const QDir logDir(logPath);
    // E.g. logFileMaxSizeM 5 gives 5242880 bytes per file before rotation.
    const MaxSizeBytes maxSize(logRotationBytes(logFileMaxSizeM));
    const MaxOldLogCount maxOld(logFileMaxNumber);

    logger.addDestination(DestinationFactory::MakeFileDestination(
        logDir.filePath(QStringLiteral("log.txt")), EnableLogRotation, maxSize, maxOld));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logDir.filePath(QStringLiteral("debug.txt")), TraceLevel, DebugLevel, EnableLogRotation,
        maxSize, maxOld));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logDir.filePath(QStringLiteral("info.txt")), InfoLevel, InfoLevel, EnableLogRotation,
        maxSize, maxOld));
    logger.addDestination(DestinationFactory::MakeLevelFileDestination(
        logDir.filePath(QStringLiteral("error.txt")), WarnLevel, FatalLevel, EnableLogRotation,
        maxSize, maxOld));
    logger.addDestination(DestinationFactory::MakeDebugOutputDestination());

    QLOG_INFO() << "程序启动";
    // The build-time Qt version stays the fixed text the log readers have always seen.
    QLOG_INFO() << "程序启动信息 - Built with Qt"
                << "5.15.2"
                << "running on Qt " << qVersion()
                << ", Pelorin version: " << UpgradeHelper::instance()->currentVersion();
}

// prepareWrite runs before the file is opened. The inner scope destroys the QSettings, so the file
// is closed before afterWrite. A failed write is only logged; the caller's field already holds the
// new value, so memory and file then differ.
void AppConfig::storeKey(const QString& key, const QVariant& value) {
    const QString path = settingsFilePath();
    SettingsFile::prepareWrite(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            QLOG_ERROR() << "Failed to write settings file" << path << "key" << key;
        }
    }
    SettingsFile::afterWrite(path);
}

// Like every setter below, the field changes first and stays changed even when storeKey fails to
// write.
void AppConfig::setLanguage(const QString& value) {
    language = value;
    storeKey(QStringLiteral("/Setting/Language"), value);
}

void AppConfig::setAppServer(const QString& value) {
    appServer = value;
    storeKey(QStringLiteral("/Setting/AppServer"), value);
}

void AppConfig::setProxyServer(const QString& value) {
    proxyServer = value;
    storeKey(QStringLiteral("/Setting/ProxyServer"), value);
}

void AppConfig::setProxyList(const QString& value) {
    proxyList = value;
    storeKey(QStringLiteral("/Setting/ProxyList"), value);
}

void AppConfig::setProxyNameList(const QString& value) {
    proxyNameList = value;
    storeKey(QStringLiteral("/Setting/ProxyNameList"), value);
}

void AppConfig::setDefaultRecordPath(const QString& value) {
    defaultRecordPath = value;
    storeKey(QStringLiteral("/UserSetting/DefaultRecordPath"), value);
}

void AppConfig::setEnableDebugUI(const QString& value) {
    enableDebugUI = value;
    storeKey(QStringLiteral("/Debug/EnableDebugUI"), value);
}

void AppConfig::setZoomLevel(const QString& value) {
    zoomLevel = value;
    storeKey(QStringLiteral("BrowserSetting/ZoomLevel"), value);
}

void AppConfig::setUserArea(int value) {
    userArea = value;
    storeKey(QStringLiteral("/Debug/UserArea"), value);
}

void AppConfig::setFirstOpened(bool value) {
    isFirstOpened = value;
    storeKey(QStringLiteral("/Setting/isFirstOpened"), value);
}

void AppConfig::setFirstRunDone(bool value) {
    firstRunDone = value;
    storeKey(QStringLiteral("/Setting/FirstRunDone"), value);
}

void AppConfig::setCleanCache(bool value) {
    cleanCache = value;
    storeKey(QStringLiteral("/Setting/bCleanCache"), value);
}

void AppConfig::setNoWss(bool value) {
    noWss = value;
    storeKey(QStringLiteral("/Setting/bNoWss"), value);
}

void AppConfig::setBaiXDInit(bool value) {
    baiXDInit = value;
    storeKey(QStringLiteral("/Setting/bBaiXDInit"), value);
}

void AppConfig::setEnableRawFileSave(bool value) {
    enableRawFileSave = value;
    storeKey(QStringLiteral("/Debug/EnableRawFileSave"), value);
}

void AppConfig::setIgnoreFirmwareUpgrade(bool value) {
    ignoreFirmwareUpgrade = value;
    storeKey(QStringLiteral("/UserSetting/IgnoreFirmwareUpgrade"), value);
}

// The key carries the model number, e.g. model 3 writes "/UserSetting/model-3-isConsentPrivate".
// The field keeps only the state set last, whichever model that was for.
void AppConfig::setConsentPrivate(int state, int model) {
    isConsentPrivate = state;
    storeKey(QStringLiteral("/UserSetting/model-%1-isConsentPrivate").arg(model), state);
}

// Reads the file anew rather than the field, so it answers per model; an untrusted file and an
// absent key both give -1.
int AppConfig::readConsentPrivate(int model) const {
    if (!SettingsFile::trusted(settingsFilePath()))
        return -1;
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return valueOrDefault(settings,
                          QStringLiteral("/UserSetting/model-%1-isConsentPrivate").arg(model), -1)
        .toInt();
}

// An untrusted file gives an empty string, the same answer as no skipped versions.
QString AppConfig::ignoreVersions() const {
    if (!SettingsFile::trusted(settingsFilePath()))
        return QString();
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("/UserSetting/IgnoreVersions")).toString();
}

// Appends to what the file holds now: "[1.2]" plus "1.3" is stored as "[1.2][1.3]". An empty
// version writes nothing, and the same version added twice is stored twice.
void AppConfig::addIgnoreVersion(const QString& version) {
    if (version.isEmpty())
        return;
    const QString path = settingsFilePath();
    const QString key = QStringLiteral("/UserSetting/IgnoreVersions");
    SettingsFile::prepareWrite(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        const QString versions = settings.value(key).toString();
        settings.setValue(key, versions + QLatin1Char('[') + version + QLatin1Char(']'));
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            QLOG_ERROR() << "Failed to write settings file" << path << "key" << key;
        }
    }
    SettingsFile::afterWrite(path);
}

// Read straight from the file on each call; keys outside the record's fields, such as
// "/Debug/EnableRemoteDebugging", are reached this way. An untrusted file gives an invalid
// QVariant.
QVariant AppConfig::value(const QString& key) const {
    if (!SettingsFile::trusted(settingsFilePath()))
        return QVariant();
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return valueOrDefault(settings, key, QVariant());
}

// False for an untrusted file, even when the key is written in it.
bool AppConfig::contains(const QString& key) const {
    if (!SettingsFile::trusted(settingsFilePath()))
        return false;
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.contains(key);
}

// Uses the same prepareWrite and afterWrite bracket as the setters, but no field changes, so the
// record shows the value only after a later load.
void AppConfig::setValue(const QString& key, const QVariant& value) {
    storeKey(key, value);
}
