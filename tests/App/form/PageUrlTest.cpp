/*
 * Checks how WebMainWindow::pageUrl turns a page path into an address. A comma list picks one
 * entry by RunEnv::area, and web addresses pass through unchanged. Local pages become file URLs
 * under assets/html, or localhost addresses under the inner web server root when the server
 * setting is on, in the product's folder when that folder exists. Paths that leave their root come
 * back empty and log a line. The fixture rebuilds both roots for each test, points its context at
 * product "Vela", and TearDown puts back the area and the server settings that the cases change.
 */
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

/// Page roots under the test's own data root, with the product "Vela" present in one root
/// or the other as a case asks; the settings and the area come back afterwards.
class PageUrl : public ::testing::Test {
protected:
    // Both roots are removed first, so a product folder made by an earlier test cannot change
    // which folder a later case resolves to. Each root gets a common folder, the folder server
    // pages fall back to when there is no product folder.
    void SetUp() override {
        dataRoot = AppHelper::instance()->GetAppDataPath();
        serverRoot = dataRoot + "/InnerWebServer/html";
        fileRoot = dataRoot + "/assets/html";
        QDir(serverRoot).removeRecursively();
        QDir(fileRoot).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(serverRoot + "/common"));
        ASSERT_TRUE(QDir().mkpath(fileRoot + "/common"));
        product.name = "Vela";
        context.productInfo = &product;
    }
    void TearDown() override {
        // The context points at this fixture's own product member, so the pointer is cleared
        // before the member goes away.
        context.productInfo = nullptr;
        RunEnv::area = savedArea;
        config().useWebServer = false;
        config().webServerPort = 0;
    }
    static AppConfig& config() { return Configurations::get()->appConfig; }
    // Port 6001 is the one written into every expected localhost address below. Switching the
    // server off also sets the port, which TearDown resets to 0.
    void webServer(bool on) {
        config().useWebServer = on;
        config().webServerPort = 6001;
    }
    QString file(const QString& path) const { return QUrl::fromLocalFile(path).toString(); }

    QString dataRoot, serverRoot, fileRoot;
    ProductInfo product;
    DeviceContext context;
    // Captured when the fixture is built, before any case writes RunEnv::area, so TearDown
    // restores the value from outside the test.
    int savedArea = RunEnv::area;
};

TEST_F(PageUrl, AlternativesFollowTheAreaAndWebAddressesPassUnchanged) {
    webServer(false);
    // With no context and an empty path the result is an empty string.
    EXPECT_EQ(WebMainWindow::pageUrl(nullptr, QString()), QString());
    const struct {
        int area;
        const char* path;
        QString expected;
    } cases[] = {
        {0, "a,b", file(fileRoot + "/a")},
        {1, "a,b", file(fileRoot + "/a")},
        {2, "a,b", file(fileRoot + "/b")},
        {3, "a,b", file(fileRoot + "/a")},
        {2, "b", file(fileRoot + "/b")}, // one element ignores the area
        {2, "./x.html,https://example.test/ai", "https://example.test/ai"},
        {1, "HTTP://example.test/p", "HTTP://example.test/p"},
        // "http" inside a local route is no web address: it stays under the root.
        {1, "#/httpTest", file(fileRoot + "/") + "#/httpTest"},
    };
    // Area 2 picks the second alternative, and areas 0, 1 and 3 pick the first. A single entry is
    // taken whatever the area. A web address is recognised by its scheme in either case and
    // returned as written, without the root in front.
    for (const auto& c : cases) {
        RunEnv::area = c.area;
        EXPECT_EQ(WebMainWindow::pageUrl(nullptr, QString::fromUtf8(c.path)), c.expected)
            << c.path << " area " << c.area;
    }
}

TEST_F(PageUrl, WebServerPagesAreLocalhostAddressesWithTheProductFolderWhenPresent) {
    webServer(true);
    RunEnv::area = 1;
    // A path that names its own folder keeps its leading "./" verbatim after the host, and no
    // product folder is put in front of it.
    const QString privacy = QStringLiteral("./%1/index.html#/privacy").arg("common");
    EXPECT_EQ(WebMainWindow::pageUrl(&context, privacy),
              "http://localhost:6001/./common/index.html#/privacy");
    // A bare file name goes under common while serverRoot has no Vela folder, then under Vela once
    // that folder exists.
    EXPECT_EQ(WebMainWindow::pageUrl(&context, "page.html#/a"),
              "http://localhost:6001/common/page.html#/a"); // no product folder
    ASSERT_TRUE(QDir().mkpath(serverRoot + "/Vela"));
    EXPECT_EQ(WebMainWindow::pageUrl(&context, "page.html#/a"),
              "http://localhost:6001/Vela/page.html#/a");
    // Without a context the product folder is never looked up, so Vela being present still gives
    // common.
    EXPECT_EQ(WebMainWindow::pageUrl(nullptr, "page.html"),
              "http://localhost:6001/common/page.html");
    EXPECT_EQ(WebMainWindow::pageUrl(nullptr, "#/httpTest"),
              "http://localhost:6001/common/#/httpTest");
    // A default DeviceContext has no productInfo, and it resolves exactly like a null context.
    DeviceContext bare; // no product configuration: as no context
    EXPECT_EQ(WebMainWindow::pageUrl(&bare, "page.html"), "http://localhost:6001/common/page.html");
}

// In file mode a bare name sits directly under fileRoot, not under common as in server mode. The
// product folder is used only when it exists.
TEST_F(PageUrl, FilePagesAreFileUrlsWithTheirRouteAsFragment) {
    webServer(false);
    RunEnv::area = 1;
    const QString own = WebMainWindow::pageUrl(nullptr, "./common/index.html#/privacy");
    EXPECT_EQ(own, file(fileRoot + "/common/index.html") + "#/privacy");
    // The route after "#" becomes the URL's fragment, not part of the local file path.
    EXPECT_EQ(QUrl(own).fragment(), "/privacy");
    EXPECT_TRUE(QUrl(own).isLocalFile());
    EXPECT_EQ(WebMainWindow::pageUrl(&context, "page.html#/a"),
              file(fileRoot + "/page.html") + "#/a");
    ASSERT_TRUE(QDir().mkpath(fileRoot + "/Vela"));
    EXPECT_EQ(WebMainWindow::pageUrl(&context, "page.html#/a"),
              file(fileRoot + "/Vela/page.html") + "#/a");
    EXPECT_EQ(WebMainWindow::pageUrl(nullptr, "page.html"), file(fileRoot + "/page.html"));
}

// Both modes refuse a path that climbs above its root, and at least one refusal is logged with
// this message. The log is cleared per mode, so each pass checks its own refusals.
TEST_F(PageUrl, PathsThatLeaveTheirRootAreRefused) {
    for (bool server : {false, true}) {
        webServer(server);
        testsupport::LogCapture::instance().clear();
        EXPECT_EQ(WebMainWindow::pageUrl(nullptr, "./../../x"), QString()) << server;
        EXPECT_EQ(WebMainWindow::pageUrl(nullptr, "../../etc/passwd"), QString()) << server;
        EXPECT_FALSE(testsupport::LogCapture::instance()
                         .lines()
                         .filter("page path refused, it leaves the page folder:")
                         .isEmpty());
        // Inside the root after cleaning is fine; the route may hold anything.
        EXPECT_FALSE(WebMainWindow::pageUrl(nullptr, "./common/../common/i.html#/../..").isEmpty());
    }
    // The product name is joined into the path too. Here it points outside fileRoot to a folder
    // that really exists, and the page is still refused.
    product.name = "../elsewhere"; // a product name is no way out either
    webServer(false);
    ASSERT_TRUE(QDir().mkpath(fileRoot + "/../elsewhere"));
    EXPECT_EQ(WebMainWindow::pageUrl(&context, "x.html"), QString());
}

} // namespace
