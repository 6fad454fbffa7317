// A new mouse: the factory's set-up, the settings defaults under each system version and
// product, the recording kind and the mirrored key codes.

#include "LogicTestSupport.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceIdentification.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseFactory.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/client/AudioRecordVO.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <memory>
#include <thread>

using namespace devicetest;

namespace {

class MouseCreate : public ::testing::Test {
protected:
    // The context's productInfo points at the fixture's product, so a case can fill that product's
    // fields before calling create().
    void SetUp() override {
        registerRequestTypes();
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        mouse = new MouseDevice(context.get());
        context->logic = mouse;
        context->productInfo = &product;
    }

    // The new setting goes through dynamic_cast, so a setting of another type yields null, which
    // the version cases assert against. The caller owns the result.
    std::unique_ptr<MouseSetting> create() {
        return std::unique_ptr<MouseSetting>(dynamic_cast<MouseSetting*>(mouse->createSetting()));
    }

    void setVersion(DeviceServices::OsVersion version) {
        // The version hook returns the fixed value, so createSetting sees the version a row
        // chooses instead of the host's.
        DeviceServices::instance().osVersion = [version] { return version; };
    }

    ServicesGuard guard;
    std::unique_ptr<DeviceContext> context;
    MouseDevice* mouse = nullptr;
    ProductInfo product;
};

// Each row gives a version and the typing output mode and Windows 11 flag it must yield. By the
// rows: mode 1 before Windows 10, mode 2 from Windows 10 on, the flag set from build 22000 on, and
// mode 0 with no flag when the version call is not found.
TEST_F(MouseCreate, TypingOutputFollowsTheSystemVersion) {
    struct Row {
        const char* name;
        DeviceServices::OsVersion version;
        int outputMode;
        bool win11;
    };
    const Row rows[] = {
        {"before Windows 10", {true, false, 6, 1, 7601}, 1, false},
        {"Windows 10", {false, true, 10, 0, 19045}, 2, false},
        {"Windows 11", {false, true, 10, 0, 22000}, 2, true},
        {"later Windows 11", {false, true, 10, 0, 26100}, 2, true},
        {"version call not found", {false, false, 0, 0, 0}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setVersion(row.version);
        auto setting = create();
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->asr_typingOutputMode, row.outputMode);
        EXPECT_EQ(setting->isWin11, row.win11);
    }
}

// Without a version set by the case, both fields must equal those of a default-constructed
// MouseSetting.
TEST_F(MouseCreate, ThisSystemKeepsTheRecordDefaults) {
    auto setting = create();
    const MouseSetting defaults;
    EXPECT_EQ(setting->asr_typingOutputMode, defaults.asr_typingOutputMode);
    EXPECT_EQ(setting->isWin11, defaults.isWin11);
}

// mKey_function is 7 for every model. The list differs only after the ';': "21" for model 280 and
// "11" otherwise. NoModelRead gets the same list as 281.
TEST_F(MouseCreate, MKeyListByModel) {
    for (int model : {280, 281, DeviceHardwareInfo::NoModelRead}) {
        SCOPED_TRACE(model);
        context->device->model = model;
        auto setting = create();
        EXPECT_EQ(setting->mKey_function, 7);
        EXPECT_EQ(setting->mKey_functions, model == 280 ? "7,8,16;21" : "7,8,16;11");
    }
}

// The order of layers is shown by the values. The version gives isWin11 true and would give mode
// 2, but the product's user setting overrides that mode to 1. The product's mouse buttons come
// last, so 9 beats the user setting's 3 for voiceKeyLong_function. The unknown key noSuchField is
// ignored without failing creation.
TEST_F(MouseCreate, ProductValuesComeAfterTheSystemAndButtonsLast) {
    setVersion({false, true, 10, 0, 22000});
    product.userSetting =
        QJsonObject{{"asr_typingOutputMode", 1}, {"voiceKeyLong_function", 3}, {"noSuchField", 5}};
    product.mouseButtons = QJsonObject{{"voiceKeyLong_function", 9}, {"aiKeyShort_function", 4}};
    auto setting = create();
    EXPECT_EQ(setting->asr_typingOutputMode, 1);
    EXPECT_TRUE(setting->isWin11);
    EXPECT_EQ(setting->voiceKeyLong_function, 9);
    EXPECT_EQ(setting->aiKeyShort_function, 4);
}

// With a null record typeName returns false. Type 1 returns true but leaves productname empty.
// Only type 0 fills in the product name.
TEST_F(MouseCreate, RecordingKindAndMirroredKeys) {
    AudioRecordVO record;
    EXPECT_FALSE(mouse->typeName(0, nullptr));
    EXPECT_TRUE(mouse->typeName(1, &record));
    EXPECT_TRUE(record.productname.isEmpty());
    EXPECT_TRUE(mouse->typeName(0, &record));
    EXPECT_EQ(record.productname, QStringLiteral("翻页笔"));

    // Each pair maps both ways, e.g. 35 to 39 and 39 to 35. Codes around and between the pairs,
    // such as 37 and 38, pass through unchanged.
    const std::pair<int, int> pairs[] = {{35, 39}, {36, 40}, {65, 67}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(MouseDevice::remapKeyCode(pair.first), pair.second);
        EXPECT_EQ(MouseDevice::remapKeyCode(pair.second), pair.first);
    }
    for (int code : {0, 34, 37, 38, 41, 66, 68, 255})
        EXPECT_EQ(MouseDevice::remapKeyCode(code), code);
    // Before any status is read, the mouse reports DPI 0 and no DPI steps.
    EXPECT_EQ(mouse->currentDpi(), 0);
    EXPECT_TRUE(mouse->dpis().isEmpty());
}

TEST(MouseFactoryTest, NewMouseOnAListenerThread) {
    registerRequestTypes();
    MouseFactory* factory = nullptr;
    int position = 0;
    for (IDeviceFactory* f : IDeviceFactory::deviceFactoryList()) {
        ++position;
        if ((factory = dynamic_cast<MouseFactory*>(f)))
            break;
    }
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->name(), "Mouse Factory");

    // Each pass creates a device over HID and over BLE. creation runs on a separate std::thread
    // that is joined, so the checks below see its finished result.
    for (bool ble : {false, true}) {
        SCOPED_TRACE(ble);
        std::unique_ptr<DeviceContext> context(newContext(
            ble ? QStringLiteral("bluetooth-Mouse-AABBCC") : QStringLiteral("Acme-Mouse-1-2")));
        DeviceIdentification ident =
            ble ? bleEntry("{0000fff1-0000-1000-8000-00805f9b34fb}", 7) : hidEntry(2, 1, 0xFF00, 7);
        context->deviceIdent = &ident;
        std::thread listener([&] { factory->createDevice(context.get()); });
        listener.join();

        EXPECT_EQ(context->factory, factory);
        EXPECT_EQ(context->deviceType, 1);
        ASSERT_NE(dynamic_cast<MouseDevice*>(context->logic), nullptr);
        // Though created on the listener thread, the logic object must end up with the
        // application's thread affinity.
        EXPECT_EQ(context->logic->thread(), QCoreApplication::instance()->thread());
        auto* setting = dynamic_cast<MouseSetting*>(context->setting);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->mKey_function, 7);
        EXPECT_EQ(context->setting->key, context->device->key);
        // The link actually used reads 1 and the other reads -1.
        EXPECT_EQ(context->device->status.bleLink, ble ? 1 : -1);
        EXPECT_EQ(context->device->status.usbLink, ble ? -1 : 1);
        EXPECT_NE(context->audioDevice, nullptr);
        delete context->audioDevice;
        context->audioDevice = nullptr;
        // ident is local to the loop body, so the context's pointer to it is cleared before it
        // goes out of scope.
        context->deviceIdent = nullptr;
        context->setting = nullptr;
    }
}

} // namespace
