// The device pages without the main window: the backend's privacy reply and the lookup of a
// device by key for replies that may outlive it, then a device's arrival, privacy step, page
// build and removal over a stand-in of the window's side.
#include "form/DevicePages.h"

#include "RegisteredDevices.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/ZTabBar.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using testsupport::LogCapture;

// privacyState yields a state only for a JSON object whose resp_code counts as success and whose
// datas reads as a number; every other reply gives an empty result and one log line of the level
// shown.
TEST(DevicePagesTest, APrivacyReplyGivesItsStateOnlyWithASuccessCodeAndANumber) {
    EXPECT_EQ(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0,"datas":1})")), 1);
    // Both fields may come as strings: "0" counts as a success code, and " 0 " with spaces around
    // it still reads as state 0, which is a result in its own right and not an empty one.
    EXPECT_EQ(DevicePages::privacyState(QStringLiteral(R"({"resp_code":"0","datas":" 0 "})")), 0);
    // Clearing the capture here makes each count below refer only to the failing calls that
    // follow.
    LogCapture::instance().clear();
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral("[1]")));
    EXPECT_EQ(
        LogCapture::instance()
            .matching(QStringLiteral("privacy reply: not a JSON object"), QsLogging::WarnLevel)
            .size(),
        1);
    // Code 1 is no success, and 0.5 is not taken as zero either; these two calls give the two
    // debug lines counted next.
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":1,"datas":1})")));
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0.5,"datas":1})")));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("privacy reply: no success code"), QsLogging::DebugLevel)
                  .size(),
              2);
    // The code succeeds but "yes" is no number, so nothing comes back and a warning is logged
    // instead of the debug line.
    EXPECT_FALSE(DevicePages::privacyState(QStringLiteral(R"({"resp_code":0,"datas":"yes"})")));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("the state is no number; nothing stored"),
                            QsLogging::WarnLevel)
                  .size(),
              1);
}

// contextByKey looks the key up in RunEnv::deviceContexts; its second argument labels the debug
// line written on a miss, as "late reply: the device hid-other is gone" shows for key "hid-other".
TEST(DevicePagesTest, AKeyFindsTheDeviceOnlyWhileItIsRegistered) {
    // Made on the heap and registered by hand, then handed to RunEnv::retireContext at the end
    // rather than deleted here.
    auto* context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = QStringLiteral("hid-pages");
    {
        // The registry map is filled under RunEnv::deviceLock, and the braces release the lock
        // before the lookups below.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context->device->key, context);
    }
    EXPECT_EQ(DevicePages::contextByKey(QStringLiteral("hid-pages"), "test"), context);
    LogCapture::instance().clear();
    // An empty key finds nothing; only the miss on an unknown key has its log line counted below.
    EXPECT_EQ(DevicePages::contextByKey(QString(), "empty key"), nullptr);
    EXPECT_EQ(DevicePages::contextByKey(QStringLiteral("hid-other"), "late reply"), nullptr);
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("late reply: the device hid-other is gone"),
                            QsLogging::DebugLevel)
                  .size(),
              1);
    // Retiring takes the context out of the registry so later tests do not find "hid-pages".
    RunEnv::retireContext(context);
}

/// The window's side of the device pages as a test gives it: a tab widget and bar of their own,
/// an area timer, the device of the privacy step, and a record of the window operations the
/// pages ask for, each with the key of the device it names.
class HostStandIn : public DevicePageHost {
public:
    QObject* windowObject() override { return &window; }
    void ensureWidgets() override { calls << QStringLiteral("ensureWidgets"); }
    bool widgetsBuilt() const override { return true; }
    QTabWidget* webTabWidget() const override { return tabs.get(); }
    ZTabBar* tabBar() const override { return bar.get(); }
    CefViewWidget* webViewAt(int) const override { return nullptr; }
    // Appends one tab at the end of both the bar and the tab widget, so the bar's context, type
    // and tab lists stay index-aligned with the widget's pages; type 1 is the type a device page
    // tab gets.
    void addTabs(DeviceContext* context) override {
        note("addTabs", context);
        const int index = tabs->count();
        bar->insertTabContext(index, context);
        bar->insertTabType(index, 1);
        bar->insertTab(index, QStringLiteral("device"));
        tabs->insertTab(index, new QWidget, QStringLiteral("device"));
    }
    // Deleting a page widget takes its tab out of the QTabWidget, so the loop always deletes index
    // 0 until the count reaches zero; the bar's tabs and their info entries are then removed in
    // step.
    void removeAllTabs() override {
        calls << QStringLiteral("removeAllTabs");
        while (tabs->count() > 0)
            delete tabs->widget(0);
        while (bar->count() > 0) {
            bar->removeTab(0);
            bar->removeTabInfo(0);
        }
    }
    void addRecommendTabs(const QJsonObject&) override {
        calls << QStringLiteral("addRecommendTabs");
    }
    // Records the index and address and reports 0 in every case.
    int changeViewUrl(int index, const QString& url, const QString&) override {
        calls << QStringLiteral("changeViewUrl %1 %2").arg(index).arg(url);
        return 0;
    }
    void showNoDevicePage() override { calls << QStringLiteral("showNoDevicePage"); }
    void setAddButtonVisible(bool visible) override {
        calls << QStringLiteral("setAddButtonVisible %1").arg(visible);
    }
    void showBrand(const QString& image, const QString&, const QString&, const QString&) override {
        calls << QStringLiteral("showBrand ") + image;
    }
    QTimer* areaTimer() const override { return timer.get(); }
    void updateAreaLanguage() override { calls << QStringLiteral("updateAreaLanguage"); }
    DeviceContext* privacyContext() const override { return privacy; }
    void setPrivacyContext(DeviceContext* context) override { privacy = context; }
    void openPrivacy() override { calls << QStringLiteral("openPrivacy"); }
    void releasePageWindows(DeviceContext* context) override {
        note("releasePageWindows", context);
    }
    void activateMouseEvent(FunctionImpl*) override {
        calls << QStringLiteral("activateMouseEvent");
    }
    void connectDeviceStatus(IDeviceLogic*) override {
        calls << QStringLiteral("connectDeviceStatus");
    }
    // The listener flag goes into the recorded name, so a test can tell which form of disconnect
    // the pages chose.
    void disconnectDevice(DeviceContext* context, bool listener) override {
        note(listener ? "disconnectDevice with listener" : "disconnectDevice", context);
    }
    void scanDevices() override { calls << QStringLiteral("scanDevices"); }

    QObject window;
    std::unique_ptr<QTabWidget> tabs = std::make_unique<QTabWidget>();
    std::unique_ptr<ZTabBar> bar = std::make_unique<ZTabBar>();
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
    // Set only through setPrivacyContext; starts null so a test can see whether an arrival or
    // removal touched it.
    DeviceContext* privacy = nullptr;
    // Ordered record of the requested operations; tests clear it before the step they check.
    QStringList calls;

private:
    // Appends the call name, a space and the device's key, or nothing after the space when the
    // context or its device is null; an arrival of "agreed" gives "addTabs agreed".
    void note(const char* call, DeviceContext* context) {
        calls << QLatin1String(call) + QLatin1Char(' ') +
                     (context && context->device ? context->device->key : QString());
    }
};

/// Device pages over a stand-in, with registered devices of their own: a product with one
/// tab, hardware record, logic and listener each.
class DevicePagesOverAHost : public ::testing::Test {
protected:
    // Log and toast records are emptied so each test's counts start at zero.
    void SetUp() override {
        LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        auto standIn = std::make_unique<HostStandIn>();
        host = standIn.get();
        pages = std::make_unique<DevicePages>(std::move(standIn));
    }
    // The pages go first, then the devices they may still point at are retired.
    void TearDown() override {
        pages.reset();
        devices.retireAll();
    }

    /// Without a serial number: the device login asks no backend.
    DeviceContext* addContext(const QString& key, int model, bool enablePrivate) {
        DeviceContext* context = devices.add(key, model, enablePrivate);
        context->device->serialNumber.clear();
        return context;
    }

    HostStandIn* host = nullptr;
    std::unique_ptr<DevicePages> pages;
    pagetest::RegisteredDevices devices;
};

// The consent settings make model 7102 refused and 7101 agreed, while 7100 has no privacy flag;
// only the refused row is sent to the privacy page instead of getting tabs, a logic and the
// current-device role.
TEST_F(DevicePagesOverAHost, AnArrivalPassesThePrivacyStepToItsPageOrToThePrivacyPage) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setConsentPrivate(1, 7101);
    config.setConsentPrivate(0, 7102);
    struct Row {
        const char* key;
        int model;
        bool enablePrivate;
        bool page;
    };
    const Row rows[] = {{"privacy-free", 7100, false, true},
                        {"agreed", 7101, true, true},
                        {"refused", 7102, true, false}};
    // The calls and the current device are reset per row so each row's checks see only its own
    // arrival.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        host->calls.clear();
        RunEnv::setCurrentDevice(nullptr);
        const QString key = QLatin1String(row.key);
        DeviceContext* context = addContext(key, row.model, row.enablePrivate);
        pages->addDevice(context);

        EXPECT_EQ(host->calls.value(0), QStringLiteral("ensureWidgets"));
        // The arriving device becomes the privacy context in every row, whether or not a privacy
        // step follows.
        EXPECT_EQ(host->privacy, context);
        EXPECT_EQ(host->calls.contains(QStringLiteral("openPrivacy")), !row.page);
        EXPECT_EQ(host->calls.contains(QStringLiteral("addTabs ") + key), row.page);
        EXPECT_EQ(RunEnv::currentDevice == context, row.page);
        EXPECT_EQ(host->bar->tabContexts().contains(context), row.page);
        EXPECT_EQ(context->functionImpl != nullptr, row.page);
        EXPECT_EQ(host->calls.contains(QStringLiteral("connectDeviceStatus")), row.page);
        if (row.page) {
            EXPECT_EQ(host->tabs->currentIndex(), 0);
            EXPECT_EQ(testsupport::ToastRecorder::instance().containing(QStringLiteral("设备接入")),
                      1);
        }
        testsupport::ToastRecorder::instance().clear();
        host->removeAllTabs();
    }
}

TEST_F(DevicePagesOverAHost, AnotherDevicesPageReplacesTheShownOneWhichStaysRegistered) {
    DeviceContext* first = addContext(QStringLiteral("first"), 7200, false);
    pages->addDevice(first);
    // A long interval keeps the timer active unless the pages stop it during the second arrival.
    host->timer->start(60000);
    host->calls.clear();
    DeviceContext* second = addContext(QStringLiteral("second"), 7201, false);
    pages->addDevice(second);

    EXPECT_EQ(RunEnv::currentDevice, second);
    EXPECT_FALSE(host->timer->isActive()) << "the area timer stops with the page it served";
    // indexOf gives -1 for a missing call; with removal found, the two strict comparisons require
    // disconnect after removal and build after disconnect, so all three are present and in this
    // order.
    const int gone = host->calls.indexOf(QStringLiteral("removeAllTabs"));
    const int stopped = host->calls.indexOf(QStringLiteral("disconnectDevice first"));
    const int built = host->calls.indexOf(QStringLiteral("addTabs second"));
    EXPECT_GE(gone, 0);
    EXPECT_GT(stopped, gone);
    EXPECT_GT(built, stopped);
    EXPECT_EQ(host->bar->tabContexts(), QVector<DeviceContext*>{second});
    // Replacing the shown page disconnects the first device but leaves it in the registry.
    EXPECT_EQ(RunEnv::findContext(QStringLiteral("first")), first);
}

TEST_F(DevicePagesOverAHost, ARemovalTakesTheShownPageDownThroughTheHost) {
    DeviceContext* context = addContext(QStringLiteral("leaving"), 7300, false);
    pages->addDevice(context);
    ASSERT_EQ(RunEnv::currentDevice, context);
    host->timer->start(60000);
    host->calls.clear();
    testsupport::ToastRecorder::instance().clear();

    // Removing the shown device takes down its tabs, disconnects it with its listener, releases
    // its page windows, stops the area timer, clears the privacy and current device, retires the
    // context and shows the removal toast once.
    pages->removeDevice(context);

    // The first three calls are joined into one string so a failure shows the whole order at once.
    EXPECT_EQ(host->calls.mid(0, 3).join(QLatin1String(", ")).toStdString(),
              "removeAllTabs, disconnectDevice with listener leaving, releasePageWindows leaving");
    EXPECT_FALSE(host->timer->isActive());
    EXPECT_EQ(host->privacy, nullptr);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_EQ(RunEnv::findContext(QStringLiteral("leaving")), nullptr);
    // pin fails on a retired context, which shows the removal retired it and did not just
    // unregister it.
    EXPECT_FALSE(ContextRegistry::pin(context)) << "the removal retired the context";
    EXPECT_EQ(
        testsupport::ToastRecorder::instance().containing(QStringLiteral("设备拔出或无法连接!")),
        1);
}

} // namespace
