// The Harlund pointer: its factory with products handed to it, its key table, the double
// press that steps the M key and the three functions the M key offers.

#include "device/pointer/harlund/HarlundPointer.h"
#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "device/DeviceIdentification.h"
#include "device/pointer/common/PointerSetting.h"
#include "device/pointer/harlund/HarlundPointerFactory.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/client/AudioRecordVO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// These match the identification written into the product folder: vid "2B89", pid "0001" and model
// 7.
constexpr int kVid = 0x2B89;
constexpr int kPid = 0x0001;
constexpr int kModel = 7;

HarlundPointerFactory* harlundFactory() {
    for (IDeviceFactory* f : IDeviceFactory::deviceFactoryList()) {
        if (auto* factory = dynamic_cast<HarlundPointerFactory*>(f))
            return factory;
    }
    return nullptr;
}

/// A Harlund pointer made by its factory from a product folder, its requests recorded.
class HarlundPointerTest : public ::testing::Test {
protected:
    // Runs once for the suite. It checks that the factory starts with no products, then writes one
    // product folder into a temporary directory and loads it, so each test's device can match that
    // single product. The directory is static so that it outlives this function.
    static void SetUpTestSuite() {
        HarlundPointerFactory* factory = harlundFactory();
        ASSERT_NE(factory, nullptr);
        factory->initialize();
        ASSERT_EQ(factory->productCount(), 0) << "the factory loads no folder of its own";
        static QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("harlund"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/device.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"md5": "", "device": "Harlund Pen", "identification": [
            {"name": "", "vid": "2B89", "pid": "0001", "usagePage": "FF00", "model": 7}]})");
        file.close();
        factory->loadConfigFolder(QFileInfo(folder), true);
        ASSERT_EQ(factory->productCount(), 1);
    }

    void SetUp() override {
        registerRequestTypes();
        // The test clock is installed so that press() decides how much time passes between
        // presses.
        clock.install();
        static int devices = 0;
        context.reset(newContext(QStringLiteral("Harlund-Pen-%1-%2").arg(kPid).arg(++devices)));
        context->device->vendorId = kVid;
        context->device->productId = kPid;
        context->device->usagePage = 0xFF00;
        context->device->model = kModel;
        // Both link values are set to 5 here so the factory test can see that they are left
        // untouched.
        context->device->status = {-1, 5, 5};
        // The device must match the loaded product before createDevice runs, or the set-up fails.
        ASSERT_TRUE(harlundFactory()->matchProduct(context.get()));
        harlundFactory()->createDevice(context.get());
        pointer = dynamic_cast<HarlundPointerDevice*>(context->logic);
        ASSERT_NE(pointer, nullptr);
        setting = dynamic_cast<PointerSetting*>(context->setting);
        ASSERT_NE(setting, nullptr);
        spy = std::make_unique<QSignalSpy>(pointer, &IDeviceLogic::invokeFunction);
    }

    void TearDown() override {
        delete context->audioDevice;
        context->audioDevice = nullptr;
        context->setting = nullptr;
    }

    /// One press of a key, `after` milliseconds after the one before.
    void press(int key, int after = 1000) {
        clock.now += after;
        feed(*pointer, keyReport(key));
    }

    QStringList takeRequests() { return devicetest::takeRequests(*spy); }

    // Sets the favourites list, the index into it and the chosen function, where -1 means none is
    // chosen.
    void favourites(const char* list, int index, int function = -1) {
        setting->mKey_functions = QString::fromLatin1(list);
        setting->mKey_functionIndex = index;
        setting->mKey_function = function;
    }

    ServicesGuard guard;
    TestClock clock;
    std::unique_ptr<DeviceContext> context;
    HarlundPointerDevice* pointer = nullptr;
    PointerSetting* setting = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

// Checks that the factory keeps type 2, keeps the links at 5 and 5, and creates an audio device;
// typeName fills a record and returns false for a null one.
TEST_F(HarlundPointerTest, FactoryLeavesTypeAndLinksAlone) {
    EXPECT_EQ(harlundFactory()->name(), "Harlund Pointer Factory");
    EXPECT_EQ(context->factory, harlundFactory());
    EXPECT_EQ(context->deviceType, 2);
    EXPECT_EQ(context->device->status.bleLink, 5);
    EXPECT_EQ(context->device->status.usbLink, 5);
    EXPECT_NE(context->audioDevice, nullptr);
    EXPECT_EQ(context->setting->key, context->device->key);

    hid_device_info entry = HidEntry{kVid, kPid, 0xFF00}.info();
    EXPECT_TRUE(harlundFactory()->matchIdentification(&entry));

    AudioRecordVO record;
    EXPECT_TRUE(pointer->typeName(0, &record));
    EXPECT_EQ(record.productname, QStringLiteral("Harlund 翻页笔"));
    EXPECT_FALSE(pointer->typeName(0, nullptr));
}

// Each key goes straight to resolveKey as one click, with no timing involved. With mKey_function
// at 2, keys 0x72 and 0x73 name function 2, the record keys 0x7A and 0x7C send another code when
// the subtitle UI is off, and 0x71 and keys outside the table emit nothing.
TEST_F(HarlundPointerTest, KeyTableOfASinglePress) {
    struct Case {
        int key;
        bool subtitleOff;
        QStringList requests;
    };
    setting->mKey_function = 2;
    const Case cases[] = {
        {0x51, false, {"0 177 Start Record"}},
        {0x74, true, {"0 177 Start Record"}},
        {0x76, false, {"0 177 Start Record"}},
        {0x52, false, {"0 2 Stop Record"}},
        {0x75, false, {"0 2 Stop Record"}},
        {0x77, false, {"0 2 Stop Record"}},
        {0x72, false, {"2 1 M Start"}},
        {0x73, false, {"2 2 M Stop"}},
        {0x7A, false, {"1 113 Start Record"}},
        {0x7A, true, {"1 49 Start Record"}},
        {0x7C, false, {"1 113 Start Record"}},
        {0x7C, true, {"1 49 Start Record"}},
        {0x7B, false, {"1 2 Stop Record"}},
        {0x7D, false, {"1 2 Stop Record"}},
        {0x78, false, {"6 4 Volume Up"}},
        {0x79, false, {"6 8 Volume Down"}},
        {0x71, false, {}},
        {0x20, false, {}},
        {0x29, false, {}},
        {0x30, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << c.subtitleOff);
        setting->subtitle_ui_disable = c.subtitleOff;
        // Only subtitle_ui_disable follows the case; the identify flag is set to the opposite
        // value.
        setting->subtitle_ui_identify_disable = !c.subtitleOff;
        KeyEvent event;
        event.clickCount = 1;
        event.key = c.key;
        EXPECT_FALSE(pointer->resolveKey(event));
        EXPECT_EQ(takeRequests(), c.requests);
    }
    // A KeyEvent left without a click count emits nothing, even for a volume key.
    KeyEvent none;
    none.key = 0x78;
    pointer->resolveKey(none);
    EXPECT_TRUE(takeRequests().isEmpty()) << "no click";
}

// A second press of the record key one second later counts as a repeat and emits nothing, while
// every volume press emits again.
TEST_F(HarlundPointerTest, RepeatedKeys) {
    press(0x51);
    press(0x51);
    EXPECT_EQ(takeRequests(), QStringList{"0 177 Start Record"}) << "the second press is a repeat";
    press(0x78);
    press(0x78);
    press(0x78);
    EXPECT_EQ(takeRequests(), QStringList({"6 4 Volume Up", "6 4 Volume Up", "6 4 Volume Up"}));
}

// Traced: in "0,1,2" at index 0, two presses 300 ms apart move to index 1, whose entry "1" gives M
// function 3.
TEST_F(HarlundPointerTest, QuickDoublePressStepsTheFavourites) {
    favourites("0,1,2", 0);
    press(0x71);
    EXPECT_TRUE(takeRequests().isEmpty());
    press(0x71, 300);
    EXPECT_EQ(setting->mKey_functionIndex, 1);
    EXPECT_EQ(takeRequests(), QStringList{"5 1 M Key clicked"});
    EXPECT_EQ(pointer->currentMKeyFunction(), 3);

    press(0x78);
    takeRequests();
    press(0x71);
    // A second press 600 ms after the first is too slow, so nothing steps.
    press(0x71, 600);
    EXPECT_EQ(setting->mKey_functionIndex, 1) << "too slow";
    EXPECT_TRUE(takeRequests().isEmpty());

    // Each of these presses comes 300 ms after the one before and pairs with it: index 1 moves to
    // 2 and then wraps to 0, with one request per step.
    press(0x71, 300);
    press(0x71, 300);
    EXPECT_EQ(setting->mKey_functionIndex, 0) << "three entries: from the last to the first";
    EXPECT_EQ(takeRequests().size(), 2);
}

// With function 1 chosen, the first double press only clears it to -1 and keeps index 0; the next
// double press steps the index to 1, and both emit the same request.
TEST_F(HarlundPointerTest, DoublePressClearsAChosenFunctionFirst) {
    favourites("0,1,2", 0, 1);
    press(0x71);
    press(0x71, 300);
    EXPECT_EQ(setting->mKey_function, -1);
    EXPECT_EQ(setting->mKey_functionIndex, 0);
    press(0x71, 300);
    EXPECT_EQ(setting->mKey_functionIndex, 1);
    EXPECT_EQ(takeRequests(), QStringList({"5 1 M Key clicked", "5 1 M Key clicked"}));
}

// An empty list makes the double press send a warning notification instead, leaving the index and
// the function unchanged.
TEST_F(HarlundPointerTest, DoublePressWithoutFavouritesWarns) {
    favourites("", 0);
    press(0x71);
    press(0x71, 300);
    EXPECT_EQ(takeRequests(),
              QStringList{"5 65536 " + TNotify::tr("没有设置常用功能, 无法切换，请设置后再尝试!")});
    EXPECT_EQ(setting->mKey_functionIndex, 0);
    EXPECT_EQ(setting->mKey_function, -1);
}

TEST_F(HarlundPointerTest, MKeyOffersThreeFunctions) {
    struct Case {
        const char* list;
        int index;
        int function;
        int expected;
    };
    // The mapping traced from the cases: choice 0 gives 4, 1 gives 3, 2 gives 2 and 3 gives -1,
    // whether the choice comes from mKey_function with index -1 or from the list entry at the
    // index. "x" reads as choice 0, like an empty entry, and an index of -1 or one past the list
    // gives -1.
    const Case cases[] = {
        {"", -1, 0, 4},        {"", -1, 1, 3},    {"", -1, 2, 2},
        {"", -1, 3, -1},    // no fourth function
        {"0,,2", 1, -1, 4}, // an empty entry reads as choice 0
        {"0,,2", 2, -1, 2},    {"2,1", 1, -1, 3}, {"0,1,2", 3, -1, -1}, // index past the list
        {"0,1,2", -1, -1, -1}, {"", 0, -1, -1},   {"x,1", 0, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " " << c.index << " " << c.function);
        favourites(c.list, c.index, c.function);
        EXPECT_EQ(pointer->currentMKeyFunction(), c.expected);
    }

    // "0,,2" counts as three entries, so stepping from index 2 wraps to 0.
    favourites("0,,2", 2);
    press(0x71);
    press(0x71, 300);
    EXPECT_EQ(setting->mKey_functionIndex, 0) << "three entries, two commas in a row";
}

} // namespace
