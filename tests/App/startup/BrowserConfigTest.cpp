/*
 * Checks the browser settings that BrowserConfig builds from the application configuration, a data
 * root and the INI settings file. It also checks the page-origin redirect and the page-folder file
 * lookup. The fixture writes or removes keys in the real settings file and resets them and the
 * language afterwards, so each test starts from the defaults. fromSettings is called after each
 * change and reads the file at that point. switches is a list of name and value pairs, which
 * chromiumFlags turns into one space-separated command line.
 */
#include "config/BrowserConfig.h"

#include "config/Configurations.h"
#include "form/webview/LocalPageScheme.h"
#include "form/webview/engine/LocalPageInterceptor.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// This is the data root the expected paths are built from, for example /data/root/Cache/cef.
const QString kRoot = QStringLiteral("/data/root");

class BrowserConfigValue : public ::testing::Test {
protected:
    AppConfig& config() { return Configurations::get()->appConfig; }
    void setKey(const char* key, const QVariant& value) {
        QSettings settings(AppConfig::settingsFilePath(), QSettings::IniFormat);
        // An invalid QVariant stands for an absent key, so the key is removed instead of written.
        if (value.isValid())
            settings.setValue(QLatin1String(key), value);
        else
            settings.remove(QLatin1String(key));
    }
    void TearDown() override {
        // The keys live in the settings file, not in memory, so they must be removed or they carry
        // over into later tests and runs.
        setKey("/Setting/EnableGpu", QVariant());
        setKey("/Debug/EnableRemoteDebugging", QVariant());
        config().language.clear();
    }
    // Only the names, the first of each pair, are kept, so the order can be compared without the
    // values.
    static QStringList switchNames(const BrowserConfig& browser) {
        QStringList names;
        for (const auto& entry : browser.switches)
            names << entry.first;
        return names;
    }
};

TEST_F(BrowserConfigValue, StorageUserAgentBridgeAndPageFolder) {
    const BrowserConfig browser = BrowserConfig::fromSettings(config(), kRoot);
    EXPECT_EQ(browser.cachePath, QStringLiteral("/data/root/Cache/cef"));
    EXPECT_EQ(browser.persistentStoragePath, browser.cachePath);
    EXPECT_EQ(browser.userAgent,
              QStringLiteral("QPelorin Customization_MorvaneTavrel Mozilla/5.0 (Windows NT 10.0; "
                             "WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/109.0.2414.120 Safari/537.36"));
    EXPECT_EQ(browser.bridgeObjectName, QStringLiteral("CallBridge"));
    EXPECT_EQ(browser.backgroundColor, QColor(Qt::white));
    EXPECT_FALSE(browser.windowlessRendering);
    // The page folder is assets/html under the data root, the folder that the page origin is
    // served from.
    EXPECT_EQ(browser.pageFolder, QStringLiteral("/data/root/assets/html"));
}

TEST_F(BrowserConfigValue, GpuSwitchesFollowTheKey) {
    const struct {
        const char* name;
        QVariant value;
        QStringList expected;
    } cases[] = {{"absent", QVariant(), {"disable-plugins", "disable-gpu"}},
                 {"true", true, {"enable-plugins", "enable-gpu"}},
                 {"false", false, {"disable-plugins", "disable-gpu"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setKey("/Setting/EnableGpu", c.value);
        const QStringList names = switchNames(BrowserConfig::fromSettings(config(), kRoot));
        // Index 0 holds the lang switch, so the GPU pair sits at 1 and 2. An absent key gives the
        // same pair as false.
        EXPECT_EQ(names.mid(1, 2), c.expected);
        // The switches after the GPU pair do not depend on the key.
        EXPECT_EQ(names.mid(3), QStringList({"enable-media-stream", "renderer-process-limit"}));
    }
}

TEST_F(BrowserConfigValue, LanguageSwitchIsTheLocaleOfTheUiLanguage) {
    const struct {
        const char* code;
        const char* locale;
    } cases[] = {{"cht", "zh-TW"}, {"it", "en-US"}, {"zh", "zh-CN"}, {"", "en-US"}};
    for (const auto& c : cases) {
        config().language = QLatin1String(c.code);
        const BrowserConfig browser = BrowserConfig::fromSettings(config(), kRoot);
        ASSERT_FALSE(browser.switches.isEmpty());
        // The lang switch comes first in every case, whatever the language.
        EXPECT_EQ(browser.switches.first(),
                  qMakePair(QStringLiteral("lang"), QString::fromLatin1(c.locale)))
            << c.code;
    }
}

TEST_F(BrowserConfigValue, RemoteDebuggingIsOffUnlessSetThenOnLoopbackOnly) {
    BrowserConfig browser = BrowserConfig::fromSettings(config(), kRoot);
    EXPECT_FALSE(browser.remoteDebugging);
    EXPECT_FALSE(switchNames(browser).contains(QStringLiteral("remote-allow-origins")));
    // With remote debugging off, no flag mentions remote at all.
    EXPECT_FALSE(browser.chromiumFlags(false).contains("remote"));

    setKey("/Debug/EnableRemoteDebugging", true);
    browser = BrowserConfig::fromSettings(config(), kRoot);
    EXPECT_TRUE(browser.remoteDebugging);
    EXPECT_EQ(browser.remoteDebuggingAddress, QStringLiteral("127.0.0.1:9000"));
    const QByteArray flags = browser.chromiumFlags(false);
    // The allowed origin is the loopback debugging address itself, not a wildcard.
    EXPECT_FALSE(flags.contains("*")) << flags.constData();
    EXPECT_TRUE(flags.contains("--remote-allow-origins=http://127.0.0.1:9000"))
        << flags.constData();

    // applyEnvironment writes the debugging address into the process environment, the variable
    // QtWebEngine reads for remote debugging.
    browser.applyEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), QByteArray("127.0.0.1:9000"));
}

TEST_F(BrowserConfigValue, ChromiumFlagsCarryTheSwitchesInOrder) {
    config().language = QStringLiteral("jp");
    const BrowserConfig browser = BrowserConfig::fromSettings(config(), kRoot);
    // Each switch becomes --name, or --name=value when it has a value, joined by single spaces in
    // list order. The code jp maps to the ja locale.
    EXPECT_EQ(browser.chromiumFlags(false),
              QByteArray("--lang=ja --disable-plugins --disable-gpu --enable-media-stream "
                         "--renderer-process-limit=1"));
    // Passing true appends --no-sandbox after all the switches.
    EXPECT_TRUE(browser.chromiumFlags(true).endsWith(" --no-sandbox"));
}

TEST(LocalPageInterceptor, RedirectsOnlyThePageOrigin) {
    LocalPageInterceptor interceptor(QStringLiteral("http://QCefViewDoc"));
    const struct {
        const char* url;
        const char* target;
    } cases[] = {
        {"http://QCefViewDoc/index.html?a=1#top", "pelorin-page://qcefviewdoc/index.html?a=1#top"},
        {"http://qcefviewdoc/sub/page.html", "pelorin-page://qcefviewdoc/sub/page.html"},
        {"https://QCefViewDoc/index.html", ""},
        {"http://QCefViewDoc:8080/index.html", ""},
        {"http://example.com/index.html", ""}};
    // Only the same scheme, host and default port match. The host matches without regard to case
    // and comes out lower case, and the path, query and fragment are kept. Any other URL yields an
    // empty QUrl, whose string is empty.
    for (const auto& c : cases)
        EXPECT_EQ(interceptor.redirected(QUrl(QLatin1String(c.url))).toString(),
                  QLatin1String(c.target))
            << c.url;
}

TEST(LocalPageScheme, ResolvesFilesInsideTheFolderOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("html"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    // Opening for writing creates each file empty, and each temporary QFile closes when its
    // statement ends.
    QFile(folder + QStringLiteral("/index.html")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("/sub/a.js")).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("secret.txt"))).open(QIODevice::WriteOnly);
    // This path lies inside the folder but its target lies outside, so resolving must look past
    // the link name.
    QFile::link(dir.filePath(QStringLiteral("secret.txt")), folder + QStringLiteral("/link.txt"));
    const struct {
        const char* url;
        bool found;
    } cases[] = {{"pelorin-page://qcefviewdoc/index.html", true},
                 {"pelorin-page://qcefviewdoc/sub/a.js", true},
                 {"pelorin-page://qcefviewdoc/../secret.txt", false},
                 {"pelorin-page://qcefviewdoc/sub/%2E%2E/%2E%2E/secret.txt", false},
                 {"pelorin-page://qcefviewdoc/link.txt", false},
                 {"pelorin-page://qcefviewdoc/sub", false},
                 {"pelorin-page://qcefviewdoc/missing.html", false}};
    // Plain and percent-encoded parent steps, the outward link, a folder and a missing file all
    // resolve to an empty string; only regular files inside the folder give a path.
    for (const auto& c : cases) {
        const QString resolved = LocalPageScheme::resolve(folder, QUrl(QLatin1String(c.url)));
        // The resolved path is printed on failure, so a wrong hit shows where it pointed.
        EXPECT_EQ(!resolved.isEmpty(), c.found) << c.url << " -> " << resolved.toStdString();
    }
}

} // namespace
