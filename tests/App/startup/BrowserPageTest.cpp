/*
 * Loads real pages in QtWebEngine from a page folder created under the application's data path and
 * served under the page origin through the default profile. The suite setup registers the local
 * page scheme and writes a page, its script and one file just outside the folder. It then builds a
 * BrowserConfig from the settings and applies it to the environment and the default profile. That
 * one configuration sits in a function-local static shared by all tests. evaluate and load spin
 * the event loop until the engine's callback fires or a time limit passes.
 */
#include "config/BrowserConfig.h"

#include "config/Configurations.h"
#include "form/webview/engine/LocalPageSchemeHandler.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

// The page folder of the data root, served under the page origin by the default profile.
class PageFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The scheme is registered first, ahead of applying the configuration to the profile
        // below.
        LocalPageSchemeHandler::registerScheme();
        const QString root = AppHelper::instance()->GetAppDataPath();
        const QString folder = root + QStringLiteral("/assets/html");
        QDir().mkpath(folder);
        QFile page(folder + QStringLiteral("/index.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>pelorin page</title><script src=\"app.js\"></script>"
                   "</head><body></body></html>");
        QFile script(folder + QStringLiteral("/app.js"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("window.scriptRan = 'yes';");
        // secret.html sits in assets, one level above the page folder, so a served title of secret
        // would mean a request escaped the folder.
        QFile outside(root + QStringLiteral("/assets/secret.html"));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("<title>secret</title>");

        // The configuration is built after the files exist and with the same data root, so its
        // page folder is the one just filled.
        config() = BrowserConfig::fromSettings(Configurations::get()->appConfig, root);
        config().applyEnvironment();
        config().applyToProfile(QWebEngineProfile::defaultProfile());
    }
    static BrowserConfig& config() {
        // The configuration is set once in SetUpTestSuite and then read by every test in the
        // suite.
        static BrowserConfig browser;
        return browser;
    }

    static QVariant evaluate(QWebEnginePage& page, const QString& script) {
        QVariant result;
        bool done = false;
        page.runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        // On timeout the result stays an invalid QVariant, and the string comparisons then fail on
        // it.
        testsupport::waitUntil([&] { return done; }, 20000);
        return result;
    }
    static bool load(QWebEnginePage& page, const char* url) {
        bool finished = false;
        bool ok = false;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        page.load(QUrl(QLatin1String(url)));
        testsupport::waitUntil([&] { return finished; }, 30000);
        // Returns false on a timeout as well as on a failed load.
        return finished && ok;
    }
};

TEST_F(PageFolder, APageOfTheOriginLoadsWithItsScriptAndSeesTheUserAgent) {
    QWebEnginePage page;
    // The interceptor rewrites this origin to the local page scheme, which serves index.html from
    // the folder, and app.js resolves relative to it.
    ASSERT_TRUE(load(page, "http://QCefViewDoc/index.html"));
    EXPECT_EQ(page.title(), QStringLiteral("pelorin page"));
    EXPECT_EQ(evaluate(page, QStringLiteral("navigator.userAgent")).toString(),
              BrowserConfig::userAgentText());
    EXPECT_EQ(evaluate(page, QStringLiteral("window.scriptRan")).toString(), QStringLiteral("yes"));
}

TEST_F(PageFolder, AFileOutsideTheFolderIsNotServed) {
    QWebEnginePage page;
    // The load result is ignored: a failure or an error page both pass, as long as the outside
    // file's title does not show.
    load(page, "http://QCefViewDoc/../secret.html");
    EXPECT_NE(page.title(), QStringLiteral("secret"));
    QWebEnginePage encoded;
    load(encoded, "http://QCefViewDoc/%2E%2E/secret.html");
    EXPECT_NE(encoded.title(), QStringLiteral("secret"));
}

TEST_F(PageFolder, TheProfileStoresUnderTheDataRoot) {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // Both storage paths point at the cache folder that the configuration derived from the data
    // root.
    EXPECT_EQ(profile->cachePath(), config().cachePath);
    EXPECT_EQ(profile->persistentStoragePath(), config().cachePath);
    EXPECT_EQ(profile->httpUserAgent(), BrowserConfig::userAgentText());
}

// Page views ask BrowserConfig for the profile: the configuration made current at start
// reaches the profile then, not before.
TEST_F(PageFolder, TheCurrentConfigurationReachesTheProfileWhenAViewFirstAsksForIt) {
    BrowserConfig later = config();
    later.userAgent = QStringLiteral("pelorin lazy agent");
    // setCurrent only records the configuration; the default profile still carries the agent
    // applied in the suite setup.
    BrowserConfig::setCurrent(later);
    EXPECT_EQ(QWebEngineProfile::defaultProfile()->httpUserAgent(), BrowserConfig::userAgentText());
    // The first call to profile() applies the current configuration, so its agent is the later
    // one.
    EXPECT_EQ(BrowserConfig::profile()->httpUserAgent(), later.userAgent);
    EXPECT_TRUE(BrowserConfig::profileStarted());
    // Asked again, the profile keeps what it took.
    QWebEngineProfile::defaultProfile()->setHttpUserAgent(BrowserConfig::userAgentText());
    // The agent reset through the default profile reads back unchanged through profile(), so the
    // configuration is not applied a second time.
    EXPECT_EQ(BrowserConfig::profile()->httpUserAgent(), BrowserConfig::userAgentText());
}

} // namespace
