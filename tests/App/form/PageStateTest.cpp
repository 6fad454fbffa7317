// Device state forwarded to the right page, the battery refresh and signals, meeting events,
// and the pages' zoom: what is applied, saved and recommended.

#include "DevicePageFixture.h"
#include "form/webview/WebViewFixture.h"

#include "form/CurrentScreen.h"

#include <QSignalSpy>

namespace {

using pagetest::DevicePageFixture;
using testsupport::ListenerRecorder;

/// A page that records the page functions called in it.
const QByteArray RecordingPage = R"(<html><body><script>
window.calls = [];
['setBattery', 'setCurrentDpi', 'setRptRate', 'setLightingEffect', 'showFirmwareUpgrade',
 'onVoiceCallback', 'onDeviceEvent', 'updateBattery'].forEach(function (name) {
  window[name] = function () {
    window.calls.push(name + ':' + Array.prototype.slice.call(arguments).map(function (a) {
      return typeof a === 'object' ? JSON.stringify(a) : a;
    }).join('|'));
  };
});
</script></body></html>)";

// Shows a window of device tabs whose pages all load RecordingPage, so each test reads back which
// page functions the window called and with which arguments.
class PageState : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        webtest::setUpBrowser();
        // The recording page is written once per test, and every loadedTab loads it by file URL.
        pageUrl = webtest::fileUrl(webtest::writePage("state/index.html", RecordingPage));
        window->resize(800, 600);
        window->show();
    }

    // Adds a tab of the given type, with an optional tab id, and loads the recording page; a
    // failed load is reported, but the view is still returned.
    WebviewWidget* loadedTab(int type, const QString& tabId = QString()) {
        WebviewWidget* view = addTab(nullptr, QString(), type, tabId);
        EXPECT_TRUE(webtest::load(*view, pageUrl));
        return view;
    }

    // The calls the page recorded, comma-joined, each as name:args with arguments joined by |,
    // e.g. setLightingEffect:1|4.
    static QString calls(WebviewWidget* view) {
        return webtest::evaluate(*view, QStringLiteral("window.calls.join(',')")).toString();
    }

    // Removes each tab from the tab widget and from the bar together with the bar's tab info,
    // keeping the three in step, so a test starts from an empty row.
    void clearTabs() {
        while (window->webTabWidget()->count() > 0) {
            window->webTabWidget()->removeTab(0);
            bar()->removeTab(0);
            bar()->removeTabInfo(0);
        }
    }

    QString pageUrl;
};

TEST_F(PageState, ForwardingFindsTheCurrentDeviceTabOrTheFirstOne) {
    clearTabs();
    WebviewWidget* other = loadedTab(0);
    WebviewWidget* first = loadedTab(1);
    WebviewWidget* third = loadedTab(1);

    // Tabs are of type 0, 1, 1. With the type-1 tab at index 2 current, battery and lighting go to
    // it; with the type-0 tab current, DPI, rate and firmware fall back to the first type-1 tab,
    // at index 1.
    window->webTabWidget()->setCurrentIndex(2);
    window->setBattery(80);
    window->setLightingEffect(1, 4);
    window->webTabWidget()->setCurrentIndex(0);
    window->setCurrentDpi(2, 1600);
    window->setRptRate(3, 500);
    window->showFirmwareUpgrade(1);

    // Waiting until that page has recorded all three calls covers the asynchronous script calls
    // before any page is read.
    EXPECT_TRUE(webtest::waitForScript(*first, QStringLiteral("window.calls.length == 3")));
    EXPECT_EQ(calls(third), QStringLiteral("setBattery:80,setLightingEffect:1|4"));
    EXPECT_EQ(calls(first), QStringLiteral("setCurrentDpi:2,setRptRate:3,showFirmwareUpgrade:1"));
    EXPECT_EQ(calls(other), QString());
}

TEST_F(PageState, TheDpiToastShowsWithoutADevicePage) {
    clearTabs();
    WebviewWidget* other = loadedTab(0);
    // Cleared so toasts counts only the toasts of these two calls; both appear, although no type-1
    // tab exists, and the other page records nothing.
    testsupport::LogCapture::instance().clear();
    window->setCurrentDpi(2, 1600);
    window->setRptRate(1, 1000);
    EXPECT_EQ(toasts(0, QStringLiteral("DPI: 1600"), 1000), 1);
    EXPECT_EQ(toasts(0, QStringLiteral("RPT: 1000"), 1000), 1);
    EXPECT_EQ(calls(other), QString());
}

TEST_F(PageState, BatteryLevelsSignalLowAndRecoveredButNotUnknown) {
    QSignalSpy warnings(window.get(), &IMainWindow::lowBatteryWarning);
    QSignalSpy recoveries(window.get(), &IMainWindow::lowBatteryRecovery);
    struct Case {
        int type;
        QVariant status;
        int warnings;
        int recoveries;
    };
    // Counts are cumulative, since the spies are never cleared. A DeiveStatus of -1 and a plain
    // int do not signal. 19 warns and 20 recovers. Types 0 and 2 do not signal, even at level 5.
    const std::vector<Case> cases = {
        {1, QVariant::fromValue(DeiveStatus{-1}), 0, 0},
        {1, QVariant(19), 0, 0},
        {1, QVariant::fromValue(DeiveStatus{19}), 1, 0},
        {1, QVariant::fromValue(DeiveStatus{20}), 1, 1},
        {0, QVariant::fromValue(DeiveStatus{5}), 1, 1},
        {2, QVariant::fromValue(DeiveStatus{5}), 1, 1},
    };
    for (const Case& c : cases) {
        window->deviceStatusChange(NotifyType(c.type), QVariant(), c.status);
        EXPECT_EQ(warnings.size(), c.warnings) << c.type;
        EXPECT_EQ(recoveries.size(), c.recoveries) << c.type;
    }
}

TEST_F(PageState, TheBatteryRefreshAsksEveryListenerOnce) {
    DeviceContext* a = addContext(QStringLiteral("a"), 1);
    DeviceContext* b = addContext(QStringLiteral("b"), 2);
    DeviceContext* bare = addContext(QStringLiteral("c"), 3);
    {
        // Out of the map first: the retirement at tear-down reads every mapped listener.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceListeners.remove(QStringLiteral("c"));
    }
    // Deleted and nulled, so onTimeout must skip a context without a listener while a and b are
    // each refreshed exactly once.
    delete bare->listener;
    bare->listener = nullptr;
    window->onTimeout();
    EXPECT_EQ(static_cast<ListenerRecorder*>(a->listener)->count(QStringLiteral("refresh")), 1);
    EXPECT_EQ(static_cast<ListenerRecorder*>(b->listener)->count(QStringLiteral("refresh")), 1);
}

TEST_F(PageState, MeetingEventsSwitchToTheMeetingTabAndCallItsPage) {
    clearTabs();
    WebviewWidget* device = loadedTab(1);
    WebviewWidget* meeting = loadedTab(0, QStringLiteral("ConferenceAssistant"));
    // Each type must switch from index 0 to the meeting tab at index 1. Types 0 to 3 reach
    // onVoiceCallback, but 5 is not forwarded, so with the device event the page records five
    // calls.
    for (int type : {0, 1, 2, 3, 5}) {
        window->webTabWidget()->setCurrentIndex(0);
        window->onMeetingVoice(type, QStringLiteral("{\"n\":%1}").arg(type));
        EXPECT_EQ(window->webTabWidget()->currentIndex(), 1) << type;
    }
    window->sendDeviceEvent(QStringLiteral("ev"));
    EXPECT_TRUE(webtest::waitForScript(*meeting, QStringLiteral("window.calls.length == 5")));
    EXPECT_EQ(calls(meeting), QStringLiteral("onVoiceCallback:{\"n\":0},onVoiceCallback:{\"n\":1},"
                                             "onVoiceCallback:{\"n\":2},onVoiceCallback:{\"n\":3},"
                                             "onDeviceEvent:ev"));
    EXPECT_EQ(calls(device), QString()) << "the device event reaches only the meeting page";
}

// Two tabs, of types 1 and 0, in a cleared row with no page loaded, for checking the zoom level
// each view holds.
class PageZoom : public DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        while (window->webTabWidget()->count() > 0) {
            window->webTabWidget()->removeTab(0);
            bar()->removeTab(0);
            bar()->removeTabInfo(0);
        }
        first = addTab(nullptr, QString(), 1);
        second = addTab(nullptr, QString(), 0);
    }
    WebviewWidget* first = nullptr;
    WebviewWidget* second = nullptr;
};

TEST_F(PageZoom, ThePixelRatioPicksTheDefaultOrMinusTwo) {
    AppConfig& config = Configurations::get()->appConfig;
    config.defaultZoomFactor = QStringLiteral("0.5");
    // Ratio 1.5 gives the configured default 0.5 to every tab, 1.51 gives -2, and an unreadable
    // default at ratio 1.0 gives 0.
    window->zoom(1.5);
    EXPECT_DOUBLE_EQ(first->m_zoomLevel, 0.5);
    EXPECT_DOUBLE_EQ(second->m_zoomLevel, 0.5);
    window->zoom(1.51);
    EXPECT_DOUBLE_EQ(first->m_zoomLevel, -2.0);
    EXPECT_DOUBLE_EQ(second->m_zoomLevel, -2.0);
    config.defaultZoomFactor = QStringLiteral("x");
    window->zoom(1.0);
    EXPECT_DOUBLE_EQ(first->m_zoomLevel, 0.0);
}

TEST_F(PageZoom, LevelsAreSavedOnlyWithADevice) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setZoomLevel(QStringLiteral("0.0,0.0"));
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, yet the saved text must read "0.3",
    // and -2.0 must be saved as "-2".
    first->m_zoomLevel = 0.1 + 0.2;
    second->m_zoomLevel = -2.0;
    window->saveZoomLevel();
    EXPECT_EQ(config.zoomLevel, QStringLiteral("0.0,0.0")) << "no device, nothing stored";
    // Only with a current device are the levels saved, both to appConfig.zoomLevel and under
    // BrowserSetting/ZoomLevel.
    RunEnv::setCurrentDevice(addContext(QStringLiteral("z"), 1));
    window->saveZoomLevel();
    EXPECT_EQ(config.zoomLevel, QStringLiteral("0.3,-2"));
    EXPECT_EQ(config.value(QStringLiteral("BrowserSetting/ZoomLevel")).toString(),
              QStringLiteral("0.3,-2"));
}

TEST_F(PageZoom, StoredLevelsAreRestoredPerTabWithinBounds) {
    AppConfig& config = Configurations::get()->appConfig;
    struct Case {
        const char* stored;
        int index;
        double expected;
    };
    // Entry n is applied to tab n. A stored 0 or an unreadable entry leaves 0.25 in place. A list
    // of three entries or an empty text changes nothing. 7 and -9 are clamped to 5 and -5.
    const std::vector<Case> cases = {
        {"0.0,1.5", 1, 1.5}, {"0.0,1.5", 0, 0.25}, {"1,1,1", 1, 0.25}, {"0,7", 1, 5.0},
        {"0,-9", 1, -5.0},   {"0,0", 1, 0.25},     {"0,abc", 1, 0.25}, {"", 1, 0.25},
    };
    for (const Case& c : cases) {
        first->m_zoomLevel = 0.25;
        second->m_zoomLevel = 0.25;
        config.zoomLevel = QString::fromUtf8(c.stored);
        window->restoreZoom(c.index);
        EXPECT_DOUBLE_EQ((c.index ? second : first)->m_zoomLevel, c.expected) << c.stored;
    }
}

TEST_F(PageZoom, TheRecommendedLevelIsTheWindowScreens) {
    // findZoomValue reads the screenAvailableRect and screenScalePercent globals; a 3841 x 2160
    // area at 225 percent must give -0.5.
    const QRect savedRect = screenAvailableRect;
    const int savedPercent = screenScalePercent;
    screenAvailableRect = QRect(0, 0, 3841, 2160);
    screenScalePercent = 225;
    double value = 0;
    // Called by name through the meta-object system, with the slot's double result written into
    // value.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(window.get(), "findZoomValue", Q_RETURN_ARG(double, value)));
    EXPECT_DOUBLE_EQ(value, -0.5);
    screenAvailableRect = savedRect;
    screenScalePercent = savedPercent;
}

} // namespace
