// The device page lifecycle of the main window: the privacy step against a loopback backend,
// one device's page giving way to another's, removal and the configuration reload.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"
#include "support/HttpFixture.h"

#include "device/BaseSetting.h"
#include "device/IDeviceLogic.h"
#include "form/dialog/WebWindow.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/ExTabBar.h"
#include "systems/MouseEventHelper.h"

#include <QPointer>
#include <QTimer>

namespace {

using pagetest::DevicePageFixture;
using testhttp::HttpFixture;
using testhttp::ScriptedReply;

/// The line of each opening of the privacy page.
const QString PrivacyPageLine = QStringLiteral("onOpenPrivacy ");
// This line is logged when the privacy-status reply has been handled. Tests wait for its count to
// rise before checking the outcome.
const QString ReplyLine = QStringLiteral("获取后台用户隐私协议状态返回内容:");

// Only requests whose path contains privacyStatus are counted; any other request the same server
// records is ignored.
int privacyRequests(const HttpFixture& backend) {
    int count = 0;
    for (const testhttp::RecordedRequest& request : backend.server.requests)
        count += request.path().contains("privacyStatus") ? 1 : 0;
    return count;
}

// This is the configuration key under which a model's consent state is kept. The first test checks
// that the key stays absent.
QString consentKey(int model) {
    return QStringLiteral("/UserSetting/model-%1-isConsentPrivate").arg(model);
}

class DevicePage : public DevicePageFixture {};

TEST_F(DevicePage, APrivacyFreeProductIsShownAtOnceAndNothingIsStored) {
    AppConfig& config = Configurations::get()->appConfig;
    // With enablePrivate false, the device is shown at once. isConsentPrivate reads 1 and no
    // per-model key is written.
    DeviceContext* context = addContext(QStringLiteral("free"), 1234, false);
    window->addDevice(context);
    EXPECT_EQ(RunEnv::currentDevice, context);
    EXPECT_EQ(config.isConsentPrivate, 1);
    EXPECT_FALSE(config.contains(consentKey(1234)));
    EXPECT_EQ(window->privacyContext, context);
}

TEST_F(DevicePage, AStoredStateDecidesWithoutTheBackendAndNoneAsksWithTheSerial) {
    // The server belongs to this test and is gone when the test returns.
    HttpFixture backend;
    AppConfig& config = Configurations::get()->appConfig;
    // 1 marks model 2001 as agreed and 0 marks model 2002 as refused. Both are decided from the
    // configuration without any request.
    config.setConsentPrivate(1, 2001);
    config.setConsentPrivate(0, 2002);

    DeviceContext* agreed = addContext(QStringLiteral("agreed"), 2001, true);
    window->addDevice(agreed);
    EXPECT_EQ(RunEnv::currentDevice, agreed);

    const int privacyPages = logged(PrivacyPageLine);
    DeviceContext* refused = addContext(QStringLiteral("refused"), 2002, true);
    window->addDevice(refused);
    EXPECT_EQ(RunEnv::currentDevice, agreed) << "a refused device builds no page";
    // A refused device opens the privacy page once and leaves the agreed device shown.
    EXPECT_EQ(logged(PrivacyPageLine), privacyPages + 1);
    // Letting queued events run first means a request sent by the refused device would already be
    // counted here.
    QCoreApplication::processEvents();
    EXPECT_EQ(privacyRequests(backend), 0);

    // Model 2003 has no stored state, so its addition is the first to ask the backend.
    DeviceContext* unknown = addContext(QStringLiteral("unknown"), 2003, true);
    window->addDevice(unknown);
    ASSERT_TRUE(testsupport::waitUntil([&] { return privacyRequests(backend) == 1; }));
    for (const testhttp::RecordedRequest& request : backend.server.requests) {
        if (!request.path().contains("privacyStatus"))
            continue;
        EXPECT_EQ(QString::fromUtf8(request.path()),
                  QStringLiteral("/api/api-product/generic/privacyStatus"));
        // The serial is the one the fixture gives the key unknown.
        EXPECT_EQ(request.queryValue(QStringLiteral("sn")), QStringLiteral("SN-unknown"));
    }
}

TEST_F(DevicePage, ThePrivacyReplyBuildsThePageOpensThePrivacyPageOrDoesNothing) {
    HttpFixture backend;
    AppConfig& config = Configurations::get()->appConfig;
    enum Outcome { Page, PrivacyPage, Nothing };
    // The grid is 5 codes by 4 states, tried on models 3001 to 3020. A code of 0, as a string or a
    // number, counts as success; 401 or no code at all does nothing and stores -1. For example,
    // {"resp_code":"401","datas":"1"} builds no page and leaves readConsentPrivate at -1.
    const std::vector<const char*> codes = {R"("resp_code":"0",)", R"("resp_code":0,)",
                                            R"("resp_code":"401",)", R"("resp_code":401,)", ""};
    const std::vector<const char*> states = {R"("datas":"1")", R"("datas":1)", R"("datas":"0")",
                                             R"("datas":0)"};
    int model = 3000;
    for (size_t c = 0; c < codes.size(); ++c) {
        for (size_t s = 0; s < states.size(); ++s) {
            // Each combination uses a fresh model, so no stored state decides it without the
            // backend.
            ++model;
            const bool success = c < 2;
            const bool agreed = s < 2;
            const Outcome expected = !success ? Nothing : agreed ? Page : PrivacyPage;
            const QByteArray body = QByteArray("{") + codes[c] + states[s] + "}";
            SCOPED_TRACE(body.toStdString());
            backend.server.setHandler(
                [body](const testhttp::RecordedRequest&) { return ScriptedReply::text(body); });
            // Clearing the current device makes current == context a sign that this combination
            // built the page.
            RunEnv::setCurrentDevice(nullptr);
            const int replies = logged(ReplyLine);
            const int privacyPages = logged(PrivacyPageLine);
            DeviceContext* context = addContext(QStringLiteral("dev%1").arg(model), model, true);
            window->addDevice(context);
            ASSERT_TRUE(testsupport::waitUntil([&] { return logged(ReplyLine) > replies; }));

            EXPECT_EQ(RunEnv::currentDevice == context, expected == Page);
            EXPECT_EQ(logged(PrivacyPageLine) > privacyPages, expected == PrivacyPage);
            EXPECT_EQ(window->privacyWindow && window->privacyWindow->isVisible(),
                      expected == PrivacyPage);
            // Hiding the privacy window keeps it from counting as visible in the next combination.
            if (window->privacyWindow)
                window->privacyWindow->hide();
            // A stored state follows only a successful reply: 1 when agreed and 0 when refused.
            EXPECT_EQ(config.readConsentPrivate(model), expected == Nothing ? -1 : agreed ? 1 : 0);
        }
    }
}

TEST_F(DevicePage, ASecondDeviceReplacesTheFirstWhichStaysRegistered) {
    DeviceContext* first = addContext(QStringLiteral("first"), 1, false);
    DeviceContext* second = addContext(QStringLiteral("second"), 2, false);
    window->addDevice(first);
    ASSERT_EQ(RunEnv::currentDevice, first);
    QPointer<WebviewWidget> firstPage = addTab(first, QStringLiteral("./first/index.html"), 1);
    addTab(first, QStringLiteral("./first/ai.html"), 0);
    int lows = 0;
    QObject::connect(window.get(), &IMainWindow::lowBatteryWarning, [&] { ++lows; });

    window->addDevice(second);
    EXPECT_EQ(RunEnv::currentDevice, second);
    EXPECT_FALSE(tabsHold(first)) << "the first device's tabs went before the second's came";
    // Flushing deferred deletes runs the deleteLater calls queued for the first device's views, so
    // the QPointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstPage.isNull());
    // No context was deleted: the replaced device stays registered, with its listener and
    // dispatcher.
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(RunEnv::findContext(QStringLiteral("first")), first)
        << "a rescan finds the first device known and adds nothing";
    EXPECT_TRUE(RunEnv::deviceListeners.contains(QStringLiteral("first")));
    EXPECT_NE(first->functionImpl, nullptr);

    // The replaced device no longer reaches the window's battery signals.
    emit first->logic->notifyChange(NotifyType(1), QVariant(), QVariant::fromValue(DeiveStatus{5}));
    EXPECT_EQ(lows, 0);
    emit second->logic->notifyChange(NotifyType(1), QVariant(),
                                     QVariant::fromValue(DeiveStatus{5}));
    EXPECT_EQ(lows, 1);
}

/// A speech engine that only counts its stops.
class CountingEngine : public IAsrEngine {
public:
    explicit CountingEngine(int* stops) : IAsrEngine(QString(), 1), m_stops(stops) {}
    void open() override {}
    void start() override {}
    // The counter lives in the test, and the factory is cleared before the test returns.
    void stop() override { ++*m_stops; }
    void clean() override {}
    void sendAudio(QByteArray) override {}
    QString getContent() override { return QString(); }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("counting"); }

private:
    int* m_stops;
};

TEST_F(DevicePage, APageBuiltAgainForTheShownDeviceReplacesItsTabsAndDispatcherOnly) {
    // The static initializer adds this binding to the shared catalogue once per program, even if
    // the test runs again.
    static const bool bound = [] {
        RunEnv::languages()->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                                QStringLiteral("93a0e46b,XF_ASR"));
        return true;
    }();
    (void)bound;
    int engineStops = 0;
    AsrEngineHelper::setFactory(
        [&engineStops](Languages::LanguageSetting*) { return new CountingEngine(&engineStops); });
    // The destructor clears the factory on every exit, including an ASSERT return, because the
    // factory holds engineStops by reference.
    struct FactoryReset {
        ~FactoryReset() { AsrEngineHelper::setFactory({}); }
    } factoryReset;
    DeviceContext* context = addContext(QStringLiteral("twice"), 4100, false);
    BaseSetting setting;
    // With word pick enabled, the page schedules a start. Each start fails here and shows a toast.
    setting.getword_enable = true;
    setting.asr_languageAndAccent = QStringLiteral("en_us");
    context->setting = &setting;
    const int logins = logged(QStringLiteral("设备登录"));
    const int refreshes = logged(QStringLiteral("[云端配置] - 判断是否上线"));
    // Word pick cannot start here (no word-capture library): each start shows its toast.
    const QString noWordPick = QStringLiteral("启动划词翻译失败");
    const int wordPicks = toasts(2, noWordPick, 2000);
    window->addDevice(context);
    ASSERT_EQ(RunEnv::currentDevice, context);
    const int tabs = window->webTabWidget()->count();
    ASSERT_GT(tabs, 0);
    QPointer<FunctionImpl> first = context->functionImpl;
    ASSERT_FALSE(first.isNull());
    // A dictation running in the first dispatcher's chain.
    first->invokeFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
    const auto chain = first->workFlow();
    ASSERT_TRUE(chain && (chain->state() == 0 || chain->state() == 1)) << "the chain runs";

    // The privacy page answering a second time.
    window->deviceAuthorized(context);
    EXPECT_NE(chain->state(), 0) << "the first dispatcher's chain was ended, not left running";
    EXPECT_NE(chain->state(), 1);
    EXPECT_GT(engineStops, 0) << "its engine was stopped";
    EXPECT_EQ(window->webTabWidget()->count(), tabs) << "the tabs are replaced, not added";
    EXPECT_EQ(bar()->tabContexts().count(context), tabs);
    EXPECT_TRUE(first.isNull()) << "the first dispatcher ended";
    ASSERT_NE(context->functionImpl, nullptr);
    EXPECT_EQ(logged(QStringLiteral("设备登录")), logins + 1) << "one device login";
    // Both delayed starts of the first build have run by now, and no second one comes.
    bool passed = false;
    // After 3.5 seconds, two builds have produced exactly one cloud check and one word-pick toast,
    // so the rebuild added no delayed start of its own.
    QTimer::singleShot(3500, [&passed] { passed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&passed] { return passed; }, 10000));
    EXPECT_EQ(logged(QStringLiteral("[云端配置] - 判断是否上线")), refreshes + 1);
    EXPECT_EQ(toasts(2, noWordPick, 2000), wordPicks + 1);
    // Removing the device ends its dispatcher and timers before the fixture is torn down.
    window->removeDevice(context);
}

/// The keys the dispatcher resolved on a device's logic, oldest first.
QList<int> resolvedKeyCodes(const testsupport::LogicRecorder* logic) {
    QList<int> keys;
    // Only events the recorder stored under resolveKey are collected, in recorded order.
    for (const KeyEvent& event : logic->events(QStringLiteral("resolveKey")))
        keys << event.key;
    return keys;
}

TEST_F(DevicePage, TheLeftButtonWheelReachesTheDispatcherOfAReplugAndOfAPageBuiltAgain) {
    // The logic is swapped before addDevice, so the dispatcher built there works on the recorder;
    // the fixture's own logic is deleted.
    auto useRecordingLogic = [](DeviceContext* context) {
        delete context->logic;
        auto* logic = new testsupport::LogicRecorder(context);
        context->logic = logic;
        return logic;
    };
    MouseEventHelper* helper = MouseEventHelper::instance();
    DeviceContext* first = addContext(QStringLiteral("wheel-1"), 12, false);
    testsupport::LogicRecorder* firstLogic = useRecordingLogic(first);
    window->addDevice(first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return helper->isRegistered(); }));
    emit helper->leftButtonScrollUp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !resolvedKeyCodes(firstLogic).isEmpty(); }));
    // A scroll up is expected to resolve as 113, and a scroll down as 114.
    EXPECT_EQ(resolvedKeyCodes(firstLogic), QList<int>{113});

    // Unplugged and plugged in again: a new context with a new dispatcher.
    window->removeDevice(first);
    DeviceContext* second = addContext(QStringLiteral("wheel-2"), 12, false);
    testsupport::LogicRecorder* secondLogic = useRecordingLogic(second);
    window->addDevice(second);
    ASSERT_NE(second->functionImpl, nullptr);
    emit helper->leftButtonScrollDown();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !resolvedKeyCodes(secondLogic).isEmpty(); }))
        << "the new dispatcher gets the gesture";
    EXPECT_EQ(resolvedKeyCodes(secondLogic), QList<int>{114});

    // The page built again for the same device: its new dispatcher alone, once per gesture.
    window->deviceAuthorized(second);
    // Clearing after the rebuild leaves only the next gesture's keys. A single 113 shows that one
    // dispatcher answered.
    secondLogic->clear();
    emit helper->leftButtonScrollUp();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !resolvedKeyCodes(secondLogic).isEmpty(); }));
    // Pending events run first, so a second delivery from an old dispatcher would show in the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(resolvedKeyCodes(secondLogic), QList<int>{113});
    window->removeDevice(second);
}

TEST_F(DevicePage, APageWithoutTabsStillConnectsAndRefreshesButBuildsNothing) {
    DeviceContext* context = addContext(QStringLiteral("bare"), 7, false);
    // The product's tabs are cleared through const_cast, so the page has nothing to build.
    const_cast<ProductInfo*>(context->product)->tabs.clear();
    const int messages = logged(QStringLiteral("设备没有设置Tab Url"));
    window->addDevice(context);
    EXPECT_EQ(RunEnv::currentDevice, context);
    EXPECT_EQ(logged(QStringLiteral("设备没有设置Tab Url")), messages + 1);
    // Without tabs, no dispatcher is made.
    EXPECT_EQ(context->functionImpl, nullptr);
}

TEST_F(DevicePage, CallbacksAndShotsOfARemovedDeviceFindNothing) {
    HttpFixture backend;
    backend.server.setHandler([](const testhttp::RecordedRequest&) {
        return ScriptedReply::text(R"({"resp_code":"0","datas":"1"})");
    });
    // The reply arrives only after the device is removed. It is logged as gone and stores no
    // state, so reading gives -1.
    DeviceContext* asked = addContext(QStringLiteral("asked"), 4001, true);
    window->addDevice(asked);
    window->removeDevice(asked);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return logged(QStringLiteral("privacy reply: the device asked is gone")); }));
    EXPECT_EQ(Configurations::get()->appConfig.readConsentPrivate(4001), -1);

    DeviceContext* shown = addContext(QStringLiteral("shown"), 4002, false);
    auto* setting = new BaseSetting;
    setting->getword_enable = true;
    shown->setting = setting;
    window->addDevice(shown);
    ASSERT_EQ(RunEnv::currentDevice, shown);
    // The word pick was scheduled with the page; the setting is the store's, not the context's.
    shown->setting = nullptr;
    delete setting;
    window->removeDevice(shown);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return logged(QStringLiteral("cloud refresh: the device shown is gone")) &&
                   logged(QStringLiteral("word pick: the device shown is gone"));
        },
        30000));
    // Neither handler ran against a device whose page was never built.
    EXPECT_EQ(logged(QStringLiteral("refreshCloudData not built yet")), 0);
    EXPECT_EQ(logged(QStringLiteral("onDeviceLogin not built yet")), 0);
}

class DeviceRemoval : public DevicePageFixture {};

TEST_F(DeviceRemoval, TheShownDeviceLosesItsTabsViewsEntriesAndRegistrationsOnce) {
    DeviceContext* context = addContext(QStringLiteral("gone"), 5, false);
    window->addDevice(context);
    QPointer<WebviewWidget> page = addTab(context, QStringLiteral("./device/index.html"), 1);
    QPointer<WebviewWidget> ai = addTab(context, QStringLiteral("./ai/index.html"), 0);
    // Listing the AI view shows that removal empties multiCodeViews.
    window->multiCodeViews << ai.data();
    // A long interval keeps the timer active until removal stops it.
    window->areaTimer()->start(100000);
    RunEnv::deviceView = page.data();

    window->removeDevice(context);
    EXPECT_TRUE(testsupport::waitUntil([&] { return deletions == 1; }));
    // A view at index 0 counts as the single no-device tab allowed to remain.
    EXPECT_EQ(window->webTabWidget()->count() - (window->webViewAt(0) ? 1 : 0), 0)
        << "at most the no-device tab is left";
    EXPECT_FALSE(tabsHold(context));
    EXPECT_TRUE(window->multiCodeViews.isEmpty());
    EXPECT_FALSE(window->areaTimer()->isActive());
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_TRUE(RunEnv::deviceView.isNull());
    EXPECT_FALSE(RunEnv::deviceContexts.contains(QStringLiteral("gone")));
    EXPECT_FALSE(RunEnv::deviceListeners.contains(QStringLiteral("gone")));
    EXPECT_FALSE(RunEnv::deviceMessages.contains(QStringLiteral("gone")));
    EXPECT_EQ(window->privacyContext, nullptr);
    // The unplug toast is shown once, at level 0 for 2000 ms.
    EXPECT_EQ(toasts(0, QStringLiteral("设备拔出或无法连接! "), 2000), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(ai.isNull());

    window->removeDevice(context);
    // The deletion count staying at 1 shows a second removal of the same device has no effect.
    EXPECT_EQ(deletions, 1) << "a second removal of the same device does nothing";
}

TEST_F(DeviceRemoval, ADeviceThatIsNotShownLeavesThePageAlone) {
    DeviceContext* shown = addContext(QStringLiteral("shown"), 1, false);
    DeviceContext* waiting = addContext(QStringLiteral("waiting"), 2, true);
    window->addDevice(shown);
    addTab(shown, QStringLiteral("./device/index.html"), 1);
    window->areaTimer()->start(100000);
    // privacyContext points at the device being removed, which is the case where removal clears
    // it.
    window->privacyContext = waiting;
    const int tabs = window->webTabWidget()->count();

    window->removeDevice(waiting);
    EXPECT_TRUE(testsupport::waitUntil([&] { return deletions == 1; }));
    EXPECT_EQ(window->webTabWidget()->count(), tabs);
    EXPECT_TRUE(tabsHold(shown));
    EXPECT_EQ(RunEnv::currentDevice, shown);
    EXPECT_TRUE(window->areaTimer()->isActive());
    EXPECT_EQ(window->privacyContext, nullptr);
    EXPECT_FALSE(RunEnv::deviceContexts.contains(QStringLiteral("waiting")));
    EXPECT_TRUE(RunEnv::deviceContexts.contains(QStringLiteral("shown")));
}

TEST_F(DeviceRemoval, AnEmptyFirstTabContextNoLongerKeepsTheDeviceAlive) {
    DeviceContext* context = addContext(QStringLiteral("dev"), 3, false);
    window->addDevice(context);
    // A tab with a null context sits first; removal still finds the device's tabs behind it.
    addTab(nullptr, QStringLiteral("./debug/index.html"), 0);
    addTab(context, QStringLiteral("./device/index.html"), 1);
    window->removeDevice(context);
    EXPECT_TRUE(testsupport::waitUntil([&] { return deletions == 1; }));
    EXPECT_FALSE(tabsHold(context));
}

TEST_F(DeviceRemoval, PlaceholderTabsGoOneAtATimeTheLaterFirst) {
    webtest::setUpBrowser();
    const QString common =
        webtest::fileUrl(webtest::writePage("common/index.html", "<html><body></body></html>"));
    const QString device =
        webtest::fileUrl(webtest::writePage("device/index.html", "<html><body></body></html>"));
    const QString noDevice = common + QStringLiteral("#/noDevice");
    const QString loading = common + QStringLiteral("#/LoadingDevice");
    // The widget and the bar are both emptied, including the bar's per-tab info, so only the three
    // tabs below exist.
    while (window->webTabWidget()->count() > 0) {
        window->webTabWidget()->removeTab(0);
        bar()->removeTab(0);
        bar()->removeTabInfo(0);
    }
    for (const QString& url : {noDevice, loading, device})
        ASSERT_TRUE(webtest::load(*addTab(nullptr, QString(), 1), url));

    // The loading placeholder, the later one, goes first; the bar's count and types shrink with
    // the page stack.
    window->removePlaceholderTabs();
    ASSERT_EQ(window->webTabWidget()->count(), 2);
    EXPECT_EQ(window->webViewAt(0)->url(), noDevice);
    EXPECT_EQ(bar()->count(), 2);
    EXPECT_EQ(bar()->tabTypes().size(), 2);
    // The second call removes the no-device tab. A third finds no placeholder and keeps the device
    // tab.
    window->removePlaceholderTabs();
    ASSERT_EQ(window->webTabWidget()->count(), 1);
    EXPECT_EQ(window->webViewAt(0)->url(), device);
    window->removePlaceholderTabs();
    EXPECT_EQ(window->webTabWidget()->count(), 1);
}

TEST_F(DeviceRemoval, AReloadDetachesAndDeletesEveryDeviceThenScans) {
    DeviceContext* shown = addContext(QStringLiteral("a"), 1, false);
    addContext(QStringLiteral("b"), 2, false);
    window->addDevice(shown);
    addTab(shown, QStringLiteral("./device/index.html"), 1);

    // Both contexts are deleted, including b, which was never shown. Each scan runs once, as
    // counted by the recording window.
    window->onReloadDeviceConfig();
    EXPECT_TRUE(testsupport::waitUntil([&] { return deletions == 2; }));
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_FALSE(tabsHold(shown));
    EXPECT_EQ(window->hidSearches, 1);
    EXPECT_EQ(window->bluetoothScans, 1);
}

} // namespace
