// The presentation pointer: its key table under every subtitle setting, battery notices, the
// preloaded search page and the factory's set-up of a new device.

#include "LogicTestSupport.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceIdentification.h"
#include "device/KeyAction.h"
#include "device/pointer/common/Pointer.h"
#include "device/pointer/common/PointerFactory.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/dialog/WebWindow.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/client/AudioRecordVO.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <thread>

using namespace devicetest;

namespace {

// Each test drives a real PointerDevice, which is wired in as the context's logic with the
// fixture's own setting and product info. The guard restores the device services afterwards.
class PointerDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerRequestTypes();
        context.reset(newContext());
        pointer = new PointerDevice(context.get());
        context->logic = pointer;
        context->setting = &setting;
        context->productInfo = &productInfo;
    }

    ServicesGuard guard;
    std::unique_ptr<DeviceContext> context;
    PointerDevice* pointer = nullptr;
    PointerSetting setting;
    ProductInfo productInfo;
};

using PointerDeviceKeys = PointerDeviceFixture;

// The flags of the start-record keys depend on the two subtitle settings, beginning from 0x71 with
// both enabled. Turning identify off clears 0x20 (0x51). Turning subtitles off clears 0x40 and
// sets 0x80 (0xB1), and with both off the result is 0x91.
TEST_F(PointerDeviceKeys, KeyTableUnderEverySubtitleSetting) {
    struct Combo {
        bool subtitleOff;
        bool identifyOff;
        int startFlags;
    };
    const Combo combos[] = {
        {false, false, 0x71}, {false, true, 0x51}, {true, false, 0xB1}, {true, true, 0x91}};
    // Marks the rows whose flags come from the combo rather than from the table.
    constexpr int kComputed = -100;
    struct Row {
        int key;
        int action;
        int flags;
        const char* text;
    };
    // Key 0x7C always asks with 0x71, whatever the settings. The M-key row gets action 9 from
    // mKey_function, because the index is -1.
    const Row rows[] = {
        {0x20, 0, 0x2, "Stop Record"},
        {0x29, 3, 0x1, "Open Magnifie"},
        {0x30, 3, 0x2, "Close Magnifie"},
        {0x51, 1, kComputed, "Start Record"},
        {0x74, 1, kComputed, "Start Record"},
        {0x76, 1, kComputed, "Start Record"},
        {0x52, 1, 0x2, "Stop Record"},
        {0x75, 1, 0x2, "Stop Record"},
        {0x77, 1, 0x2, "Stop Record"},
        {0x7D, 1, 0x2, "Stop Record"},
        {0x72, 9, 0x1, "M Start"},
        {0x73, 9, 0x2, "M Stop"},
        {0x7C, 1, 0x71, "Start Record"},
    };
    setting.mKey_functionIndex = -1;
    setting.mKey_function = 9;
    for (const Combo& combo : combos) {
        setting.subtitle_ui_disable = combo.subtitleOff;
        setting.subtitle_ui_identify_disable = combo.identifyOff;
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message()
                         << "key 0x" << std::hex << row.key << " flags 0x" << combo.startFlags);
            // A new spy for each row, so each report must produce exactly one request.
            QSignalSpy spy(pointer, &IDeviceLogic::invokeFunction);
            feed(*pointer, keyReport(row.key));
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(int(spy[0][0].value<PelorinActionType>()), row.action);
            const int flags = row.flags == kComputed ? combo.startFlags : row.flags;
            EXPECT_EQ(int(spy[0][1].value<PelorinFunctionFlags>()), flags);
            EXPECT_EQ(spy[0][2].toString(), QString::fromLatin1(row.text));
        }
    }
}

// Each of the three presses of 0x29 asks again, and the count climbs to 3. Keys missing from the
// table, including neighbours of mapped keys such as 0x53 and 0x7E, ask for nothing.
TEST_F(PointerDeviceKeys, RepeatsActEveryTimeAndUnknownKeysDoNothing) {
    QSignalSpy spy(pointer, &IDeviceLogic::invokeFunction);
    for (int i = 0; i < 3; ++i)
        feed(*pointer, keyReport(0x29));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(pointer->keyEventState()->clickCount, 3) << "the pointer never resets the count";

    spy.clear();
    for (int key : {0x10, 0x53, 0x7E, 0xFF})
        feed(*pointer, keyReport(key));
    EXPECT_EQ(spy.count(), 0);
}

// A missing M-key function (-1) is still sent as action -1 with flags 0x1, not dropped.
TEST_F(PointerDeviceKeys, MKeyWithoutFunctionStillAsks) {
    setting.mKey_functionIndex = -1;
    setting.mKey_function = -1;
    QSignalSpy spy(pointer, &IDeviceLogic::invokeFunction);
    feed(*pointer, keyReport(0x72));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(int(spy[0][0].value<PelorinActionType>()), -1);
    EXPECT_EQ(int(spy[0][1].value<PelorinFunctionFlags>()), 0x1);
}

using PointerDeviceStatus = PointerDeviceFixture;

// The batteries 50, 50, 60, 60, 60, 10 change three times, giving three notices. Each notice
// carries the previous status and then the new one, so the third has 60 before and 10 after. The
// new status is also stored on the device.
TEST_F(PointerDeviceStatus, OneNoticePerBatteryChange) {
    QSignalSpy spy(pointer, &IDeviceLogic::notifyChange);
    for (int battery : {50, 50, 60, 60, 60, 10})
        feed(*pointer, keyReport(0, battery));
    ASSERT_EQ(spy.count(), 3);
    const DeiveStatus last = spy[2][2].value<DeiveStatus>();
    EXPECT_EQ(spy[2][0].value<NotifyType>(), Notify_StatusChanged);
    EXPECT_EQ(spy[2][1].value<DeiveStatus>().battery, 60);
    EXPECT_EQ(last.battery, 10);
    EXPECT_EQ(last.usbLink, 1);
    EXPECT_EQ(context->device->status, last);
}

// With a Bluetooth identity the links stay bleLink 1 and usbLink -1 after the update. The
// identical second report sends no notice.
TEST_F(PointerDeviceStatus, BluetoothPointerStaysBluetooth) {
    DeviceIdentification ident = bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7);
    context->deviceIdent = &ident;
    context->device->status.bleLink = 1;
    context->device->status.usbLink = -1;
    QSignalSpy spy(pointer, &IDeviceLogic::notifyChange);
    feed(*pointer, keyReport(0, 80));
    feed(*pointer, keyReport(0, 80));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(context->device->status.bleLink, 1);
    EXPECT_EQ(context->device->status.usbLink, -1);
    // Cleared before the local ident goes out of scope.
    context->deviceIdent = nullptr;
}

// typeName fills the product name only for kind 0. Kind 1 returns true and leaves the name empty,
// and a null record returns false.
TEST_F(PointerDeviceStatus, KindTextGoesIntoRecordingsOfKindZero) {
    AudioRecordVO record;
    EXPECT_TRUE(pointer->typeName(1, &record));
    EXPECT_TRUE(record.productname.isEmpty());
    EXPECT_TRUE(pointer->typeName(0, &record));
    EXPECT_EQ(record.productname, QStringLiteral("翻页笔"));
    EXPECT_FALSE(pointer->typeName(0, nullptr));
}

using PointerDevicePreload = PointerDeviceFixture;

// The action name matches case-insensitively ("SEARCHCLICK") and needs type "2", while
// translateClick is ignored. The hidden window is stored on that key action.
TEST_F(PointerDevicePreload, SearchPageAtSixtyPercentOfTheScreen) {
    RecordingMaker maker;
    maker.install();
    productInfo.keyActions = {{"translateClick", "2", "https://t.example/", "", "", nullptr},
                              {"SEARCHCLICK", "2", "https://s.example/", "WebJs", "", nullptr}};
    pointer->preloadPage();
    ASSERT_EQ(maker.calls.size(), 1);
    EXPECT_EQ(maker.calls[0].url, "https://s.example/");
    EXPECT_EQ(maker.calls[0].mark, "WebJs");
    EXPECT_EQ(maker.calls[0].context, context.get());
    EXPECT_EQ(maker.calls[0].size, QSize(480, 360));
    ASSERT_EQ(productInfo.keyActions[1].window, maker.windows[0].data());
    EXPECT_EQ(maker.windows[0]->size(), QSize(480, 360));
    EXPECT_FALSE(maker.windows[0]->isVisible());

    // A second preload makes a new window and replaces the stored one. The earlier window is
    // released through a deferred delete, which only runs once the posted DeferredDelete events
    // are sent.
    pointer->preloadPage();
    ASSERT_EQ(maker.calls.size(), 2);
    EXPECT_EQ(productInfo.keyActions[1].window, maker.windows[1].data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(maker.windows[0].isNull()) << "the earlier window is released";
    ASSERT_FALSE(maker.windows[1].isNull());
    // Nothing else in the test releases the last window, so it is deleted here.
    delete maker.windows[1].data();
}

// Neither an empty list, a translate-only product, type "1", nor type "2 " with a trailing space
// loads anything, so the type must be exactly "2".
TEST_F(PointerDevicePreload, NothingWithoutASearchPageToPreload) {
    RecordingMaker maker;
    maker.install();
    const std::vector<KeyAction> products[] = {
        {},
        {{"translateClick", "2", "https://t.example/", "", "", nullptr}},
        {{"searchClick", "1", "https://s.example/", "", "", nullptr}},
        {{"searchClick", "2 ", "https://s.example/", "", "", nullptr}},
    };
    for (const auto& actions : products) {
        productInfo.keyActions = actions;
        pointer->preloadPage();
    }
    EXPECT_TRUE(maker.calls.isEmpty());
}

// File, javascript, ftp and data URLs, an empty URL and one without a scheme are all refused. The
// pelorin-page scheme and https (in the test above) are loaded.
TEST_F(PointerDevicePreload, OnlyWebAndOwnPagesAreLoaded) {
    RecordingMaker maker;
    maker.install();
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://s.example/",
                            "data:text/html,<p>x</p>", "", "s.example/no-scheme"}) {
        SCOPED_TRACE(url);
        productInfo.keyActions = {{"searchClick", "2", url, "", "", nullptr}};
        pointer->preloadPage();
        EXPECT_TRUE(maker.calls.isEmpty());
    }
    productInfo.keyActions = {
        {"searchClick", "2", "pelorin-page://app/search.html", "", "", nullptr}};
    pointer->preloadPage();
    ASSERT_EQ(maker.calls.size(), 1);
    delete maker.windows[0].data();
}

// The Pointer factory is picked out of the registered factories by its type. createDevice runs on
// a separate std::thread, yet the new logic must end up in the application's main thread.
TEST(PointerFactoryTest, NewDeviceOnAListenerThreadBelongsToTheGuiThread) {
    registerRequestTypes();
    PointerFactory& factory = *[] {
        for (IDeviceFactory* f : IDeviceFactory::deviceFactoryList()) {
            if (auto* pointer = dynamic_cast<PointerFactory*>(f))
                return pointer;
        }
        return static_cast<PointerFactory*>(nullptr);
    }();
    ASSERT_EQ(factory.name(), "Pointer Factory");

    for (bool ble : {false, true}) {
        SCOPED_TRACE(ble);
        std::unique_ptr<DeviceContext> context(newContext(
            ble ? QStringLiteral("bluetooth-Pen-AABBCC") : QStringLiteral("Acme-Pen-1-2")));
        DeviceIdentification ident =
            ble ? bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7) : hidEntry(2, 1, 0xFF00, 7);
        context->deviceIdent = &ident;
        std::thread listener([&] { factory.createDevice(context.get()); });
        listener.join();

        EXPECT_EQ(context->factory, &factory);
        EXPECT_EQ(context->deviceType, 0);
        ASSERT_NE(dynamic_cast<PointerDevice*>(context->logic), nullptr);
        EXPECT_EQ(context->logic->thread(), QCoreApplication::instance()->thread());
        ASSERT_NE(dynamic_cast<PointerSetting*>(context->setting), nullptr);
        EXPECT_EQ(context->setting->key, context->device->key);
        // The setting must be the same object the config helper hands out for that device key, not
        // a private copy.
        EXPECT_EQ(context->setting,
                  DeviceConfigHelper::instance()->initDeviceSetting(context->device->key, nullptr));
        // The links follow the identity: Bluetooth gives bleLink 1 and usbLink -1, HID the
        // reverse.
        EXPECT_EQ(context->device->status.bleLink, ble ? 1 : -1);
        EXPECT_EQ(context->device->status.usbLink, ble ? -1 : 1);
        EXPECT_NE(context->audioDevice, nullptr);
        // The test deletes the audio device and clears the borrowed pointers before the context is
        // destroyed.
        delete context->audioDevice;
        context->audioDevice = nullptr;
        context->deviceIdent = nullptr;
        context->setting = nullptr;
    }
}

} // namespace
