// The shared page set as the program places it, in real page views: every route in the file
// and the web-server form, the bridge queries behind the settings page, the error page and the
// page functions, with every request the pages make checked to stay on this machine.
#include "WebViewFixture.h"

#include "RecordingSearch.h"
#include "support/LoopbackPort.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceTab.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/LocalPageScheme.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/Handle_Everything.h"
#include "logic/businessLogic/cefProxy/IDialogProvider.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/QUIHelper.h"
#include "startup/SharedPages.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "util/EverythingHelper.h"
#include "util/WebServerHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest-spi.h>
#include <stdexcept>

namespace {

/// Fails on any request beyond loopback: the pages must fetch nothing from elsewhere.
class LoopbackGuard : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        const QString host = url.host().toLower();
        bool local = false;
        if (scheme == QLatin1String("file") || scheme == QLatin1String("data") ||
            scheme == QLatin1String("blob") || scheme == QLatin1String("qrc") ||
            scheme == QLatin1String("about"))
            local = url.host().isEmpty();
        else if (scheme == QLatin1String("http") || scheme == QLatin1String("ws") ||
                 scheme == QLatin1String(LocalPageScheme::Scheme))
            // The page origin is answered from the page folder, never looked up.
            local = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
                    host == QLatin1String("::1") || host == QLatin1String("qcefviewdoc");
        // A caught request is kept by its full address, so the failure message names it, and is
        // then blocked so nothing is fetched from it.
        if (!local) {
            outside << url.toString();
            info.block(true);
        }
    }
    // Every caught address, in the order the page asked for them. A fresh guard comes with each
    // case, because the fixture is made anew per test; the guard test empties it itself after it
    // has looked at it.
    QStringList outside;
};

/// The fixture's check after each case: nothing was asked of a host beyond loopback.
void expectStayedOnThisMachine(const LoopbackGuard& guard) {
    // A non-fatal expectation, so the case runs on after it fails, and so EXPECT_NONFATAL_FAILURE
    // can catch it in the guard's own test. The caught addresses appear space-separated in the
    // message.
    EXPECT_TRUE(guard.outside.isEmpty()) << guard.outside.join(' ').toStdString();
}

// The built page set is taken from beside the binaries, under the directory the PELORIN_BINARY_DIR
// environment variable names.
QString shippedPages() {
    return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/pages");
}

// Views whose pages come from the placed shared page set, each reached either as a file or through
// the program's web server. The browser, the placed pages and the server are set up once for the
// whole suite. Each case gets a fresh guard and a cleared log.
class SharedPagesView : public ::testing::Test {
protected:
    // Runs once, before the first case of the suite. The pages are placed where the program keeps
    // its data, and the web server is started once on a port that this run has proven to be its
    // own.
    static void SetUpTestSuite() {
        webtest::setUpBrowser();
        const QString root = AppHelper::instance()->GetAppDataPath();
        // The placement must report the pages as placed and the web server's folder as linked to
        // them. Otherwise the suite's setup stops at the first failed assertion.
        const SharedPages::Result placed = SharedPages::place(shippedPages(), root);
        ASSERT_EQ(placed.pages, SharedPages::Outcome::Placed);
        ASSERT_TRUE(placed.webServerLinked);
        // The web server serves its folder, in which "common" is the placed set. A file only
        // this run placed beside it tells its server from another that took the port first.
        const QByteArray mark = QUuid::createUuid().toByteArray();
        QFile check(WebServerHelper::htmlFolder() + QStringLiteral("/port-check.txt"));
        // The folder is made first, because opening a file for writing does not create the folders
        // above it.
        ASSERT_TRUE(QDir().mkpath(WebServerHelper::htmlFolder()));
        ASSERT_TRUE(check.open(QIODevice::WriteOnly));
        check.write(mark);
        check.close();
        AppConfig& config = Configurations::get()->appConfig;
        // Candidate ports are tried until the lambda returns true. The port goes into the config
        // before each start. A candidate counts only once the check file is served back from it
        // with this run's mark at its end. A server that answers on the port with other content,
        // such as another run's mark, does not count.
        const quint16 port = testsupport::startOnFreePort([&](quint16 candidate) {
            config.webServerPort = candidate;
            WebServerHelper::instance()->start();
            if (testsupport::waitUntil(
                    [&] {
                        return testsupport::httpGet(candidate, "/port-check.txt").endsWith(mark);
                    },
                    15000))
                return true;
            // A candidate that failed has its server stopped before the next one is tried, so at
            // most one server of this run is left running.
            WebServerHelper::instance()->stop();
            return false;
        });
        // A port of 0 means no candidate was served back with the mark.
        ASSERT_NE(port, 0) << "the web server did not start on a free port";
        // The test helpers are told the proven port, so that their web-server addresses point at
        // this run's server.
        webtest::setWebServerPort(port);
    }
    // The server is stopped once, after the last case of the suite.
    static void TearDownTestSuite() { WebServerHelper::instance()->stop(); }

    // The log is emptied so that consoleErrors only sees what this case's pages wrote.
    void SetUp() override { testsupport::LogCapture::instance().clear(); }
    // The guard is checked after every case, and the main window is cleared, so nothing a case set
    // up reaches the next one.
    void TearDown() override {
        expectStayedOnThisMachine(guard);
        AppHelper::instance()->setMainWindow(nullptr);
    }

    /// A view wired to the query bridge and set up as the windows make theirs (the browser
    /// language list they give every view), its requests guarded.
    std::unique_ptr<CefViewWidget> makeView() {
        // The browser language list is zh-CN, the same as the windows set. The error-page test
        // depends on this: its English row proves the page follows the UI language, not the
        // browser's.
        QCefSetting setting;
        setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
        auto view = std::make_unique<CefViewWidget>(QString(), &setting, nullptr);
        // The page's queries go to the proxy, and through it to the program's bridge handlers.
        // Without this connection, no page would get an answer.
        QObject::connect(view.get(), &QCefView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        // The page's method calls go to the proxy as well.
        QObject::connect(view.get(), &QCefView::invokeMethod, CefProxy::instance(),
                         &CefProxy::onMethodProxy);
        // The size of a page window on a 1920 x 1040 screen.
        view->resize(960, 572);
        // The view is shown, so the page has a real viewport. The zoom check and the layout checks
        // measure that viewport.
        view->show();
        // The guard is set on the view's page as soon as it exists. The guard is a fixture member,
        // so it outlives every view that a case makes inside the test body.
        view->webView()->page()->setUrlRequestInterceptor(&guard);
        return view;
    }

    // Only pageUrl sees useWebServer set to the requested form. Afterwards the flag is set back to
    // false, whatever it was before, so other code sees the file form.
    static QString address(bool webServer, const QString& route) {
        Configurations::get()->appConfig.useWebServer = webServer;
        const QString url =
            WebMainWindow::pageUrl(nullptr, QStringLiteral("./common/index.html#/") + route);
        Configurations::get()->appConfig.useWebServer = false;
        return url;
    }

    // The log lines that the page console produced at the warning level. Most cases expect this
    // list to be empty at their end.
    static QStringList consoleErrors() {
        return testsupport::LogCapture::instance().matching(QStringLiteral("page console:"),
                                                            QsLogging::WarnLevel);
    }

    // The selector goes into a single-quoted JavaScript string, so it must not contain a single
    // quote. When no element matches, the script returns null, and the converted result is an
    // empty string.
    static QString text(CefViewWidget& view, const QString& selector) {
        return webtest::evaluate(view,
                                 QStringLiteral("(function(){var n=document.querySelector('%1');"
                                                "return n?n.textContent:null;})()")
                                     .arg(selector))
            .toString();
    }

    /// A text as a JavaScript string literal.
    static QString literal(const QString& text) {
        // JSON quoting gives a valid JavaScript string literal. The text a'b"c becomes the array
        // ["a'b\"c"], and cutting off the brackets leaves "a'b\"c". An empty text gives "".
        const QString array =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        // mid(1, size - 2) drops exactly the leading "[" and the trailing "]" of the one-element
        // array.
        return array.mid(1, array.size() - 2);
    }

    /// The page's own text of the key in the page's current language.
    static QString pageText(CefViewWidget& view, const char* key) {
        // The key goes between single quotes, so keys must be plain words. The text depends on the
        // page's current language, so this is called after any language switch.
        return webtest::evaluate(view,
                                 QStringLiteral("PelorinI18n.t('%1')").arg(QLatin1String(key)))
            .toString();
    }

    /// A status line that says the query failed, in words one can see.
    static QString failureShown(const QString& selector) {
        // True only when the line carries the class "fail", has non-blank text, has a box of
        // non-zero width and height, and the document is not hidden. A class without visible words
        // therefore does not pass.
        return QStringLiteral(
                   "(function(){var n=document.querySelector('%1');"
                   "if(!n||!n.classList.contains('fail'))return false;"
                   "var r=n.getBoundingClientRect();"
                   "return n.textContent.trim().length>0&&r.height>0&&r.width>0&&"
                   "getComputedStyle(document.documentElement).visibility!=='hidden';})()")
            .arg(selector);
    }

    // The result of the click is not used. A selector that matches nothing makes the script throw
    // in the page, and the test would then time out on whatever it waits for next.
    static void click(CefViewWidget& view, const QString& selector) {
        webtest::evaluate(view,
                          QStringLiteral("document.querySelector('%1').click()").arg(selector));
    }

    // One guard per case, because the fixture is constructed for each test. makeView and the
    // settings-window test install it on every page.
    LoopbackGuard guard;
};

/// Dialogs the user closes without a choice.
class CancellingDialogs : public IDialogProvider {
public:
    // Each dialog ends as if closed without a choice: an empty path for files and folders, and
    // false for the shortcut. The page should show this as a neutral "not changed".
    QString openFile(const QString&) override { return QString(); }
    QString openFolder(const QString&, const QString&) override { return QString(); }
    bool pickShortcut(bool, bool, const QString&, const QString&, QString&) override {
        return false;
    }
};

/// A file-search plug-in of the expected kind whose search breaks off.
class BrokenSearch : public Ambrel {
public:
    // Every search throws. The file-search test expects the bridge to turn this into an answer the
    // page shows as not available.
    QList<SearchResult> search(const QString&) override {
        throw std::runtime_error("the search index went away");
    }
};

/// A mouse of the model with the product's tabs, the current device while it lives.
class CurrentMouse {
public:
    // A device context is filled in with a new hardware info of the given model, the product and
    // the setting. Each tab's name comes from the second path section of its address:
    // "./chat/index.html" gives "chat", and so "Tab chat".
    CurrentMouse(int model, const QStringList& tabUrls) {
        context.device = new DeviceHardwareInfo;
        context.device->setModelCode(model);
        context.productInfo = &product;
        for (const QString& url : tabUrls) {
            DeviceTab tab;
            tab.url = url;
            tab.tabName = QStringLiteral("Tab ") + url.section(QLatin1Char('/'), 1, 1);
            product.tabs.push_back(tab);
        }
        context.setting = &setting;
        // The global current device is set only after every field is filled in, so anything that
        // reads it sees a complete context.
        RunEnv::currentDevice = &context;
    }
    // The global is cleared first, then the pointers to this object's members, so nothing that
    // outlives the object can reach them through the context.
    ~CurrentMouse() {
        RunEnv::currentDevice = nullptr;
        context.setting = nullptr;
        context.productInfo = nullptr;
    }
    // The product and the setting are declared before the context that points at them. The
    // tab-settings test reads the saved arrangement back from setting.
    ProductInfo product;
    MouseSetting setting;
    DeviceContext context;
};

// A tab without a "url" member gives an empty string, so the list keeps one entry per tab and
// keeps their order.
QStringList urlsOf(const QJsonArray& tabs) {
    QStringList urls;
    for (const QJsonValue& tab : tabs)
        urls << tab.toObject().value(QStringLiteral("url")).toString();
    return urls;
}

// The guard itself: a page of the fixture's own that fetches from an address of a
// documentation range (no name to look up) is caught, and the check after the case fails on
// it. The request is blocked, and the test's network has only loopback anyway.
const LoopbackGuard* plantedGuard = nullptr;

TEST_F(SharedPagesView, TheLoopbackGuardFailsACaseWhosePageAsksBeyondThisMachine) {
    const QString page = webtest::fileUrl(webtest::writePage(
        "beyond/index.html",
        "<html><body><img src=\"http://192.0.2.1/planted.png\">beyond</body></html>"));
    auto view = makeView();
    ASSERT_TRUE(webtest::load(*view, page));
    // The image request comes in while the page loads, so the case waits for the guard to record
    // it before it checks.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !guard.outside.isEmpty(); }));
    EXPECT_TRUE(guard.outside.first().startsWith(QLatin1String("http://192.0.2.1/")))
        << guard.outside.join(' ').toStdString();
    plantedGuard = &guard;
    // The failure must be non-fatal and its message must contain the caught address.
    EXPECT_NONFATAL_FAILURE(expectStayedOnThisMachine(*plantedGuard), "192.0.2.1");
    // The pointer is reset as soon as it has been used, so it never points at a guard that has
    // gone.
    plantedGuard = nullptr;
    // Seen: the fixture's own check after this case has nothing left to find.
    guard.outside.clear();
}

TEST_F(SharedPagesView, EveryRouteShowsItsPageInTheFileAndTheWebServerForm) {
    // "#/" + a product's own tab-settings name is the tab settings page.
    // What a page that asks at once shows of the answer; without a device the device pages
    // say that there is none, with the program's message.
    const char* const tabsRefused = "document.querySelector('#tab-status.fail').textContent === "
                                    "PelorinI18n.t('no_device_tabs') && "
                                    "document.querySelector('#tab-status').title !== ''";
    // One row per route: the route after "#/", the page section it shows, and a script that is
    // true once the page's first answer is shown. The script is null for pages that ask nothing at
    // load. "aiNavTab" shows the "navTab" section.
    const struct {
        const char* route;
        const char* section;
        const char* answer;
    } routes[] = {
        {"noDevice", "noDevice", nullptr},
        {"LoadingDevice", "LoadingDevice", nullptr},
        {"error", "error", nullptr},
        {"settings", "settings",
         "document.querySelector('#page-settings[data-loaded]') && "
         "document.querySelector('#setting-version').textContent.trim() !== '' && "
         "document.querySelector('#setting-language option') && "
         "document.querySelector('#setting-cache-path').textContent.indexOf('Cache') >= 0"},
        {"checkStatusList", "checkStatusList",
         "document.querySelectorAll('#status-list li').length >= 3 && "
         "document.querySelector('#status-list li .what').textContent.trim() !== '' && "
         "document.querySelector('#status-list li .badge').textContent === "
         "PelorinI18n.t('status_ok')"},
        {"service", "service", nullptr},
        {"feedback", "feedback", nullptr},
        {"privacy", "privacy", nullptr},
        {"deviceSettings", "deviceSettings",
         "document.querySelector('#device-settings-status.fail').textContent === "
         "PelorinI18n.t('no_device_settings') && "
         "document.querySelector('#device-settings-status').title !== ''"},
        {"navTab", "navTab", tabsRefused},
        {"aiNavTab", "navTab", tabsRefused},
        {"test", "test", nullptr},
        {"superSearch", "superSearch", nullptr}};
    // The 13 routes are loaded in the file form first and then in the web-server form, with a new
    // view each time: 26 loads in all.
    for (const bool webServer : {false, true}) {
        for (const auto& row : routes) {
            const QString url = address(webServer, QLatin1String(row.route));
            SCOPED_TRACE(url.toStdString());
            // Only the web-server form goes through "//localhost:". A file address that contained
            // it, or a server address without it, fails here.
            EXPECT_EQ(url.contains(QLatin1String("//localhost:")), webServer);
            // The log is cleared for each route, so a console error is blamed on the page that
            // wrote it.
            testsupport::LogCapture::instance().clear();
            auto view = makeView();
            ASSERT_TRUE(webtest::load(*view, url));
            // The section id comes from row.section: route "aiNavTab" is looked up as
            // "#page-navTab".
            const QString section = QStringLiteral("#page-%1").arg(QLatin1String(row.section));
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('%1 h1')").arg(section)));
            EXPECT_FALSE(text(*view, section + QStringLiteral(" h1")).trimmed().isEmpty());
            // The pages that ask at once have their answer shown (or its failure, in words).
            EXPECT_TRUE(
                webtest::waitForScript(*view, QStringLiteral("window.PelorinBridge.available()")));
            // Only the rows with an answer script are checked for it. The others still have to
            // show a heading, reach the bridge and fit the view.
            if (row.answer) {
                EXPECT_TRUE(webtest::waitForScript(*view, QLatin1String(row.answer)))
                    << text(*view, section).toStdString();
            }
            // At twice the size nothing runs out sideways: text wraps, rows stack.
            view->webView()->setZoomFactor(2.0);
            EXPECT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("window.innerWidth < 500 && "
                                      "document.documentElement.scrollWidth <= window.innerWidth")))
                << webtest::evaluate(*view, QStringLiteral("document.documentElement.scrollWidth"))
                       .toInt();
            // Each route has to load, answer and be zoomed without writing an error to the
            // console.
            EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
        }
    }
}

TEST_F(SharedPagesView, TheSettingsPageWritesTheLanguageThroughTheBridgeToTheSettingsFile) {
    AppConfig& config = Configurations::get()->appConfig;
    // Chinese at the start, so that the switch to English below is a real change the file must
    // record.
    config.setLanguage(QStringLiteral("zh"));
    for (const bool webServer : {false, true}) {
        SCOPED_TRACE(webServer ? "web server" : "file");
        auto view = makeView();
        // The settings page asks for the settings as it loads. It is marked as loaded only once it
        // has shown them.
        ASSERT_TRUE(webtest::load(*view, address(webServer, QStringLiteral("settings"))));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#page-settings[data-loaded]')")));
        // What "app/appSetting" answered is shown: the languages, the version, the cache.
        EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("document.querySelector('#setting-"
                                                          "language').value"))
                      .toString(),
                  QStringLiteral("zh"));
        EXPECT_FALSE(text(*view, QStringLiteral("#setting-version")).isEmpty());
        EXPECT_TRUE(
            text(*view, QStringLiteral("#setting-cache-path")).endsWith(QLatin1String("Cache")));

        // Setting the value from a script fires no change event, so one is sent explicitly. That
        // event is what makes the page send the language to the bridge.
        webtest::evaluate(*view,
                          QStringLiteral("(function(){var s=document.querySelector('#setting-"
                                         "language');s.value='en';"
                                         "s.dispatchEvent(new Event('change'));})()"));
        // The ok class means the bridge has answered the write. Only after that is the settings
        // file read.
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#settings-status.ok')")));
        // The settings file is read anew from disk, so the check sees what was written there and
        // not only the value held in memory.
        const QSettings file(AppHelper::instance()->GetAppDataPath() +
                                 QStringLiteral("/config/pelorin.ini"),
                             QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("Setting/Language")).toString(), QStringLiteral("en"));
        EXPECT_EQ(config.language, QStringLiteral("en"));
        // Chinese again, so the web-server iteration starts from the same state as the file one.
        config.setLanguage(QStringLiteral("zh"));
        EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
    }
}

TEST_F(SharedPagesView, TheProxyFieldStoresItsOwnExampleKeepsTheStoredOneWhenEmptyAndSaysWhy) {
    AppConfig& config = Configurations::get()->appConfig;
    // The stored proxy is kept here and put back at the end, so the cases that follow see what
    // they saw before.
    const QString saved = config.proxyServer;
    // The settings file is opened anew on each call, so every check reads what is on disk at that
    // moment.
    const auto filed = [] {
        const QSettings file(AppHelper::instance()->GetAppDataPath() +
                                 QStringLiteral("/config/pelorin.ini"),
                             QSettings::IniFormat);
        return file.value(QStringLiteral("Setting/ProxyServer")).toString();
    };
    // The status line's class is reset first. Otherwise a class left over from an earlier save
    // could satisfy the wait for the .ok, .neutral or .fail class before this save had been
    // answered. The value is quoted with literal, so any text goes in as typed.
    const auto saveProxy = [](CefViewWidget& view, const QString& value) {
        webtest::evaluate(view, QStringLiteral("document.querySelector('#setting-proxy-status')."
                                               "className = 'status';"
                                               "document.querySelector('#setting-proxy').value = "
                                               "%1;"
                                               "document.querySelector('#setting-proxy-save')."
                                               "click();")
                                    .arg(literal(value)));
    };
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        // A known stored proxy in each language, different from the field's example, so the first
        // save is a visible change.
        config.setProxyServer(QStringLiteral("10.0.0.1:3128"));
        auto view = makeView();
        ASSERT_TRUE(webtest::load(*view, address(false, QStringLiteral("settings"))));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#page-settings[data-loaded]')")));
        // The switch is followed by a wait for the page's language to take it, so the status texts
        // compared below are in that language.
        view->setLang(QLatin1String(language));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("PelorinI18n.lang === '%1'").arg(QLatin1String(language))));

        // The example the field shows is a value the program takes.
        const QString example =
            webtest::evaluate(*view, QStringLiteral("document.querySelector('#setting-proxy')."
                                                    "placeholder.trim().split(' ').pop()"))
                .toString();
        ASSERT_FALSE(example.isEmpty());
        saveProxy(*view, example);
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#setting-proxy-status.ok')")))
            << text(*view, QStringLiteral("#setting-proxy-status")).toStdString();
        // The status line must show the page's own "saved" text, and both the file and the
        // configuration must now hold the example.
        EXPECT_EQ(text(*view, QStringLiteral("#setting-proxy-status")), pageText(*view, "saved"));
        EXPECT_EQ(filed(), example);
        EXPECT_EQ(config.proxyServer, example);

        // Empty keeps the stored proxy, and the page says so.
        saveProxy(*view, QString());
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#setting-proxy-status.neutral')")))
            << text(*view, QStringLiteral("#setting-proxy-status")).toStdString();
        EXPECT_EQ(text(*view, QStringLiteral("#setting-proxy-status")),
                  pageText(*view, "proxy_kept"));
        // The two texts must differ, or the check above could not tell a kept proxy from a saved
        // one.
        EXPECT_NE(pageText(*view, "proxy_kept"), pageText(*view, "saved"));
        EXPECT_EQ(filed(), example);
        EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("document.querySelector('#setting-"
                                                          "proxy').value"))
                      .toString(),
                  example);

        // A refused value: the page's own words, next to the field.
        saveProxy(*view, QStringLiteral("http://127.0.0.1:8080"));
        ASSERT_TRUE(webtest::waitForScript(*view, failureShown("#setting-proxy-status")))
            << text(*view, QStringLiteral("#setting-proxy-status")).toStdString();
        EXPECT_EQ(text(*view, QStringLiteral("#setting-proxy-status")),
                  pageText(*view, "proxy_refused"));
        // The refusal sits in the same .row as the field. It starts below the field, and less than
        // one field height below it.
        EXPECT_TRUE(
            webtest::evaluate(
                *view,
                QStringLiteral("(function(){var f=document.querySelector('#setting-proxy'),"
                               "l=document.querySelector('#setting-proxy-status');"
                               "var gap=l.getBoundingClientRect().top-f.getBoundingClientRect()."
                               "bottom;return f.closest('.row')===l.closest('.row')&&gap>=0&&"
                               "gap<f.getBoundingClientRect().height;})()"))
                .toBool());
        // A refused value leaves the stored example in place.
        EXPECT_EQ(filed(), example);
        EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
    }
    config.setProxyServer(saved);
}

TEST_F(SharedPagesView, TheFeedbackFormSendsItsFieldsAndSaysWhetherTheMailWent) {
    struct Sent {
        QString subject;
        QString content;
        int attachments = 0;
    };
    // Every call to the mail sender is recorded here. The test expects exactly one call per route
    // and clears the list after each.
    QList<Sent> sent;
    // Captured by reference, so each row sets the result the replaced sender reports.
    int outcome = 0;
    // The replaced sender records the call and then calls done at once with the row's result code,
    // so no mail leaves the machine.
    Handle_App::setMailSender([&](const QString& subject, const QString& content,
                                  const QStringList& attachments,
                                  const std::function<void(int, const QString&)>& done) {
        sent.append({subject, content, int(attachments.size())});
        done(outcome,
             outcome == 0 ? QStringLiteral("邮件发送成功!") : QStringLiteral("邮件发送失败!"));
    });
    // The feedback route is answered with a success and the service route with a failure, so each
    // status class is seen once.
    const struct {
        const char* route;
        int outcome;
        const char* statusClass;
    } cases[] = {{"feedback", 0, "ok"}, {"service", 1, "fail"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.route);
        outcome = row.outcome;
        const QString id = QLatin1String(row.route);
        auto view = makeView();
        ASSERT_TRUE(webtest::load(*view, address(false, id)));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#%1-send')").arg(id)));
        // Chinese, so the status texts can be compared with the literals below.
        view->setLang(QStringLiteral("zh"));
        // An empty message is refused on the page.
        webtest::evaluate(*view,
                          QStringLiteral("document.querySelector('#%1-send').click()").arg(id));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#%1-status.fail')").arg(id)));
        EXPECT_TRUE(sent.isEmpty());
        // The contact and the content contain &, +, =, / and %, which must get through the query
        // unharmed. The log box is unchecked, so no attachment is expected.
        webtest::evaluate(*view,
                          QStringLiteral("document.querySelector('#%1-contact').value = 'Ann & Bo';"
                                         "document.querySelector('#%1-content').value = 'It + "
                                         "works! a=b & c/d: 50% #1 @x;y,z $ 中文';"
                                         "document.querySelector('#%1-with-log').checked = false;"
                                         "document.querySelector('#%1-send').click();")
                              .arg(id));
        // The wait covers both the status class and the send button being enabled again, so the
        // send has fully ended before its result is checked.
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#%1-status.%2') && "
                                  "!document.querySelector('#%1-send').disabled")
                       .arg(id, QLatin1String(row.statusClass))));
        // One send per click: a second call here would mean the page sent twice.
        ASSERT_EQ(sent.size(), 1);
        // The contact's text must end up in the mail subject.
        EXPECT_TRUE(sent[0].subject.contains(QLatin1String("Ann")))
            << sent[0].subject.toStdString();
        // Every character arrives as typed but "%", whose escape the bridge's query parser keeps.
        EXPECT_EQ(sent[0].content, QStringLiteral("It + works! a=b & c/d: 50%25 #1 @x;y,z $ 中文"))
            << sent[0].content.toStdString();
        EXPECT_EQ(sent[0].attachments, 0);
        const QString status = text(*view, QStringLiteral("#%1-status").arg(id));
        // On success the page shows its own thanks. On failure it shows its own words and keeps
        // the program's message in the tooltip.
        if (row.outcome == 0) {
            EXPECT_EQ(status, QStringLiteral("发送成功，感谢您的反馈！"));
        } else {
            // The page's own words; the program's message is the line's tooltip.
            EXPECT_EQ(status, QStringLiteral("发送失败：邮件未能发出，请检查网络连接后重试。"));
            EXPECT_EQ(
                webtest::evaluate(
                    *view, QStringLiteral("document.querySelector('#%1-status').title").arg(id))
                    .toString(),
                QStringLiteral("邮件发送失败!"));
        }
        // Cleared, so the next row's count of one stands for its own send.
        sent.clear();
    }
    // An empty sender is installed again once the test is done.
    Handle_App::setMailSender(Handle_App::MailSender());
}

TEST_F(SharedPagesView, AFailedLoadEndsOnTheErrorPageWithCodeAndMessageAndItsRetryReloads) {
    AppConfig& config = Configurations::get()->appConfig;
    // The UI language is kept, set to English for the error page, and put back before the retry.
    const QString savedLanguage = config.language;
    config.setLanguage(QStringLiteral("en"));
    auto view = makeView();
    // The main window the error page's retry asks to refresh the tab: it reloads the view.
    testsupport::MainWindowCalls window{"refreshPage()"};
    // Held by a QPointer, so a late call after the view has gone does nothing.
    const QPointer<CefViewWidget> refreshed = view.get();
    window.onCall("refreshPage", [refreshed](const testsupport::MainWindowCall&) {
        if (refreshed)
            refreshed->browserReload();
    });
    // A port found free, so the load into it fails and the view goes to the error page.
    const quint16 port = testsupport::freeLoopbackPort();
    view->navigateToUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(port));

    // The failed load is redirected to the shared error route. The wait is up to 60 s.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view->url().contains(QLatin1String("common/index.html#/error")); }, 60000));
    // A missing element counts as "—", so the wait holds until the code has been filled in.
    ASSERT_TRUE(webtest::waitForScript(
        *view,
        QStringLiteral(
            "(document.querySelector('#error-code') || {textContent: '—'}).textContent !== '—'")));
    // The page shows the view's own load failure code and text.
    EXPECT_EQ(text(*view, QStringLiteral("#error-code")),
              QString::number(QCefView::LoadFailedCode));
    EXPECT_EQ(text(*view, QStringLiteral("#error-message")),
              QLatin1String(QCefView::LoadFailedText));
    // In the UI language, as the page the view was sent to had no say in it: the address
    // names it, the page need not reach the program first.
    EXPECT_TRUE(view->url().endsWith(QLatin1String("#/error?lang=en")))
        << view->url().toStdString();
    EXPECT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.querySelector('#page-error h1').textContent === "
                              "'The page could not be loaded' && "
                              "document.querySelector('#retry').textContent === 'Reload'")))
        << text(*view, QStringLiteral("#page-error h1")).toStdString();
    // The language is put back before the retry, so a later failure leaves the test's state as it
    // found it.
    config.setLanguage(savedLanguage);

    // The counter is connected only now, so it counts the retry's loads and not the first one.
    int loads = 0;
    QObject::connect(view.get(), &QCefView::loadEnd, [&] { ++loads; });
    webtest::evaluate(*view, QStringLiteral("document.querySelector('#retry').click()"));
    // The retry must call refreshPage exactly once, and at least one load must have ended.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window.count("refreshPage") == 1 && loads >= 1; }, 20000));
    // After the reload, the error page is still what the view shows.
    ASSERT_TRUE(
        webtest::waitForScript(*view, QStringLiteral("document.querySelector('#page-error')")));
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

TEST_F(SharedPagesView, EveryPageFunctionTheProgramCallsIsThereAndSetLangSwitchesTheTexts) {
    auto view = makeView();
    ASSERT_TRUE(webtest::load(*view, address(false, QStringLiteral("noDevice"))));
    ASSERT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.querySelector('#page-noDevice h1')")));
    // Each of these 19 names must be a function on window, because the program calls them by name.
    for (const char* name :
         {"setLang", "setBattery", "setCurrentDpi", "setRptRate", "setLightingEffect",
          "updateBattery", "showFirmwareUpgrade", "updateCursor", "updateSoundRecording",
          "setSerialNum", "hiddenMenu", "onDeviceEvent", "onVoiceCallback", "handleLoadError",
          "updateAsrLang", "sendStatEvent", "aiConfigure", "sendDeviceInfo", "externalFunc"}) {
        EXPECT_EQ(
            webtest::evaluate(*view, QStringLiteral("typeof window.%1").arg(QLatin1String(name)))
                .toString(),
            QStringLiteral("function"))
            << name;
    }
    // The scripts as the program sends them, through the view's own operations.
    view->setBattery(-1);
    view->setCurrentDpi(2);
    view->setRptRate(1);
    view->setLightingEffect(1, 3);
    view->updateBattery(80);
    view->showFirmwareUpgrade(1);
    view->updateCursor(4);
    view->updateSoundRecording();
    view->setSerialNum(QStringLiteral("SN'42"));
    view->hiddenMenu();
    view->onDeviceEvent(QStringLiteral("{\"source\":\"audio_input\",\"type\":\"1\"}"));
    view->onVoiceCallback(QStringLiteral("{\"event\":\"start\"}"));
    // These scripts are run in the exact form in which they are sent to the page, including the
    // destructuring and the line breaks.
    for (const char* script :
         {"const { updateAsrLang } = window;\nupdateAsrLang();",
          "const { sendStatEvent } = window;\nsendStatEvent('login', {\"a\":1});",
          "aiConfigure(1,'a','b', 'c');",
          "const { sendDeviceInfo } = window;\nsendDeviceInfo('a', 'b');",
          "externalFunc('send','hello',false)", "SEBR.setMessage({message: 'hi' , isSend: true});"})
        view->runJs(QString::fromUtf8(script));
    // The message from the last script is waited for. Only then are the state values from the
    // earlier calls read.
    ASSERT_TRUE(
        webtest::waitForScript(*view, QStringLiteral("PelorinState.messages.length === 1")));
    EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("PelorinState.serial")).toString(),
              QStringLiteral("SN'42"));
    EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("PelorinState.battery")).toInt(), 80);
    EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("PelorinState.hiddenMenus.length")).toInt(),
              2);

    // Each switch takes effect at once, whichever language the page started in.
    const struct {
        const char* code;
        const char* title;
        const char* button;
        const char* htmlLang;
    } languages[] = {{"zh", "未检测到设备", "搜索设备", "zh-CN"},
                     {"en", "No device connected", "Search for devices", "en"},
                     {"zh", "未检测到设备", "搜索设备", "zh-CN"}};
    for (const auto& row : languages) {
        SCOPED_TRACE(row.code);
        view->setLang(QLatin1String(row.code));
        ASSERT_TRUE(webtest::waitForScript(
            *view,
            QStringLiteral("document.querySelector('#page-noDevice h1').textContent === '%1'")
                .arg(QString::fromUtf8(row.title))));
        EXPECT_EQ(text(*view, QStringLiteral("#search-device")), QString::fromUtf8(row.button));
        // The document's lang attribute follows too: "zh-CN" for Chinese and "en" for English.
        EXPECT_EQ(
            webtest::evaluate(*view, QStringLiteral("document.documentElement.lang")).toString(),
            QLatin1String(row.htmlLang));
    }
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

TEST_F(SharedPagesView, TheErrorPageStartsInTheUiLanguageInTheFileAndTheWebServerForm) {
    AppConfig& config = Configurations::get()->appConfig;
    const QString saved = config.language;
    // The views' browser language is Chinese whatever the UI language is.
    const struct {
        const char* code;
        const char* title;
        const char* retry;
        const char* codeLabel;
        const char* messageLabel;
        const char* htmlLang;
    } languages[] = {
        {"en", "The page could not be loaded", "Reload", "Error code:", "Error message:", "en"},
        {"zh", "页面加载失败", "重新加载", "错误代码：", "错误信息：", "zh-CN"}};
    // Both forms are tried in both languages, four loads in all, each with a new view.
    for (const bool webServer : {false, true}) {
        for (const auto& row : languages) {
            SCOPED_TRACE(std::string(webServer ? "web server " : "file ") + row.code);
            // The UI language is set before the view is made and the page loads, so the page must
            // start in it. The browser's own language stays Chinese in every row.
            config.setLanguage(QLatin1String(row.code));
            auto view = makeView();
            ASSERT_TRUE(webtest::load(*view, address(webServer, QStringLiteral("error"))));
            // The title must match and the document must be visible. The title is quoted with
            // literal, so the Chinese title goes into the script intact.
            EXPECT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('#page-error h1') && "
                                      "document.querySelector('#page-error h1').textContent === "
                                      "%1 && getComputedStyle(document.documentElement)."
                                      "visibility !== 'hidden'")
                           .arg(literal(QString::fromUtf8(row.title)))))
                << text(*view, QStringLiteral("#page-error h1")).toStdString();
            EXPECT_EQ(text(*view, QStringLiteral("#retry")), QString::fromUtf8(row.retry));
            // The labels are found by their data-i18n keys, so the check holds whatever elements
            // carry them.
            EXPECT_EQ(text(*view, QStringLiteral("[data-i18n=error_code]")),
                      QString::fromUtf8(row.codeLabel));
            EXPECT_EQ(text(*view, QStringLiteral("[data-i18n=error_message]")),
                      QString::fromUtf8(row.messageLabel));
            EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("document.documentElement.lang"))
                          .toString(),
                      QLatin1String(row.htmlLang));
        }
    }
    // The UI language is restored before the console check.
    config.setLanguage(saved);
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

TEST_F(SharedPagesView, FileSearchShowsItsHitsOrSaysItIsNotAvailable) {
    // The expected kind of plug-in, with two file hits. The second is a copy of the first with a
    // name and full path that contain a space and Chinese characters.
    Ambrel files;
    SearchResult report;
    report.fileName = QStringLiteral("report.txt");
    report.path = QStringLiteral("/home/ann");
    report.fullPath = QStringLiteral("/home/ann/report.txt");
    report.isFile = true;
    SearchResult notes = report;
    notes.fileName = QStringLiteral("notes 报告.md");
    notes.fullPath = QStringLiteral("/home/ann/notes 报告.md");
    files.hits = {report, notes};
    OtherSearch foreign;
    BrokenSearch broken;
    // Every helper the factories make is kept here and deleted at the end, after the factory has
    // been reset.
    QList<EverythingHelper*> helpers;
    // Each call gives a factory that makes a new helper around the given plug-in. Its list of
    // installed programs has two entries; only the first matches "writer".
    const auto withPlugin = [&](EverythingInterface* plugin) {
        return [&helpers, plugin] {
            auto* helper = new EverythingHelper(plugin);
            helper->setSoftwareSource([] {
                return QVector<SoftwareInfo>{
                    {QStringLiteral("Pelorin Writer"), QString(), QString()},
                    {QStringLiteral("Other"), QString(), QString()}};
            });
            helpers << helper;
            return helper;
        };
    };
    // A factory that fails to make a helper, as when the plug-in cannot be loaded. The page must
    // say that the search is not available.
    const Handle_Everything::HelperFactory noPlugin = []() -> EverythingHelper* {
        throw std::runtime_error("no plug-in file");
    };
    // What a failed search shows: not available, or that the search failed and why.
    enum class Shown { Hits, NotAvailable, FailedWithMessage };
    // A program name pattern longer than the search takes: a parameter refusal.
    const QString tooLong = QStringLiteral("writer|report|") + QString(300, QLatin1Char('x'));
    // Seven rows, each run in both forms. Type "2" is files and type "1" is installed programs.
    // The expected names and paths are in the order the page lists them.
    const struct {
        const char* what;
        Handle_Everything::HelperFactory factory;
        const char* type;
        QStringList names;
        QStringList paths;
        Shown shown;
        QString keyword;
        /// The program's message the line keeps as its tooltip or shows after the page's text.
        QString message;
    } cases[] = {
        {"files",
         withPlugin(&files),
         "2",
         {"report.txt", "notes 报告.md"},
         {"/home/ann/report.txt", "/home/ann/notes 报告.md"},
         Shown::Hits,
         QString(),
         QString()},
        {"installed programs",
         withPlugin(&files),
         "1",
         {"Pelorin Writer"},
         {},
         Shown::Hits,
         QString(),
         QString()},
        {"files, no plug-in",
         noPlugin,
         "2",
         {},
         {},
         Shown::NotAvailable,
         QString(),
         Handle_Everything::notAvailableMessage()},
        {"files, a plug-in of another kind",
         withPlugin(&foreign),
         "2",
         {},
         {},
         Shown::Hits,
         QString(),
         QString()},
        {"installed programs, a plug-in of another kind",
         withPlugin(&foreign),
         "1",
         {"Pelorin Writer"},
         {},
         Shown::Hits,
         QString(),
         QString()},
        // The bridge's answer to a search that broke off: code -1.
        {"files, the plug-in fails while it searches",
         withPlugin(&broken),
         "2",
         {},
         {},
         Shown::NotAvailable,
         QString(),
         QStringLiteral("未知")},
        {"installed programs, a refused pattern",
         withPlugin(&files),
         "1",
         {},
         {},
         Shown::FailedWithMessage,
         tooLong,
         QStringLiteral("keyword字段 或者 type字段 参数错误")},
    };
    for (const bool webServer : {false, true}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(webServer ? "web server: " : "file: ") + row.what);
            // The factory is set before the page loads, so the search sends its query through that
            // row's helper.
            Handle_Everything::setHelperFactory(row.factory);
            auto view = makeView();
            ASSERT_TRUE(webtest::load(*view, address(webServer, QStringLiteral("superSearch"))));
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('#search-run')")));
            // The keyword is quoted with literal. Rows without their own keyword search
            // "writer|report".
            webtest::evaluate(
                *view, QStringLiteral("document.querySelector('#search-keyword')."
                                      "value = %1;"
                                      "document.querySelector('#search-type')."
                                      "value = '%2';"
                                      "document.querySelector('#search-run').click();")
                           .arg(literal(row.keyword.isEmpty() ? QStringLiteral("writer|report")
                                                              : row.keyword),
                                QLatin1String(row.type)));
            // A failing row must show a visible failure line and no result items, and then goes on
            // to the next row.
            if (row.shown != Shown::Hits) {
                ASSERT_TRUE(webtest::waitForScript(*view, failureShown("#search-answer")));
                const QString title =
                    webtest::evaluate(
                        *view, QStringLiteral("document.querySelector('#search-answer').title"))
                        .toString();
                // For "not available", the line shows the page's own words and keeps the program's
                // message as its title.
                if (row.shown == Shown::NotAvailable) {
                    EXPECT_EQ(text(*view, QStringLiteral("#search-answer")),
                              pageText(*view, "search_not_available"));
                    EXPECT_EQ(title, row.message);
                } else {
                    // For a refused pattern, the page's failure text, a space and the program's
                    // message. This must not be the page's "not available".
                    EXPECT_EQ(text(*view, QStringLiteral("#search-answer")),
                              pageText(*view, "file_search_failed") + QLatin1Char(' ') +
                                  row.message);
                    EXPECT_NE(text(*view, QStringLiteral("#search-answer")),
                              pageText(*view, "search_not_available"));
                }
                EXPECT_EQ(webtest::evaluate(*view, QStringLiteral("document.querySelectorAll('#"
                                                                  "search-results li').length"))
                              .toInt(),
                          0);
                continue;
            }
            // Hits are shown with an ok line that starts with the page's "search done" text.
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('#search-answer.ok') && "
                                      "document.querySelector('#search-answer').textContent."
                                      "indexOf(PelorinI18n.t('search_done')) === 0")));
            // Names are read from the .what elements and paths from the .when elements, in the
            // order listed. Rows with no paths expect no .when elements at all.
            const QStringList names =
                webtest::evaluate(*view, QStringLiteral("Array.prototype.map.call("
                                                        "document.querySelectorAll('#search-"
                                                        "results li .what'),"
                                                        "function(n){return n.textContent;})"))
                    .toStringList();
            EXPECT_EQ(names, row.names);
            const QStringList paths =
                webtest::evaluate(*view, QStringLiteral("Array.prototype.map.call("
                                                        "document.querySelectorAll('#search-"
                                                        "results li .when'),"
                                                        "function(n){return n.textContent;})"))
                    .toStringList();
            EXPECT_EQ(paths, row.paths);
            // The line ends with the number of hits: two files give " 2".
            EXPECT_TRUE(text(*view, QStringLiteral("#search-answer"))
                            .endsWith(QStringLiteral(" %1").arg(row.names.size())));
        }
    }
    // The factory is reset first, so no search after this point can reach a helper that is about
    // to be deleted.
    Handle_Everything::setHelperFactory({});
    qDeleteAll(helpers);
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

TEST_F(SharedPagesView, EveryRouteSaysSoWhenItsQueryFailsOrItsAnswerIsUnusable) {
    // The answers as the bridge would hand them to the page.
    const struct {
        const char* what;
        const char* reply;
        bool dataMissing;
    } answers[] = {
        {"null", "null", false},
        {"a number", "42", false},
        {"not JSON", "<html>502 Bad Gateway</html>", false},
        {"code not 0", R"({"request":"x","code":1,"message":"refused"})", false},
        {"no code", R"({"request":"x","message":"ok","data":{}})", false},
        {"data missing", R"({"request":"x","code":0,"message":"ok"})", true},
        {"data of the wrong kind", R"({"request":"x","code":0,"message":"ok","data":"[1"})", true},
    };
    // Each route's failing query: asked at once, or by the page's button; and what its line
    // says of code 1 (as a script): the page's own words for a failure the query is known to
    // answer, else the page's text and the program's message.
    const struct {
        const char* route;
        const char* line;
        const char* action;
        bool needsData;
        const char* refused;
    } routes[] = {
        {"settings", "#settings-status", nullptr, true,
         "PelorinI18n.t('load_failed') + ' refused'"},
        {"checkStatusList", "#status-status", nullptr, true,
         "PelorinI18n.t('load_failed') + ' refused'"},
        {"deviceSettings", "#device-settings-status", nullptr, true,
         "PelorinI18n.t('no_device_settings')"},
        {"navTab", "#tab-status", nullptr, true, "PelorinI18n.t('no_device_tabs')"},
        {"superSearch", "#search-answer",
         "document.querySelector('#search-keyword').value = 'a';"
         "document.querySelector('#search-run').click();",
         true, "PelorinI18n.t('file_search_failed') + ' refused'"},
        {"noDevice", "#search-status", "document.querySelector('#search-device').click();", false,
         "PelorinI18n.t('search_failed') + ' refused'"},
        {"error", "#retry-status", "document.querySelector('#retry').click();", false,
         "PelorinI18n.t('retry_failed') + ' refused'"},
        {"feedback", "#feedback-status",
         "document.querySelector('#feedback-content').value = 'x';"
         "document.querySelector('#feedback-send').click();",
         false, "PelorinI18n.t('mail_not_sent')"},
        {"privacy", "#privacy-status", "document.querySelector('#privacy-agree').click();", false,
         "PelorinI18n.t('save_failed') + ' refused'"},
    };
    // Each route is loaded once and then given every answer in turn, on the same page.
    for (const auto& route : routes) {
        auto view = makeView();
        ASSERT_TRUE(webtest::load(*view, address(false, QLatin1String(route.route))));
        ASSERT_TRUE(
            webtest::waitForScript(*view, QStringLiteral("document.querySelector('#page-%1 h1')")
                                              .arg(QLatin1String(route.route))));
        for (const auto& answer : answers) {
            // A route that needs no data could take code 0 without data as success, so the data
            // rows are skipped for it.
            if (answer.dataMissing && !route.needsData)
                continue;
            SCOPED_TRACE(std::string(route.route) + ": " + answer.what);
            testsupport::LogCapture::instance().clear();
            // Every query of the page gets the answer, the way the bridge hands answers over.
            webtest::evaluate(
                *view,
                QStringLiteral("window.__reply = %1;"
                               "window.CefViewQuery = function (q) {"
                               "  setTimeout(function () {"
                               "    try { q.onSuccess(window.__reply); }"
                               "    catch (e) { console.error('CefViewQuery callback: ' + e); }"
                               "  }, 0);"
                               "  return 1;"
                               "};"
                               "PelorinApp.render();")
                    .arg(literal(QString::fromUtf8(answer.reply))));
            // Routes that only ask on a button press get that press now.
            if (route.action)
                webtest::evaluate(*view, QLatin1String(route.action));
            const bool shown = webtest::waitForScript(*view, failureShown(route.line), 15000);
            EXPECT_TRUE(shown) << text(*view, QLatin1String(route.line)).toStdString();
            // Only for code 1 is the exact text checked. The page's words for this route are
            // evaluated in the page, such as the load failure text followed by " refused".
            if (shown && QByteArray(answer.what) == "code not 0") {
                EXPECT_EQ(text(*view, QLatin1String(route.line)),
                          webtest::evaluate(*view, QLatin1String(route.refused)).toString());
            }
            EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
            // A route that showed no failure is left after its first miss, instead of each
            // remaining answer waiting out its 15 s.
            if (!shown)
                break;
        }
    }

    // The failures a query is known to answer, from the program itself where the page can
    // bring them about, in each UI language: the page's own words, and a closed dialog is no
    // failure at all.
    CancellingDialogs dialogs;
    // Every dialog now closes without a choice, and every mail fails, for the rows that reach the
    // program itself.
    IDialogProvider::install(&dialogs);
    Handle_App::setMailSender([](const QString&, const QString&, const QStringList&,
                                 const std::function<void(int, const QString&)>& done) {
        done(1, QStringLiteral("邮件发送失败!"));
    });
    // Eleven failures the page must know. Each row gives the action, the key of the words the line
    // must show, an optional stubbed query and answer, whether a mouse is present, and the text
    // expected where it is not the key's own.
    const struct {
        const char* what;
        const char* route;
        const char* action;
        const char* line;
        /// The page's own text shown; "not_changed" is the neutral word of a cancel.
        const char* key;
        /// A query answered as the bridge would hand the answer over (else the program's).
        const char* query;
        const char* reply;
        /// A mouse is the current device while the page loads.
        bool device;
        /// The key of the program's UI text that is the reply's message (its "%1"), in the UI
        /// language the program answers in.
        const char* answerKey;
        /// The text shown, as a script, where it is not the page's own text of the key.
        const char* shownScript;
    } known[] = {
        {"the recordings folder dialog closed without a choice", "settings",
         "document.querySelector('#setting-record-change').click();", "#settings-status",
         "not_changed", nullptr, nullptr, false, nullptr, nullptr},
        {"the shortcut dialog closed without a choice", "settings",
         "document.querySelector('#setting-shortcut-set').click();", "#settings-status",
         "not_changed", nullptr, nullptr, false, nullptr, nullptr},
        {"a language the program does not list", "settings",
         "(function(){var s=document.querySelector('#setting-language');"
         "s.appendChild(new Option('x','kor'));s.value='kor';"
         "s.dispatchEvent(new Event('change'));})()",
         "#settings-status", "language_refused", nullptr, nullptr, false, nullptr, nullptr},
        {"auto start that did not take effect", "settings",
         "document.querySelector('#setting-autostart').click();", "#settings-status",
         "auto_start_failed", "app/setAppSetting",
         R"({"request":"app/setAppSetting?autoStart=true","code":0,"message":"执行成功"})", false,
         nullptr, nullptr},
        {"a mail that did not go", "feedback",
         "document.querySelector('#feedback-content').value = 'x';"
         "document.querySelector('#feedback-send').click();",
         "#feedback-status", "mail_not_sent", nullptr, nullptr, false, nullptr, nullptr},
        {"a device setting changed after the device went away", "deviceSettings",
         "document.querySelector('#device-settings-rows input[type=checkbox]').click();",
         "#device-settings-status", "no_device_settings", "device/setDeviceSetting",
         R"({"request":"device/setDeviceSetting","code":1,"message":"当前无设备!"})", true, nullptr,
         nullptr},
        // Only each dialog's own cancel answer is no failure.
        {"the recordings folder refused otherwise", "settings",
         "document.querySelector('#setting-record-change').click();", "#settings-status",
         "save_failed", "operation/setRecordPath",
         R"({"request":"operation/setRecordPath","code":1,"message":"refused"})", false, nullptr,
         "PelorinI18n.t('save_failed') + ' refused'"},
        {"the shortcut refused otherwise", "settings",
         "document.querySelector('#setting-shortcut-set').click();", "#settings-status",
         "save_failed", "operation/shortcutKey",
         R"({"request":"operation/shortcutKey","code":1,"message":"refused"})", false, nullptr,
         "PelorinI18n.t('save_failed') + ' refused'"},
        {"the recordings folder answered with the shortcut's cancel text", "settings",
         "document.querySelector('#setting-record-change').click();", "#settings-status",
         "save_failed", "operation/setRecordPath",
         R"({"request":"operation/setRecordPath","code":1,"message":"%1"})", false,
         "i18n_cancelSetting",
         "PelorinI18n.t('save_failed') + ' ' + PelorinI18n.t('answer_cancel_setting')"},
        // The busy answer: another of the program's dialogs is still open. (The page cannot
        // bring it about itself: the browser hands the page's next query over only once the
        // open dialog's query has returned.)
        {"the recordings folder asked while another dialog is open", "settings",
         "document.querySelector('#setting-record-change').click();", "#settings-status",
         "dialog_open", "operation/setRecordPath",
         R"({"request":"operation/setRecordPath","code":1,"message":"%1"})", false,
         "i18n_dialog_open", nullptr},
        {"the shortcut asked while another dialog is open", "settings",
         "document.querySelector('#setting-shortcut-set').click();", "#settings-status",
         "dialog_open", "operation/shortcutKey",
         R"({"request":"operation/shortcutKey","code":1,"message":"%1"})", false,
         "i18n_dialog_open", nullptr},
    };
    // The program's UI strings are loaded in each language in turn, so the messages it answers
    // with match the page's language.
    for (const char* language : {"zh", "en"}) {
        // The program answers in the UI language, as the page shows it.
        LangHelper::loadLangJson(shippedPages() + QStringLiteral("/language/"),
                                 QLatin1String(language));
        for (const auto& row : known) {
            SCOPED_TRACE(std::string(language) + ": " + row.what);
            testsupport::LogCapture::instance().clear();
            // The mouse is made before the view, so the page finds it present while it loads. It
            // goes when the row's iteration ends.
            std::unique_ptr<CurrentMouse> mouse;
            if (row.device)
                mouse = std::make_unique<CurrentMouse>(4321, QStringList());
            auto view = makeView();
            ASSERT_TRUE(webtest::load(*view, address(false, QLatin1String(row.route))));
            // Settings and device settings are also waited on until they are marked as loaded.
            // Other routes only need their heading.
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('#page-%1 h1') && "
                                      "(document.querySelector('#page-%1[data-loaded]') || "
                                      "!/^(settings|deviceSettings)$/.test('%1'))")
                           .arg(QLatin1String(row.route))));
            view->setLang(QLatin1String(language));
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("PelorinI18n.lang === '%1'").arg(QLatin1String(language))));
            // Only the row's request path is stubbed, with the part after "?" ignored. Every other
            // query goes on to the bridge through the saved function.
            if (row.query) {
                QString reply = QString::fromUtf8(row.reply);
                // The answer's "%1" is filled in with the program's text in the current UI
                // language. A missing text stops the row, since an empty message would prove
                // nothing.
                if (row.answerKey) {
                    const QString message =
                        LangHelper::getUIString(QLatin1String(row.answerKey), QString());
                    ASSERT_FALSE(message.isEmpty()) << row.answerKey;
                    reply = reply.arg(message);
                }
                // The reply goes in unquoted, because the JSON is a valid JavaScript object
                // literal. onSuccess therefore receives an object, not a string.
                webtest::evaluate(
                    *view, QStringLiteral("window.__real = window.CefViewQuery;"
                                          "window.CefViewQuery = function (q) {"
                                          "  if (q.request.split('?')[0] !== %1)"
                                          "    return window.__real(q);"
                                          "  setTimeout(function () { q.onSuccess(%2); }, 0);"
                                          "  return 1;"
                                          "};")
                               .arg(literal(QLatin1String(row.query)), reply));
            }
            webtest::evaluate(*view, QLatin1String(row.action));
            const QString line = QLatin1String(row.line);
            // Only a cancel, the "not_changed" key, ends in a neutral line. Every other row must
            // show a visible failure.
            const bool cancel = QByteArray(row.key) == "not_changed";
            ASSERT_TRUE(webtest::waitForScript(
                *view, cancel ? QStringLiteral("document.querySelector('%1.neutral')").arg(line)
                              : failureShown(line)))
                << text(*view, line).toStdString();
            const QString shown = text(*view, line);
            // The line must equal the row's expected script, or the page's own text of the key.
            EXPECT_EQ(shown,
                      row.shownScript
                          ? webtest::evaluate(*view, QLatin1String(row.shownScript)).toString()
                          : pageText(*view, row.key));
            // The busy answer must not look like a cancel.
            if (QByteArray(row.key) == "dialog_open") {
                EXPECT_NE(shown, pageText(*view, "not_changed"));
            }
            // A cancel must not use a failure word. The page's "save failed" and "load failed"
            // texts are compared without a trailing ":" or "：", and neither "fail" nor "失败" may
            // appear.
            if (cancel) {
                for (const char* failedKey : {"save_failed", "load_failed"})
                    EXPECT_FALSE(
                        shown.contains(pageText(*view, failedKey)
                                           .remove(QRegularExpression(QStringLiteral("[:：]$")))))
                        << failedKey;
                EXPECT_FALSE(shown.contains(QLatin1String("fail"), Qt::CaseInsensitive) ||
                             shown.contains(QStringLiteral("失败")));
            }
            EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
        }
    }
    // The mail sender and the dialogs are removed, and the UI strings are loaded in Chinese again.
    Handle_App::setMailSender({});
    IDialogProvider::install(nullptr);
    LangHelper::loadLangJson(shippedPages() + QStringLiteral("/language/"), QStringLiteral("zh"));
}

// The settings window is 800 x 550: with a device the page's rows reach below the fold of its
// page view, and with them the line under them that tells how the recordings folder's change
// and "Clear cache" ended.
TEST_F(SharedPagesView, TheSettingsOutcomesAreBroughtIntoViewInTheSettingsWindowsSize) {
    // With a mouse present, the settings page shows the device rows that push the status line
    // down.
    CurrentMouse mouse(4321, QStringList());
    CancellingDialogs dialogs;
    IDialogProvider::install(&dialogs);
    // Every question is answered "No", so "Clear cache" leaves the cache as it is and ends in an
    // ok line.
    QUIHelper::setQuestionAnswerer([](const QString&) { return int(QMessageBox::No); });
    // The line's box and the window height, added to the failure messages when a check fails.
    const QString rect = QStringLiteral(
        "(function(){var r=document.querySelector('#settings-status').getBoundingClientRect();"
        "return JSON.stringify(r) + ' in ' + window.innerHeight;})()");
    const QString inView = QStringLiteral(
        "(function(){var r=document.querySelector('#settings-status').getBoundingClientRect();"
        "return r.height>0&&r.top>=0&&r.bottom<=window.innerHeight;})()");
    // A cancelled folder dialog ends neutral and a declined cache clearing ends ok. Both must be
    // scrolled into view.
    const struct {
        const char* what;
        const char* button;
        const char* outcome;
    } outcomes[] = {
        {"the recordings folder dialog closed", "#setting-record-change", ".neutral"},
        {"the cache left as it is", "#setting-clean-cache", ".ok"},
    };
    for (const auto& row : outcomes) {
        SCOPED_TRACE(row.what);
        // The settings window is made as the program makes it, at its 800 x 550 size. Its own view
        // is then guarded like makeView's.
        WebWindow window(QString(), QString(), RunEnv::currentDevice, nullptr);
        window.resize(800, 550);
        window.show();
        CefViewWidget& view = *window.webView();
        view.webView()->page()->setUrlRequestInterceptor(&guard);
        ASSERT_TRUE(webtest::load(view, address(false, QStringLiteral("settings"))));
        ASSERT_TRUE(webtest::waitForScript(
            view, QStringLiteral("document.querySelector('#page-settings[data-loaded]') && "
                                 "document.querySelector('#setting-firmware')")));
        // Seen from the top of the page, as the window opens it: the line is below the fold.
        webtest::evaluate(view, QStringLiteral("window.scrollTo(0, 0)"));
        // The viewport is shorter than 550, because the window's own parts take some of its
        // height.
        ASSERT_TRUE(webtest::waitForScript(
            view, QStringLiteral("window.innerHeight > 0 && window.innerHeight < 550 && "
                                 "document.querySelector('#settings-status')."
                                 "getBoundingClientRect().bottom > window.innerHeight")))
            << webtest::evaluate(view, rect).toString().toStdString();
        click(view, QLatin1String(row.button));
        ASSERT_TRUE(webtest::waitForScript(
            view, QStringLiteral("document.querySelector('#settings-status%1')").arg(row.outcome)))
            << text(view, QStringLiteral("#settings-status")).toStdString();
        // Within 5 s of the outcome, the whole line must lie inside the viewport.
        EXPECT_TRUE(webtest::waitForScript(view, inView, 5000))
            << webtest::evaluate(view, rect).toString().toStdString();
        EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
    }
    QUIHelper::setQuestionAnswerer({});
    IDialogProvider::install(nullptr);
}

TEST_F(SharedPagesView, TheTabSettingsPageReordersShowsAndHidesTheDeviceTabs) {
    // Four tabs. The page lists them from the second on, so the device tab is not one the user
    // arranges.
    CurrentMouse mouse(4321, {"./device/index.html", "./chat/index.html", "./notes/index.html",
                              "./draw/index.html"});
    auto view = makeView();
    ASSERT_TRUE(webtest::load(*view, address(false, QStringLiteral("navTab"))));
    ASSERT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.querySelector('#page-navTab[data-loaded]')")));
    // Each listed tab as its address, with " hidden" appended when its checkbox is unchecked.
    const QString listed = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#tab-list li'),"
        "function(n){return n.getAttribute('data-url') + (n.querySelector('.tab-shown').checked"
        " ? '' : ' hidden');})");
    // The product's tabs from the second one on, in its order, all shown.
    EXPECT_EQ(webtest::evaluate(*view, listed).toStringList(),
              (QStringList{"./chat/index.html", "./notes/index.html", "./draw/index.html"}));
    // The first row's name comes from CurrentMouse: "./chat/index.html" gives "Tab chat".
    EXPECT_EQ(text(*view, QStringLiteral("#tab-list li .tab-name")), QStringLiteral("Tab chat"));

    // Notes to the top, chat hidden, then saved.
    click(*view, QStringLiteral("#tab-list li:nth-child(2) .tab-up"));
    webtest::evaluate(*view, QStringLiteral("(function(){var c=document.querySelector("
                                            "'#tab-list li[data-url=\"./chat/index.html\"] "
                                            ".tab-shown');c.click();})()"));
    ASSERT_EQ(webtest::evaluate(*view, listed).toStringList(),
              (QStringList{"./notes/index.html", "./chat/index.html hidden", "./draw/index.html"}));
    // The rows shown now are marked: after the save the page draws them anew from what it
    // reads back, and the edits further down must go to those rows.
    webtest::evaluate(*view,
                      QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll("
                                     "'#tab-list li'),function(n){n.setAttribute('data-drawn-"
                                     "before-save','');})"));
    click(*view, QStringLiteral("#tab-save"));
    ASSERT_TRUE(
        webtest::waitForScript(*view, QStringLiteral("document.querySelector('#tab-status.ok')")))
        << text(*view, QStringLiteral("#tab-status")).toStdString();

    // The device's setting holds the arrangement for its model.
    const QJsonObject stored = QJsonDocument::fromJson(mouse.setting.mTab_info.toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("tabModel")).toInt(), 4321);
    const QJsonArray tabs = stored.value(QStringLiteral("tabArr")).toArray();
    EXPECT_EQ(urlsOf(tabs),
              (QStringList{"./notes/index.html", "./chat/index.html", "./draw/index.html"}));
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_FALSE(tabs.at(0).toObject().value(QStringLiteral("hidden")).toBool());
    EXPECT_TRUE(tabs.at(1).toObject().value(QStringLiteral("hidden")).toBool());
    EXPECT_EQ(tabs.at(0).toObject().value(QStringLiteral("tabName")).toString(),
              QStringLiteral("Tab notes"));

    // "operation/aiPageList" reads it back, and so does the page.
    const IDistributor::EntryPtr entry =
        IDistributor::instance().find(1, QStringLiteral("operation/aiPageList"));
    ASSERT_TRUE(entry);
    QMap<QString, QVariant> none;
    const RestfulResult answer = entry->handler(nullptr, &none);
    ASSERT_EQ(answer.code, 0);
    const QJsonArray read = QJsonDocument::fromJson(answer.data.toUtf8()).array();
    EXPECT_EQ(urlsOf(read),
              (QStringList{"./notes/index.html", "./chat/index.html", "./draw/index.html"}));
    ASSERT_EQ(read.size(), 3);
    EXPECT_TRUE(read.at(1).toObject().value(QStringLiteral("hidden")).toBool());
    // The page has redrawn three rows from the read-back, and none of them is a marked one.
    ASSERT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.querySelectorAll('#tab-list li').length === 3 && "
                              "!document.querySelector('#tab-list li[data-drawn-before-save]')")));
    EXPECT_EQ(webtest::evaluate(*view, listed).toStringList(),
              (QStringList{"./notes/index.html", "./chat/index.html hidden", "./draw/index.html"}));

    // Shown again and moved to the end.
    webtest::evaluate(*view, QStringLiteral("document.querySelector('#tab-list "
                                            "li:nth-child(2) .tab-shown').click()"));
    click(*view, QStringLiteral("#tab-list li:nth-child(2) .tab-down"));
    click(*view, QStringLiteral("#tab-save"));
    // The save goes through the bridge asynchronously, so the stored setting is polled until draw
    // is in it and chat comes last.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return mouse.setting.mTab_info.contains(QLatin1String("./draw/index.html\"")) &&
                   urlsOf(QJsonDocument::fromJson(mouse.setting.mTab_info.toUtf8())
                              .object()
                              .value(QStringLiteral("tabArr"))
                              .toArray())
                           .last() == QLatin1String("./chat/index.html");
        },
        30000))
        << mouse.setting.mTab_info.toStdString();
    const QJsonArray again = QJsonDocument::fromJson(mouse.setting.mTab_info.toUtf8())
                                 .object()
                                 .value(QStringLiteral("tabArr"))
                                 .toArray();
    // Chat, now at index 2, is stored as shown again.
    EXPECT_FALSE(again.at(2).toObject().value(QStringLiteral("hidden")).toBool());
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

} // namespace
