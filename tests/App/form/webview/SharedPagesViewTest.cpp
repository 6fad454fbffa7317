// The shared page set as the program places it, in real page views: every route in the file
// and the web-server form, the bridge queries behind the settings page, the error page and the
// page functions, with every request the pages make checked to stay on this machine.
#include "WebViewFixture.h"

#include "form/WebMainWindow.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/LocalPageScheme.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "startup/SharedPages.h"
#include "support/LogCapture.h"
#include "util/WebServerHelper.h"

#include <QSettings>
#include <QTcpServer>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest-spi.h>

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
        if (!local) {
            outside << url.toString();
            info.block(true);
        }
    }
    QStringList outside;
};

/// The fixture's check after each case: nothing was asked of a host beyond loopback.
void expectStayedOnThisMachine(const LoopbackGuard& guard) {
    EXPECT_TRUE(guard.outside.isEmpty()) << guard.outside.join(' ').toStdString();
}

/// Stands in for the main window the error page's retry asks to refresh the tab.
class RefreshingWindow : public QObject {
    Q_OBJECT
public:
    QPointer<CefViewWidget> view;
    int refreshes = 0;
public slots:
    void refreshPage() {
        ++refreshes;
        if (view)
            view->browserReload();
    }
};

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString shippedPages() {
    return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/pages");
}

class SharedPagesView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        webtest::setUpBrowser();
        const QString root = AppHelper::instance()->GetAppDataPath();
        const SharedPages::Result placed = SharedPages::place(shippedPages(), root);
        ASSERT_EQ(placed.pages, SharedPages::Outcome::Placed);
        ASSERT_TRUE(placed.webServerLinked);
        // The web server serves its folder, in which "common" is the placed set.
        AppConfig& config = Configurations::get()->appConfig;
        config.webServerPort = freePort();
        webtest::setWebServerPort(config.webServerPort);
        WebServerHelper::instance()->start();
        ASSERT_TRUE(
            testsupport::waitUntil([] { return WebServerHelper::instance()->isRunning(); }, 15000));
    }
    static void TearDownTestSuite() { WebServerHelper::instance()->stop(); }

    void SetUp() override { testsupport::LogCapture::instance().clear(); }
    void TearDown() override {
        expectStayedOnThisMachine(guard);
        AppHelper::instance()->setMainWindow(nullptr);
    }

    /// A view wired to the query bridge as the windows wire theirs, its requests guarded.
    std::unique_ptr<CefViewWidget> makeView() {
        auto view = std::make_unique<CefViewWidget>(QString(), nullptr, nullptr);
        QObject::connect(view.get(), &QCefView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        QObject::connect(view.get(), &QCefView::invokeMethod, CefProxy::instance(),
                         &CefProxy::onMethodProxy);
        // The size of a page window on a 1920 x 1040 screen.
        view->resize(960, 572);
        view->show();
        view->webView()->page()->setUrlRequestInterceptor(&guard);
        return view;
    }

    static QString address(bool webServer, const QString& route) {
        Configurations::get()->appConfig.useWebServer = webServer;
        const QString url =
            WebMainWindow::pageUrl(nullptr, QStringLiteral("./common/index.html#/") + route);
        Configurations::get()->appConfig.useWebServer = false;
        return url;
    }

    static QStringList consoleErrors() {
        return testsupport::LogCapture::instance().matching(QStringLiteral("page console:"),
                                                            QsLogging::WarnLevel);
    }

    static QString text(CefViewWidget& view, const QString& selector) {
        return webtest::evaluate(view,
                                 QStringLiteral("(function(){var n=document.querySelector('%1');"
                                                "return n?n.textContent:null;})()")
                                     .arg(selector))
            .toString();
    }

    LoopbackGuard guard;
};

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
    ASSERT_TRUE(testsupport::waitUntil([&] { return !guard.outside.isEmpty(); }));
    EXPECT_TRUE(guard.outside.first().startsWith(QLatin1String("http://192.0.2.1/")))
        << guard.outside.join(' ').toStdString();
    plantedGuard = &guard;
    EXPECT_NONFATAL_FAILURE(expectStayedOnThisMachine(*plantedGuard), "192.0.2.1");
    plantedGuard = nullptr;
    // Seen: the fixture's own check after this case has nothing left to find.
    guard.outside.clear();
}

TEST_F(SharedPagesView, EveryRouteShowsItsPageInTheFileAndTheWebServerForm) {
    // "#/" + a product's own tab-settings name is the tab settings page.
    const struct {
        const char* route;
        const char* section;
    } routes[] = {{"noDevice", "noDevice"},
                  {"LoadingDevice", "LoadingDevice"},
                  {"error", "error"},
                  {"settings", "settings"},
                  {"checkStatusList", "checkStatusList"},
                  {"service", "service"},
                  {"feedback", "feedback"},
                  {"privacy", "privacy"},
                  {"deviceSettings", "deviceSettings"},
                  {"navTab", "navTab"},
                  {"aiNavTab", "navTab"},
                  {"test", "test"},
                  {"superSearch", "superSearch"}};
    for (const bool webServer : {false, true}) {
        for (const auto& row : routes) {
            const QString url = address(webServer, QLatin1String(row.route));
            SCOPED_TRACE(url.toStdString());
            EXPECT_EQ(url.contains(QLatin1String("//localhost:")), webServer);
            testsupport::LogCapture::instance().clear();
            auto view = makeView();
            ASSERT_TRUE(webtest::load(*view, url));
            const QString section = QStringLiteral("#page-%1").arg(QLatin1String(row.section));
            ASSERT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("document.querySelector('%1 h1')").arg(section)));
            EXPECT_FALSE(text(*view, section + QStringLiteral(" h1")).trimmed().isEmpty());
            // The pages that ask at once have their answer shown (or its failure, in words).
            EXPECT_TRUE(
                webtest::waitForScript(*view, QStringLiteral("window.PelorinBridge.available()")));
            // At twice the size nothing runs out sideways: text wraps, rows stack.
            view->webView()->setZoomFactor(2.0);
            EXPECT_TRUE(webtest::waitForScript(
                *view, QStringLiteral("window.innerWidth < 500 && "
                                      "document.documentElement.scrollWidth <= window.innerWidth")))
                << webtest::evaluate(*view, QStringLiteral("document.documentElement.scrollWidth"))
                       .toInt();
            EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
        }
    }
}

TEST_F(SharedPagesView, TheSettingsPageWritesTheLanguageThroughTheBridgeToTheSettingsFile) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setLanguage(QStringLiteral("zh"));
    for (const bool webServer : {false, true}) {
        SCOPED_TRACE(webServer ? "web server" : "file");
        auto view = makeView();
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

        webtest::evaluate(*view,
                          QStringLiteral("(function(){var s=document.querySelector('#setting-"
                                         "language');s.value='en';"
                                         "s.dispatchEvent(new Event('change'));})()"));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#settings-status.ok')")));
        const QSettings file(AppHelper::instance()->GetAppDataPath() +
                                 QStringLiteral("/config/pelorin.ini"),
                             QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("Setting/Language")).toString(), QStringLiteral("en"));
        EXPECT_EQ(config.language, QStringLiteral("en"));
        config.setLanguage(QStringLiteral("zh"));
        EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
    }
}

TEST_F(SharedPagesView, TheFeedbackFormSendsItsFieldsAndSaysWhetherTheMailWent) {
    struct Sent {
        QString subject;
        QString content;
        int attachments = 0;
    };
    QList<Sent> sent;
    int outcome = 0;
    Handle_App::setMailSender([&](const QString& subject, const QString& content,
                                  const QStringList& attachments,
                                  const std::function<void(int, const QString&)>& done) {
        sent.append({subject, content, int(attachments.size())});
        done(outcome,
             outcome == 0 ? QStringLiteral("邮件发送成功!") : QStringLiteral("邮件发送失败!"));
    });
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
        view->setLang(QStringLiteral("zh"));
        // An empty message is refused on the page.
        webtest::evaluate(*view,
                          QStringLiteral("document.querySelector('#%1-send').click()").arg(id));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#%1-status.fail')").arg(id)));
        EXPECT_TRUE(sent.isEmpty());
        webtest::evaluate(*view,
                          QStringLiteral("document.querySelector('#%1-contact').value = 'Ann & Bo';"
                                         "document.querySelector('#%1-content').value = 'It + "
                                         "works! a=b & c/d: 50% #1 @x;y,z $ 中文';"
                                         "document.querySelector('#%1-with-log').checked = false;"
                                         "document.querySelector('#%1-send').click();")
                              .arg(id));
        ASSERT_TRUE(webtest::waitForScript(
            *view, QStringLiteral("document.querySelector('#%1-status.%2') && "
                                  "!document.querySelector('#%1-send').disabled")
                       .arg(id, QLatin1String(row.statusClass))));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].subject.contains(QLatin1String("Ann")))
            << sent[0].subject.toStdString();
        // Every character arrives as typed but "%", whose escape the bridge's query parser keeps.
        EXPECT_EQ(sent[0].content, QStringLiteral("It + works! a=b & c/d: 50%25 #1 @x;y,z $ 中文"))
            << sent[0].content.toStdString();
        EXPECT_EQ(sent[0].attachments, 0);
        const QString status = text(*view, QStringLiteral("#%1-status").arg(id));
        if (row.outcome == 0)
            EXPECT_EQ(status, QStringLiteral("发送成功，感谢您的反馈！"));
        else
            EXPECT_TRUE(status.startsWith(QStringLiteral("发送失败：")) &&
                        status.contains(QStringLiteral("邮件发送失败!")))
                << status.toStdString();
        sent.clear();
    }
    Handle_App::setMailSender(Handle_App::MailSender());
}

TEST_F(SharedPagesView, AFailedLoadEndsOnTheErrorPageWithCodeAndMessageAndItsRetryReloads) {
    auto view = makeView();
    RefreshingWindow window;
    window.view = view.get();
    AppHelper::instance()->setMainWindow(&window);
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    view->navigateToUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(port));

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view->url().contains(QLatin1String("common/index.html#/error")); }, 60000));
    ASSERT_TRUE(webtest::waitForScript(
        *view,
        QStringLiteral(
            "(document.querySelector('#error-code') || {textContent: '—'}).textContent !== '—'")));
    EXPECT_EQ(text(*view, QStringLiteral("#error-code")),
              QString::number(QCefView::LoadFailedCode));
    EXPECT_EQ(text(*view, QStringLiteral("#error-message")),
              QLatin1String(QCefView::LoadFailedText));

    int loads = 0;
    QObject::connect(view.get(), &QCefView::loadEnd, [&] { ++loads; });
    webtest::evaluate(*view, QStringLiteral("document.querySelector('#retry').click()"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.refreshes == 1 && loads >= 1; }, 20000));
    ASSERT_TRUE(
        webtest::waitForScript(*view, QStringLiteral("document.querySelector('#page-error')")));
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

TEST_F(SharedPagesView, EveryPageFunctionTheProgramCallsIsThereAndSetLangSwitchesTheTexts) {
    auto view = makeView();
    ASSERT_TRUE(webtest::load(*view, address(false, QStringLiteral("noDevice"))));
    ASSERT_TRUE(webtest::waitForScript(
        *view, QStringLiteral("document.querySelector('#page-noDevice h1')")));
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
    for (const char* script :
         {"const { updateAsrLang } = window;\nupdateAsrLang();",
          "const { sendStatEvent } = window;\nsendStatEvent('login', {\"a\":1});",
          "aiConfigure(1,'a','b', 'c');",
          "const { sendDeviceInfo } = window;\nsendDeviceInfo('a', 'b');",
          "externalFunc('send','hello',false)", "SEBR.setMessage({message: 'hi' , isSend: true});"})
        view->runJs(QString::fromUtf8(script));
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
        EXPECT_EQ(
            webtest::evaluate(*view, QStringLiteral("document.documentElement.lang")).toString(),
            QLatin1String(row.htmlLang));
    }
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleErrors().join('\n').toStdString();
}

} // namespace

#include "SharedPagesViewTest.moc"
