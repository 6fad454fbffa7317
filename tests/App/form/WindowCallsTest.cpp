// The calls the lower layers make on the real main window: the privacy query's close of the
// privacy window, and the recording list the dispatcher refreshes when a recording ends.

#include "DevicePageFixture.h"
#include "DispatchFixture.h"
#include "form/webview/WebViewFixture.h"
#include "support/HttpFixture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceTab.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "startup/StartupSequence.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Registers the browser environment once for the whole test binary at static initialisation.
// GoogleTest takes ownership of it and sets it up before any test runs.
const auto* const browserEnvironment =
    ::testing::AddGlobalTestEnvironment(new webtest::BrowserEnvironment);

/// A query through the registry, as the bridge runs it for the privacy page.
RestfulResult query(const QString& name, QMap<QString, QVariant> params) {
    // Looks the handler up under id 1. A missing name becomes a result carrying "missing <name>"
    // instead of a call through a null entry.
    IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
    if (!entry)
        return RestfulResult(QStringLiteral("missing ") + name);
    return entry->handler(nullptr, &params);
}

// The window is removed from AppHelper before the base teardown runs, so the helper does not keep
// pointing at the page's window.
class PrivacyAnswer : public pagetest::DevicePageFixture {
protected:
    void TearDown() override {
        AppHelper::instance()->setMainWindow(nullptr);
        DevicePageFixture::TearDown();
    }
};

// The backend answers every request with an envelope of "0". AppHelper is pointed at this window
// so the registered privacy handler acts on it.
TEST_F(PrivacyAnswer, TheAnsweredQueryClosesThePrivacyWindowAndShowsTheDevice) {
    testhttp::HttpFixture backend;
    backend.server.setHandler([](const testhttp::RecordedRequest&) {
        return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
    });
    AppHelper::instance()->setMainWindow(window.get());
    // A stored refusal: the device asks again through the privacy page, without the backend.
    Configurations::get()->appConfig.setConsentPrivate(0, 2101);
    DeviceContext* context = addContext(QStringLiteral("asked"), 2101, true);
    // With the stored refusal, adding the device opens the privacy window instead of making the
    // device current, as the next three assertions check.
    window->addDevice(context);
    ASSERT_NE(window->privacyWindow, nullptr);
    // Held by QPointer because the answer may delete the window rather than hide it. The wait
    // accepts either outcome.
    QPointer<WebWindow> privacy = window->privacyWindow;
    ASSERT_TRUE(privacy->isVisible());
    ASSERT_NE(RunEnv::currentDevice, context);

    // Answering "privateStatus" true must return code 0, take the privacy window away, make the
    // waiting device current and store consent 1 for 2101.
    const RestfulResult result = query(QStringLiteral("device/setPrivateEnableStatus"),
                                       {{QStringLiteral("privateStatus"), true}});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !privacy || !privacy->isVisible(); }))
        << "the privacy window stays after the answer";
    EXPECT_EQ(RunEnv::currentDevice, context);
    EXPECT_EQ(Configurations::get()->appConfig.readConsentPrivate(2101), 1);
}

// Uses the dispatch fixture with a real main window. Meta types are registered before the window
// is built, and the window is handed to AppHelper for the lower layers to reach.
class RecordingEnd : public dispatchtest::DispatchFixture {
protected:
    void SetUp() override {
        DispatchFixture::SetUp();
        StartupSequence::registerMetaTypes();
        window = std::make_unique<WebMainWindow>();
        AppHelper::instance()->setMainWindow(window.get());
    }
    void TearDown() override {
        // Teardown order: unregister the window, destroy it, run the deletions it posted, then
        // tear down the dispatch layer.
        AppHelper::instance()->setMainWindow(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DispatchFixture::TearDown();
    }

    /// A device page tab (type 1) of the device, showing `url`.
    WebviewWidget* addDevicePage(DeviceContext* context, const QString& url) {
        DeviceTab tab;
        tab.tabName = QStringLiteral("records");
        tab.url = url;
        auto* view = new WebviewWidget(url, nullptr, tab, window.get());
        // The tab widget is cast to ZTabWidget to reach its bar. The bar keeps a context and a tab
        // type per index beside its tabs, and all three go in at index 0 before the page itself is
        // inserted there and made current.
        ZTabBar* bar = static_cast<ZTabWidget*>(window->webTabWidget())->zTabBar();
        bar->insertTabContext(0, context);
        bar->insertTabType(0, 1);
        bar->insertTab(0, tab.tabName);
        window->webTabWidget()->insertTab(0, view, tab.tabName);
        window->webTabWidget()->setCurrentIndex(0);
        return view;
    }

    std::unique_ptr<WebMainWindow> window;
};

TEST_F(RecordingEnd, ARecordingsEndRefreshesTheDevicePagesRecordingList) {
    // The page defines `updateSoundRecording` as a call counter starting at 0, so the refresh
    // becomes visible as `window.refreshes`.
    const QString page =
        webtest::writePage(QStringLiteral("records/index.html"),
                           "<html><body><script>window.refreshes = 0;"
                           "window.updateSoundRecording = function () { window.refreshes += 1; };"
                           "</script></body></html>");
    dispatchtest::Device device;
    WebviewWidget* view = addDevicePage(device.context, webtest::fileUrl(page));
    ASSERT_TRUE(webtest::load(*view, webtest::fileUrl(page)));
    ASSERT_TRUE(webtest::waitForScript(*view, QStringLiteral("window.refreshes === 0")));

    // A full recording runs through the dispatcher: start it, let the engine replay "hello",
    // append loud PCM to the current recording, then stop it.
    logIn();
    QPointer<FunctionImpl> dispatcher = new FunctionImpl(window.get(), device.context);
    dispatcher->invokeFunction(HM_Record, Flag_On, QStringLiteral("Start Record"));
    ASSERT_NE(lastEngine(), nullptr);
    lastEngine()->replay(QStringLiteral("hello"), true);
    ASSERT_NE(dispatcher->recordDevice()->current(), nullptr);
    dispatcher->recordDevice()->current()->recording()->append(loudPcm(40000));
    dispatcher->invokeFunction(HM_Record, Flag_Off, QStringLiteral("Stop Record"));

    QStringList shown;
    // `takeToasts` returns only toasts not taken before, so they accumulate in `shown` across
    // polls. The wait allows 20 s for the submit-success toast, and a failure prints every toast
    // seen.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            shown += takeToasts();
            return shown.contains(QStringLiteral("0:提交成功!"));
        },
        20000))
        << qPrintable(shown.join('|'));
    // After the submission the device page's list must have been refreshed exactly once.
    EXPECT_TRUE(webtest::waitForScript(*view, QStringLiteral("window.refreshes === 1")))
        << "the device page's recording list was not refreshed";
    // Deleting through the QPointer is a no-op if the dispatcher was already destroyed.
    delete dispatcher.data();
}

} // namespace
