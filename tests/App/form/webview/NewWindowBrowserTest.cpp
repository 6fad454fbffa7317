/*
 * Loads a served page into real browser views and checks where new-window requests go: to the
 * system browser, to the main window's AI page switch, into a popup, or into a file download
 * through the download manager. RecordingView notes each address and disposition that reaches
 * onNewBrowser and then hands it to the base view. SetUp swaps the device's browser opener for a
 * recorder, clears the download ignore list and loads the page; TearDown restores the opener and
 * removes any save-dialog hook. The page holds a _blank link and a link to a file that the server
 * sends as an attachment named ../../report.txt.
 */
#include "WebViewFixture.h"
#include "support/MainWindowCalls.h"
#include "support/RecordingHttpServer.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/QCefDownloadItem.h"
#include "form/webview/engine/WebEnginePage.h"
#include "systems/PrivateFiles.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testhttp::RecordedRequest;
using testhttp::ScriptedReply;

/// A page view that records the new windows its pages ask for.
class RecordingView : public CefViewWidget {
public:
    explicit RecordingView(QWidget* parent = nullptr) : CefViewWidget(QString(), nullptr, parent) {}
    QStringList asked;
    QList<CefWindowOpenDisposition> dispositions;

protected:
    // Records first and then calls the base, so the view's own handling still takes place.
    QCefView* onNewBrowser(int64_t frame, const QString& url, const QString& name,
                           CefWindowOpenDisposition disposition, QRect& rect,
                           QCefSetting& settings) override {
        asked << url;
        dispositions << disposition;
        return CefViewWidget::onNewBrowser(frame, url, name, disposition, rect, settings);
    }
};

const QByteArray page = R"(<html><body>
<a id="blank" href="/next" target="_blank">next</a>
<a id="file" href="/file.txt">file</a>
</body></html>)";

class NewWindowBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { webtest::setUpBrowser(); }
    void SetUp() override {
        // An entry left in the ignore list could turn a decision below into a plain browser open.
        Configurations::get()->appConfig.downloadIgnore.clear();
        saved = DeviceServices::instance().openInBrowser;
        // Opens nothing and reports success, so tests can compare the URLs handed out.
        DeviceServices::instance().openInBrowser = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        server.setHandler([](const RecordedRequest& r) {
            if (r.path() == "/file.txt") {
                // The attachment name climbs two folders; the tests expect only report.txt to be
                // offered.
                ScriptedReply file = ScriptedReply::text("attached file body");
                file.headers << qMakePair(QByteArray("Content-Type"),
                                          QByteArray("application/octet-stream"))
                             << qMakePair(QByteArray("Content-Disposition"),
                                          QByteArray("attachment; filename=\"../../report.txt\""));
                return file;
            }
            return r.path() == "/page" ? ScriptedReply::text(page) : ScriptedReply::text("other");
        });
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(webtest::load(view, server.url("/page")));
    }
    void TearDown() override {
        DeviceServices::instance().openInBrowser = saved;
        QCefDownloadItem::setSaveDialog(nullptr);
    }
    // runJavaScript returns before the script runs, so callers wait on its effects.
    void run(const QString& script) { view.webView()->page()->runJavaScript(script); }
    // Counts visible top-level widgets, to show that no new window of the program appeared.
    int topLevels() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible();
        return n;
    }

    testhttp::RecordingHttpServer server;
    RecordingView view;
    QList<QUrl> opened;
    DeviceServices::BrowserOpen saved;
};

TEST_F(NewWindowBrowserTest, WindowOpenAndBlankLinksReachTheViewWithTheirAddress) {
    const int windows = topLevels();
    run(QStringLiteral("window.open('/opened')"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.asked.size() == 1; }, 20000));
    EXPECT_EQ(view.asked.last(), server.url("/opened"));
    // window.open from script reaches the view as a foreground tab.
    EXPECT_EQ(view.dispositions.last(), CefWindowOpenDisposition::NewForegroundTab);

    run(QStringLiteral("document.getElementById('blank').click()"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.asked.size() == 2; }, 20000));
    EXPECT_EQ(view.asked.last(), server.url("/next"));

    // Both went to the system browser; no window of the program opened and the page stayed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(server.url("/opened")), QUrl(server.url("/next"))}));
    EXPECT_EQ(topLevels(), windows);
    EXPECT_EQ(view.url(), server.url("/page"));
}

TEST_F(NewWindowBrowserTest, NewWindowsThatNeverNavigateAreBoundedAndGiveUp) {
    WebEnginePage::CaptureLimits& limits = WebEnginePage::captureLimits();
    const WebEnginePage::CaptureLimits saved = limits;
    // At most 3 pages may wait, for 1500 ms each, so the 6 blank opens below exceed the cap.
    limits.waitMs = 1500;
    limits.maxWaiting = 3;
    // The hidden pages of the view's new windows, waiting or not yet gone.
    const auto capturePages = [&] {
        // Flushes deleteLater so that pages already given up no longer count; the − 1 leaves out
        // the view's own page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly).size() - 1;
    };
    run(QStringLiteral("for (let i = 0; i < 6; ++i) window.open('', '_blank');"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return WebEnginePage::waitingCapturePages(&view) == limits.maxWaiting; }, 20000));
    EXPECT_LE(capturePages(), limits.maxWaiting);
    // Past the wait none is left, and none has asked the view for anything.
    ASSERT_TRUE(testsupport::waitUntil([&] { return capturePages() == 0; }, 20000));
    // Blank windows that never navigate never reach onNewBrowser.
    EXPECT_TRUE(view.asked.isEmpty());
    limits = saved;

    // With the limits restored, a real window.open still gets through.
    run(QStringLiteral("window.open('/opened')"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.asked.size() == 1; }, 20000));
    EXPECT_EQ(view.asked.last(), server.url("/opened"));
}

TEST_F(NewWindowBrowserTest, AnAttachmentIsSavedThroughTheManagerUnderASafeName) {
    QTemporaryDir dir;
    QString offered;
    const QString target = dir.filePath("saved.txt");
    // The hook stands in for the save dialog: it records the suggested path and answers with a
    // path in a temporary folder.
    QCefDownloadItem::setSaveDialog([&](QWidget*, const QString& suggested) {
        offered = suggested;
        return target;
    });
    run(QStringLiteral("document.getElementById('file').click()"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !offered.isEmpty(); }, 20000));
    // Only the last name is offered; the leading ../../ steps are gone.
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("report.txt"));
    // Done once the manager holds no item and the file exists.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return DownloadManager::getInstance().items().isEmpty() && QFile::exists(target); },
        20000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("attached file body"));
}

// The browser's save dialog opens in the user's Downloads folder, and in the home folder when
// there is none (not in the program's working folder).
TEST_F(NewWindowBrowserTest, TheSaveDialogOpensInDownloadsOrInTheHomeWithoutThem) {
    // HOME points at an empty temporary folder, and the working folder must differ from it, so the
    // expected places can be told apart.
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString downloads = home.filePath("Downloads");
    ASSERT_NE(QDir::currentPath(), QDir(home.path()).canonicalPath());
    // The case without Downloads runs first, since mkpath can only add the folder.
    for (const bool hasDownloads : {false, true}) {
        SCOPED_TRACE(hasDownloads ? "with a Downloads folder" : "without a Downloads folder");
        if (hasDownloads) {
            ASSERT_TRUE(QDir().mkpath(downloads));
        }
        QString offered;
        QCefDownloadItem::setSaveDialog([&](QWidget*, const QString& suggested) {
            offered = suggested;
            return QString();
        });
        run(QStringLiteral("document.getElementById('file').click()"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !offered.isEmpty(); }, 20000));
        EXPECT_EQ(QFileInfo(offered).absolutePath(), hasDownloads ? downloads : home.path());
        EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("report.txt"));
        // Cancelled: the browser forgets it.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return DownloadManager::getInstance().items().isEmpty(); }, 20000));
    }
    qputenv("HOME", savedHome);
}

// The program keeps what it makes private; a file the user saves elsewhere is theirs, as the
// view's own downloads are.
TEST_F(NewWindowBrowserTest,
       AnAttachmentSavedOutsideTheDataRootHasTheUsersModeInsideItStaysPrivate) {
    // With umask 022 a file outside gets 0644; userUmask must still report 022 after the
    // restriction.
    const mode_t before = ::umask(022);
    PrivateFiles::restrictUmask();
    ASSERT_EQ(PrivateFiles::userUmask(), mode_t(022)) << "the umask was restricted before";
    QTemporaryDir outside;
    const QString inside = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(inside));
    struct Case {
        QString target;
        mode_t mode;
    };
    const Case cases[] = {
        {outside.filePath("report.txt"), 0644},
        {inside + QStringLiteral("/report.txt"), 0600},
    };
    for (const Case& c : cases) {
        bool asked = false;
        QCefDownloadItem::setSaveDialog([&](QWidget*, const QString&) {
            asked = true;
            return c.target;
        });
        run(QStringLiteral("document.getElementById('file').click()"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return asked; }, 20000)) << c.target.toStdString();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DownloadManager::getInstance().items().isEmpty() && QFile::exists(c.target);
            },
            20000))
            << c.target.toStdString();
        EXPECT_EQ(testsupport::modeOf(c.target), c.mode) << c.target.toStdString();
    }
    ::umask(before);
}

TEST_F(NewWindowBrowserTest, ADeviceTabAddressSwitchesTheMainWindowAndAPopupOpensOnRed) {
    // The main window the views look for by class name, with the AI page switch queued to it.
    testsupport::MainWindowWidget window(testsupport::MainWindowFace::named("WebMainWindow"),
                                         {"switchAIPage(QString)"});
    window.resize(400, 300);
    auto* inWindow = new RecordingView(&window);
    inWindow->resize(400, 300);
    window.show();
    ASSERT_TRUE(webtest::load(*inWindow, server.url("/page")));
    DeviceContext context;
    ProductInfo product;
    DeviceTab tab;
    tab.url = server.url("/ai");
    product.tabs = {tab};
    context.productInfo = &product;
    // The current device's product has one tab at /ai, so opening /ai is a device-tab address.
    RunEnv::setCurrentDevice(&context);
    inWindow->webView()->page()->runJavaScript(QStringLiteral("window.open('/ai')"));
    const bool switched =
        testsupport::waitUntil([&] { return window.count("switchAIPage") > 0; }, 20000);
    // Cleared before any assertion can return, since context and product are locals of this test.
    RunEnv::setCurrentDevice(nullptr);
    context.productInfo = nullptr;
    ASSERT_TRUE(switched);
    EXPECT_EQ(window.texts(), QStringList{"switchAIPage(\"" + server.url("/ai") + "\")"});
    // Nothing was handed to the system browser.
    EXPECT_TRUE(opened.isEmpty());

    const QList<QWidget*> before = QApplication::topLevelWidgets();
    // Window features make this a popup: it shows up as a new visible QWebEngineView top-level,
    // not through onNewBrowser.
    run(QStringLiteral("window.open('/popup', 'p', 'width=200,height=100')"));
    QPointer<QWebEngineView> popup;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* web = qobject_cast<QWebEngineView*>(w);
                if (web && !before.contains(w) && web->isVisible())
                    popup = web;
            }
            return !popup.isNull();
        },
        20000));
    EXPECT_EQ(popup->page()->backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(view.asked.size(), 0) << "a popup is no new browser";
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return popup->url() == QUrl(server.url("/popup")); }, 20000));
    // Closing from script must hide or delete it; each poll flushes deferred deletes first.
    popup->page()->runJavaScript(QStringLiteral("window.close()"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return popup.isNull() || !popup->isVisible();
        },
        20000));
}

} // namespace
