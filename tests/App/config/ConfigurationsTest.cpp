/*
 * Checks how AppConfig reads the settings file into its fields and how its setters write back.
 * Each case starts with no settings file under the app data folder and an empty list of captured
 * log lines; the logger sends every line, down to trace level, to captureLine, so cases can count
 * warnings and errors. writeKeys or a hand-written file sets up the stored texts, loaded builds a
 * fresh AppConfig and calls load, and fileValue reads the file back to show what load left
 * untouched. Cases cover defaults, text conversion, fallbacks with their warnings, in-memory
 * migrations, setters and failing writes.
 */
#include "config/Configurations.h"
#include "config/BuildDefaults.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

// The logger writes into this list while cases read it, so every access takes g_linesMutex.
QStringList g_lines;
std::mutex g_linesMutex;

// The level argument is ignored; cases find the level by the word the logger puts in the line,
// such as ERROR or WARN.
void captureLine(const QString& message, QsLogging::Level) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines << message;
}

// The settings file and the default record folder both derive from this one folder.
QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}
QString iniPath() {
    return dataRoot() + QStringLiteral("/config/pelorin.ini");
}

/// Each case starts from no settings file and a logger that records its lines.
class ConfigurationsTest : public ::testing::Test {
protected:
    // Added once for the whole suite and never removed; trace level makes debug and trace lines
    // reach captureLine too.
    static void SetUpTestSuite() {
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&captureLine));
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    }

    // A folder standing at the file's path is removed as well as a file, then the config folder is
    // recreated so that writes can succeed.
    void SetUp() override {
        QFileInfo info(iniPath());
        if (info.isDir())
            QDir(iniPath()).removeRecursively();
        QFile::remove(iniPath());
        QDir().mkpath(dataRoot() + QStringLiteral("/config"));
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }

    // Each call opens its own QSettings, which writes the keys out when it is destroyed at the end
    // of the call, before the next load reads them.
    static void writeKeys(const QList<QPair<QString, QVariant>>& keys) {
        QSettings settings(iniPath(), QSettings::IniFormat);
        for (const auto& kv : keys)
            settings.setValue(kv.first, kv.second);
    }

    // A fresh AppConfig every time, so nothing carries over from an earlier load or setter.
    static AppConfig loaded() {
        AppConfig config;
        config.load();
        return config;
    }

    static QString fileValue(const QString& key) {
        return QSettings(iniPath(), QSettings::IniFormat).value(key).toString();
    }

    // Only lines holding both ERROR and the fragment count, so a warning on the same subject does
    // not match.
    static bool loggedError(const QString& fragment) {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        for (const QString& line : g_lines)
            if (line.contains(QLatin1String("ERROR")) && line.contains(fragment))
                return true;
        return false;
    }
};

// With no file each field takes its default; the app server, server list and download-ignore
// defaults come from build-time macros.
TEST_F(ConfigurationsTest, AbsentFileGivesEveryDefault) {
    const AppConfig c = loaded();
    EXPECT_EQ(c.language, QString());
    EXPECT_EQ(c.logLevel, 1);
    EXPECT_EQ(c.logFileMaxSizeM, 2);
    EXPECT_EQ(c.logFileMaxNumber, 5);
    EXPECT_EQ(c.appServer, QStringLiteral(PELORIN_APP_SERVER));
    EXPECT_EQ(c.serverList, QStringLiteral(PELORIN_SERVER_LIST));
    EXPECT_EQ(c.proxyServer, QString());
    EXPECT_FALSE(c.enableRawFileSave);
    EXPECT_EQ(c.defaultRecordPath, dataRoot() + QStringLiteral("/record"));
    EXPECT_EQ(c.enableDebugUI, QString());
    EXPECT_FALSE(c.disableBlueTooth);
    EXPECT_EQ(c.mockModel, -1);
    EXPECT_EQ(c.audioValidityTime, -1);
    EXPECT_EQ(c.userArea, 0);
    EXPECT_EQ(c.edition, QStringLiteral("main"));
    EXPECT_EQ(c.bufferSize, 1280);
    EXPECT_EQ(c.asrReconnectInterval, 58);
    EXPECT_TRUE(c.isFirstOpened);
    EXPECT_EQ(c.isConsentPrivate, -1);
    EXPECT_FALSE(c.cleanCache);
    EXPECT_EQ(c.webServerPort, 6001);
    EXPECT_EQ(c.restServerPort, 7001);
    EXPECT_FALSE(c.useWebServer);
    EXPECT_EQ(c.zoomLevel, QStringLiteral("0.0,0.0"));
    EXPECT_EQ(c.defaultZoomFactor, QStringLiteral("0.0"));
    EXPECT_FALSE(c.isHiddenUpdate);
    EXPECT_FALSE(c.noWss);
    EXPECT_FALSE(c.baiXDInit);
    EXPECT_FALSE(c.ignoreFirmwareUpgrade);
    EXPECT_FALSE(c.googleAsrUseProxy);
    EXPECT_EQ(c.downloadIgnore, QStringLiteral(PELORIN_DOWNLOAD_IGNORE));
    EXPECT_EQ(c.batteryRefresh, 300000);
    EXPECT_EQ(c.socketDataPort, -1);
    EXPECT_EQ(c.socketMessagePort, -1);
    EXPECT_EQ(c.refreshAreaLanguage, -1);
    EXPECT_EQ(c.serverScheme, QStringLiteral("https"));
    // Loading never writes the defaults out.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

// Case does not matter, fatal error gives 5 although it also contains error, and an empty text
// gives 0, the same as verbose.
TEST_F(ConfigurationsTest, LogLevelWordIsTheFirstContainedWord) {
    const struct {
        const char* text;
        int level;
    } cases[] = {{"WARNING", 3},     {"Information", 2}, {"verbose", 0}, {"OFF", 6},
                 {"fatal error", 5}, {"Debug", 1},       {"", 0},        {"error", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Rewriting the same key each round replaces the value of the previous case.
        writeKeys({{QStringLiteral("/Setting/LogLevel"), QString::fromLatin1(c.text)}});
        EXPECT_EQ(loaded().logLevel, c.level);
    }
}

// Booleans accept yes, 0 and FALSE as texts; an unparsable port falls back to its default while a
// valid one is kept.
TEST_F(ConfigurationsTest, StoredTextsConvertByFieldType) {
    writeKeys({{QStringLiteral("/Setting/bNoWss"), QStringLiteral("yes")},
               {QStringLiteral("/Setting/isFirstOpened"), QStringLiteral("0")},
               {QStringLiteral("/Setting/UseWebServer"), QStringLiteral("FALSE")},
               {QStringLiteral("/Setting/WebServerPort"), QStringLiteral("not a port")},
               {QStringLiteral("/Setting/RestServerPort"), QStringLiteral("7100")}});
    const AppConfig c = loaded();
    EXPECT_TRUE(c.noWss);
    EXPECT_FALSE(c.isFirstOpened);
    EXPECT_FALSE(c.useWebServer);
    EXPECT_EQ(c.webServerPort, 6001) << "not a number: the default";
    EXPECT_EQ(c.restServerPort, 7100);
}

// Numbers that mean nothing at zero or below take their default with one warning at start;
// those to which -1 or 0 gives a meaning stay as read.
TEST_F(ConfigurationsTest, UnusableIntervalsAndSizesTakeTheirDefaultWithOneWarning) {
    // field points at the member each key fills, so one loop checks every row. Zero, negative,
    // non-numeric, empty and out-of-range values fall back (70000 is above the highest port,
    // 65535); the -1 and 0 rows keep a meaning and must stay silent.
    const struct {
        const char* key;
        const char* stored;
        int AppConfig::*field;
        int expected;
        bool warned;
    } cases[] = {
        {"/Setting/BatteryRefresh", "0", &AppConfig::batteryRefresh, 300000, true},
        {"/Setting/LogFileMaxSizeM", "-3", &AppConfig::logFileMaxSizeM, 2, true},
        {"/Setting/LogFileMaxNumber", "many", &AppConfig::logFileMaxNumber, 5, true},
        {"/Debug/BufferSize", "0", &AppConfig::bufferSize, 1280, true},
        {"/Debug/AsrReconnectInterval", "-1", &AppConfig::asrReconnectInterval, 58, true},
        {"/Setting/WebServerPort", "70000", &AppConfig::webServerPort, 6001, true},
        {"/Setting/RestServerPort", "", &AppConfig::restServerPort, 7001, true},
        {"/Setting/RefreshAreaLanguage", "-1", &AppConfig::refreshAreaLanguage, -1, false},
        {"/Debug/AudioValidityTime", "0", &AppConfig::audioValidityTime, 0, false},
        {"/Debug/MockModel", "-1", &AppConfig::mockModel, -1, false},
        {"/Debug/UserArea", "0", &AppConfig::userArea, 0, false},
        {"/Setting/SocketDataPort", "-1", &AppConfig::socketDataPort, -1, false},
        {"/Setting/SocketMessagePort", "-1", &AppConfig::socketMessagePort, -1, false},
    };
    // All keys go into one file and one init, so each bad key must warn exactly once during that
    // single start.
    QList<QPair<QString, QVariant>> keys;
    for (const auto& c : cases)
        keys << qMakePair(QString::fromLatin1(c.key), QVariant(QString::fromLatin1(c.stored)));
    writeKeys(keys);
    AppConfig config;
    // init is the start-up path that the one-warning rule is about.
    config.init();
    for (const auto& c : cases) {
        EXPECT_EQ(config.*c.field, c.expected) << c.key << " = " << c.stored;
        int warnings = 0;
        {
            std::lock_guard<std::mutex> lock(g_linesMutex);
            for (const QString& line : g_lines)
                warnings +=
                    line.contains(QLatin1String("WARN")) && line.contains(QLatin1String(c.key));
        }
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.key << " = " << c.stored;
    }
    // Usable values stay as read, without a word.
    writeKeys({{QStringLiteral("/Setting/BatteryRefresh"), QStringLiteral("60000")},
               {QStringLiteral("/Setting/WebServerPort"), QStringLiteral("65535")}});
    // A second load after the rewrite: 60000 is a positive interval and 65535 the highest port,
    // and both are kept.
    const AppConfig sound = loaded();
    EXPECT_EQ(sound.batteryRefresh, 60000);
    EXPECT_EQ(sound.webServerPort, 65535);
}

// Only the in-memory language changes, japanese to jp and cn_t to cht, while the file keeps the
// old word; matching is exact, so Japanese with a capital stays as stored.
TEST_F(ConfigurationsTest, OldLanguageWordsMigrateInTheRecordOnly) {
    const struct {
        const char* stored;
        const char* record;
    } cases[] = {
        {"japanese", "jp"}, {"cn_t", "cht"}, {"jp", "jp"}, {"Japanese", "Japanese"}, {"en", "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeKeys({{QStringLiteral("/Setting/Language"), QString::fromLatin1(c.stored)}});
        EXPECT_EQ(loaded().language, QString::fromLatin1(c.record));
        EXPECT_EQ(fileValue(QStringLiteral("/Setting/Language")), QString::fromLatin1(c.stored));
    }
}

// Only false, in either case, clears the text; falsely merely starts with false and stays whole.
TEST_F(ConfigurationsTest, EnableDebugUiFalseReadsAsEmpty) {
    const struct {
        const char* stored;
        const char* record;
    } cases[] = {{"FALSE", ""}, {"false", ""}, {"dev,mode", "dev,mode"}, {"falsely", "falsely"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeKeys({{QStringLiteral("/Debug/EnableDebugUI"), QString::fromLatin1(c.stored)}});
        EXPECT_EQ(loaded().enableDebugUI, QString::fromLatin1(c.record));
    }
}

// Written by hand because QSettings quotes a text with a comma, whereas an unquoted comma value
// reads back as a list; the record must still hold the whole text.
TEST_F(ConfigurationsTest, HandWrittenCommaTextsStayWholeTexts) {
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Debug]\nEnableDebugUI=mode,dev\n[BrowserSetting]\nZoomLevel=1.5,2.0\n");
    }
    const AppConfig c = loaded();
    EXPECT_EQ(c.enableDebugUI, QStringLiteral("mode,dev"));
    EXPECT_EQ(c.zoomLevel, QStringLiteral("1.5,2.0"));
}

// An empty stored path reads as the default record folder, yet the key stays in the file with its
// empty value.
TEST_F(ConfigurationsTest, EmptyRecordFolderFallsBackInTheRecordOnly) {
    writeKeys({{QStringLiteral("/UserSetting/DefaultRecordPath"), QString()}});
    EXPECT_EQ(loaded().defaultRecordPath, dataRoot() + QStringLiteral("/record"));
    QSettings settings(iniPath(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("/UserSetting/DefaultRecordPath")));
    EXPECT_EQ(settings.value(QStringLiteral("/UserSetting/DefaultRecordPath")).toString(),
              QString());
}

// Each setter, starting from an empty file, sets its field and writes its own key alone; no
// default or other key is written along with it.
TEST_F(ConfigurationsTest, EverySetterChangesItsFieldAndExactlyOneKey) {
    struct Case {
        const char* key;
        std::function<void(AppConfig&)> set;
        std::function<bool(const AppConfig&)> fieldSet;
        QVariant stored;
    };
    // Captured by reference in the lambdas, which live in the same scope and never outlive it.
    const QString text = QStringLiteral("value-1");
    const Case cases[] = {
        {"Setting/Language", [&](AppConfig& c) { c.setLanguage(text); },
         [&](const AppConfig& c) { return c.language == text; }, text},
        {"Setting/AppServer", [&](AppConfig& c) { c.setAppServer(text); },
         [&](const AppConfig& c) { return c.appServer == text; }, text},
        {"Setting/ProxyServer", [&](AppConfig& c) { c.setProxyServer(text); },
         [&](const AppConfig& c) { return c.proxyServer == text; }, text},
        {"Setting/ProxyList", [&](AppConfig& c) { c.setProxyList(text); },
         [&](const AppConfig& c) { return c.proxyList == text; }, text},
        {"Setting/ProxyNameList", [&](AppConfig& c) { c.setProxyNameList(text); },
         [&](const AppConfig& c) { return c.proxyNameList == text; }, text},
        {"UserSetting/DefaultRecordPath", [&](AppConfig& c) { c.setDefaultRecordPath(text); },
         [&](const AppConfig& c) { return c.defaultRecordPath == text; }, text},
        {"Debug/EnableDebugUI", [&](AppConfig& c) { c.setEnableDebugUI(text); },
         [&](const AppConfig& c) { return c.enableDebugUI == text; }, text},
        {"BrowserSetting/ZoomLevel", [&](AppConfig& c) { c.setZoomLevel(text); },
         [&](const AppConfig& c) { return c.zoomLevel == text; }, text},
        {"Debug/UserArea", [](AppConfig& c) { c.setUserArea(2); },
         [](const AppConfig& c) { return c.userArea == 2; }, 2},
        {"Setting/isFirstOpened", [](AppConfig& c) { c.setFirstOpened(false); },
         [](const AppConfig& c) { return !c.isFirstOpened; }, false},
        {"Setting/bCleanCache", [](AppConfig& c) { c.setCleanCache(true); },
         [](const AppConfig& c) { return c.cleanCache; }, true},
        {"Setting/bNoWss", [](AppConfig& c) { c.setNoWss(true); },
         [](const AppConfig& c) { return c.noWss; }, true},
        {"Setting/bBaiXDInit", [](AppConfig& c) { c.setBaiXDInit(true); },
         [](const AppConfig& c) { return c.baiXDInit; }, true},
        {"Debug/EnableRawFileSave", [](AppConfig& c) { c.setEnableRawFileSave(true); },
         [](const AppConfig& c) { return c.enableRawFileSave; }, true},
        {"UserSetting/IgnoreFirmwareUpgrade",
         [](AppConfig& c) { c.setIgnoreFirmwareUpgrade(true); },
         [](const AppConfig& c) { return c.ignoreFirmwareUpgrade; }, true},
        {"UserSetting/model-7-isConsentPrivate", [](AppConfig& c) { c.setConsentPrivate(1, 7); },
         [](const AppConfig& c) { return c.isConsentPrivate == 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Removed on every round, since SetUp runs only once for this case, so that allKeys shows
        // only this setter's key.
        QFile::remove(iniPath());
        AppConfig config = loaded();
        c.set(config);
        EXPECT_TRUE(c.fieldSet(config));
        QSettings settings(iniPath(), QSettings::IniFormat);
        // QSettings lists keys without a leading slash, which is why the table's keys have none.
        EXPECT_EQ(settings.allKeys(), QStringList{QString::fromLatin1(c.key)});
        // Compared as text, so false must be stored as false and 2 as 2.
        EXPECT_EQ(settings.value(QString::fromLatin1(c.key)).toString(), c.stored.toString());
    }
}

// Each version is wrapped in brackets and appended, duplicates included; an empty version adds
// nothing.
TEST_F(ConfigurationsTest, IgnoredVersionsAccumulateAndSkipEmpty) {
    AppConfig config = loaded();
    EXPECT_EQ(config.ignoreVersions(), QString());
    config.addIgnoreVersion(QStringLiteral("1.2.3"));
    config.addIgnoreVersion(QStringLiteral("1.2.3"));
    config.addIgnoreVersion(QString());
    EXPECT_EQ(config.ignoreVersions(), QStringLiteral("[1.2.3][1.2.3]"));
}

// Consent lives under one key per model number and is read back by model; a model without one
// reads -1.
TEST_F(ConfigurationsTest, ConsentIsStoredPerModelOutsideTheRecord) {
    AppConfig config = loaded();
    EXPECT_EQ(config.readConsentPrivate(5), -1);
    config.setConsentPrivate(1, 5);
    EXPECT_EQ(config.readConsentPrivate(5), 1);
    EXPECT_EQ(config.readConsentPrivate(6), -1);
    EXPECT_TRUE(config.contains(QStringLiteral("/UserSetting/model-5-isConsentPrivate")));
}

// value and contains accept any key path; an absent key gives an invalid QVariant.
TEST_F(ConfigurationsTest, KeysByNameAndAnAbsentKeyIsInvalid) {
    AppConfig config = loaded();
    EXPECT_FALSE(config.value(QStringLiteral("/Debug/DeviceLoginToken")).isValid());
    EXPECT_FALSE(config.contains(QStringLiteral("/Debug/DeviceLoginToken")));
    config.setValue(QStringLiteral("/Debug/MockModel"), 42);
    EXPECT_EQ(config.value(QStringLiteral("/Debug/MockModel")).toInt(), 42);
    // The record learns of it only at the next load.
    EXPECT_EQ(config.mockModel, -1);
    // A fresh load picks up the value written by setValue.
    EXPECT_EQ(loaded().mockModel, 42);
}

TEST_F(ConfigurationsTest, FailedWriteIsLoggedAndKeepsTheValueInMemory) {
    // A file in place of the settings folder cannot be written into, even by root. (A folder in
    // place of the file itself is a broken settings file, moved aside before the next write.)
    const QString folder = QFileInfo(iniPath()).path();
    const QString aside = folder + QStringLiteral(".aside");
    // The config folder is renamed aside and a plain file takes its name; both are swapped back at
    // the end of the case.
    ASSERT_TRUE(QDir().rename(folder, aside));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    AppConfig config = loaded();
    // The field still takes the new value even though writing it fails, and the failure is logged
    // as an error.
    config.setNoWss(true);
    EXPECT_TRUE(config.noWss);
    EXPECT_TRUE(loggedError(QStringLiteral("Failed to write settings file")));
    // The blocker is still a plain file afterwards: the failed write did not replace it with a
    // folder.
    EXPECT_TRUE(QFileInfo(folder).isFile());
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(aside, folder));
}

TEST_F(ConfigurationsTest, ReadOnlyFileIsLoggedAndKeptUnchanged) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    writeKeys({{QStringLiteral("/Setting/Language"), QStringLiteral("en")}});
    // The file is readable only while load and setLanguage run; write permission comes back before
    // it is read again, and it still holds en.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadUser);
    AppConfig config = loaded();
    config.setLanguage(QStringLiteral("de"));
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(loggedError(QStringLiteral("Failed to write settings file")));
    EXPECT_EQ(fileValue(QStringLiteral("/Setting/Language")), QStringLiteral("en"));
}

} // namespace
