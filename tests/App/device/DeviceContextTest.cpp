/*
 * Tests DeviceContext, the per-device record, and the objects around it. ContextContainer and
 * IContextBinder hold a context pointer, and a binder passes each new context on to the binders
 * bound to it. DeviceHardwareInfo is built from a hidapi entry or from a Bluetooth device and
 * compares its status values. FunctionImpl puts itself into the context it is given, and each
 * dispatch it makes records the type, flags and label that isVoiceFunctionOn reads. The teardown
 * tests use recorders that report when they are destroyed, to check the order in which deleting a
 * context stops the listener, frees the logic and frees the hardware record.
 */
#include "DeviceTestSupport.h"

#include "device/BaseSetting.h"
#include "device/ContextContainer.h"
#include "device/IContextBinder.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/common/HidHelper.h"

#include "support/TestSupport.h"

#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <hidapi.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace devicetest;

namespace {

// ---------------------------------------------------------------------------------------------
// The record

TEST(DeviceContext, FreshContext) {
    DeviceContext context;
    // A fresh context has deviceType 2, and every pointer in it is null.
    EXPECT_EQ(context.deviceType, 2);
    EXPECT_EQ(context.factory, nullptr);
    EXPECT_EQ(context.device, nullptr);
    EXPECT_EQ(context.product, nullptr);
    EXPECT_EQ(context.productInfo, nullptr);
    EXPECT_EQ(context.deviceIdent, nullptr);
    EXPECT_EQ(context.selectedAction, nullptr);
    EXPECT_EQ(context.setting, nullptr);
    EXPECT_EQ(context.logic, nullptr);
    EXPECT_EQ(context.listener, nullptr);
    EXPECT_EQ(context.systemListener, nullptr);
    EXPECT_EQ(context.audioDevice, nullptr);
    EXPECT_EQ(context.functionImpl, nullptr);
    EXPECT_EQ(context.speakerFunc, nullptr);
    EXPECT_EQ(int(context.messageType), 0);
    EXPECT_EQ(int(context.flags), 0);
    EXPECT_FALSE(context.assistantTyping);
    EXPECT_FALSE(context.translateLimited);
    // With no productInfo, isFunctionEnabled returns whatever default it is given.
    EXPECT_TRUE(context.isFunctionEnabled(true, QStringLiteral("is_usbhelper")));
    EXPECT_FALSE(context.isFunctionEnabled(false, QStringLiteral("is_usbhelper")));
    EXPECT_FALSE(context.isVoiceFunctionOn());
    EXPECT_TRUE(context.keyActionWindows().isEmpty());
}

// The enable list wins over the disable list, and case is ignored. The lists are searched as plain
// text, so a longer name that contains the word also counts: "enable_hidden" enables "enable_hid".
// When neither list has the word, the default decides.
TEST(DeviceContext, FunctionSwitchesEnableOverDisable) {
    struct Case {
        const char* enable;
        const char* disable;
        const char* word;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"is_usbhelper,enable_hid", "", "enable_hid", false, true},
        {"", "enable_hid", "enable_hid", true, false},
        {"enable_hid", "enable_hid", "enable_hid", false, true},
        {"ENABLE_HID", "", "enable_hid", false, true},
        {"", "", "enable_hid", true, true},
        {"", "", "enable_hid", false, false},
        {"enable_hidden", "", "enable_hid", false, true},
        {"", "enable_systemListen2", "enable_systemListen", true, false},
    };
    for (const Case& c : cases) {
        ProductInfo info;
        info.enableFunctions = QString::fromUtf8(c.enable);
        info.disableFunctions = QString::fromUtf8(c.disable);
        DeviceContext context;
        context.productInfo = &info;
        EXPECT_EQ(context.isFunctionEnabled(c.defaultValue, QString::fromUtf8(c.word)), c.expected)
            << c.enable << " / " << c.disable << " / " << c.word;
    }
}

// Each dispatch overwrites the type, flags and msg in the context. Voice is on only for types 0,
// 1, 7, 8 and 16 with Flag_On set. Flag_Off or Flag_None turns it off, and so do types 2, 22,
// 10001 and -1.
TEST(DeviceContext, VoiceFunctionFollowsTheLastDispatch) {
    struct Case {
        int type;
        unsigned flags;
        bool on;
    } cases[] = {
        {0, Flag_On, true},      {1, Flag_On, true},   {7, Flag_On | Flag_Asr, true},
        {8, Flag_On, true},      {16, Flag_On, true},  {7, Flag_Off, false},
        {7, Flag_None, false},   {22, Flag_On, false}, {2, Flag_On, false},
        {10001, Flag_On, false}, {-1, Flag_On, false},
    };
    DeviceContext context;
    // The constructor puts the dispatcher into context.functionImpl, which is what the next line
    // checks.
    FunctionImpl* dispatcher = new FunctionImpl(nullptr, &context);
    EXPECT_EQ(context.functionImpl, dispatcher);
    for (const Case& c : cases) {
        dispatcher->invokeFunction(PelorinActionType(c.type), PelorinFunctionFlags(c.flags),
                                   QStringLiteral("label"));
        EXPECT_EQ(int(context.messageType), c.type);
        EXPECT_EQ(unsigned(context.flags), c.flags);
        EXPECT_EQ(context.msg, QStringLiteral("label"));
        EXPECT_EQ(context.isVoiceFunctionOn(), c.on) << c.type << " " << c.flags;
    }
}

TEST(DeviceContext, KeyActionWindowsSkipActionsWithoutOne) {
    // The pointers serve only as two distinct addresses to compare, and are never used as windows.
    int pages[2];
    auto* first = reinterpret_cast<WebWindow*>(&pages[0]);
    auto* second = reinterpret_cast<WebWindow*>(&pages[1]);
    ProductInfo info;
    info.keyActions = {KeyAction{}, KeyAction{}, KeyAction{}};
    info.keyActions[0].window = first;
    info.keyActions[2].window = second;
    DeviceContext context;
    context.productInfo = &info;
    // The action at index 1 has no window, so the list holds only the two set windows, in action
    // order.
    EXPECT_EQ(context.keyActionWindows(), (QList<WebWindow*>{first, second}));
}

// ---------------------------------------------------------------------------------------------
// Holders of a context

TEST(ContextContainer, SettingValueNeedsAContextWithASetting) {
    // settingValue needs both a context and a setting in it, and an unknown field still gives an
    // invalid value.
    ContextContainer holder;
    EXPECT_FALSE(holder.settingValue(QStringLiteral("deviceName")).isValid());

    DeviceContext context;
    holder.setContext(&context);
    EXPECT_EQ(holder.context(), &context);
    EXPECT_FALSE(holder.settingValue(QStringLiteral("deviceName")).isValid());

    BaseSetting setting;
    context.setting = &setting;
    EXPECT_EQ(holder.settingValue(QStringLiteral("deviceName")).toString(),
              QStringLiteral("unknown"));
    EXPECT_EQ(holder.settingValue(QStringLiteral("translation_fontSize")).toInt(), 9);
    EXPECT_FALSE(holder.settingValue(QStringLiteral("noSuchField")).isValid());
}

/// Counts its notices; the first one may bind a further binder to `parent` mid-walk.
class CountingBinder : public IContextBinder {
public:
    // The first notice binds bindOnChange to the parent and then clears it, so it binds at most
    // once.
    void onContextChanged() override {
        ++changes;
        if (bindOnChange && parent) {
            parent->bind(bindOnChange);
            bindOnChange = nullptr;
        }
    }
    int changes = 0;
    IContextBinder* parent = nullptr;
    IContextBinder* bindOnChange = nullptr;
};

// setContext stores the context, then notifies every bound binder over a copy of its list, but
// never the binder itself. A binder added during the walk is left out of that walk.
TEST(IContextBinder, HandsTheContextOnOverACopyOfItsBinders) {
    DeviceContext context;
    CountingBinder top, first, second, late;

    top.setContext(&context);
    EXPECT_EQ(top.context(), &context) << "without binders it only stores";
    EXPECT_EQ(top.changes, 0);

    top.bind(&first);
    top.bind(&second);
    // Binding during the walk grows the list; the walk goes on over the copy it took.
    first.parent = &top;
    first.bindOnChange = &late;
    // Enough binders that the list reallocates when the walk adds one.
    std::vector<std::unique_ptr<CountingBinder>> more;
    // Fourteen more binders on top of the two force the list to reallocate when late is added
    // during the walk.
    for (int i = 0; i < 14; ++i) {
        more.push_back(std::make_unique<CountingBinder>());
        top.bind(more.back().get());
    }

    top.setContext(&context);
    EXPECT_EQ(top.changes, 0) << "the binder does not notify itself";
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(second.context(), &context);
    for (const auto& binder : more)
        EXPECT_EQ(binder->changes, 1);
    EXPECT_EQ(late.changes, 0) << "bound during the walk: reached from the next one on";
    EXPECT_EQ(late.context(), nullptr);

    // The next walk reaches late and passes on null to every binder, first included.
    top.setContext(nullptr);
    EXPECT_EQ(late.changes, 1);
    EXPECT_EQ(first.context(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Hardware record

TEST(DeviceHardwareInfo, FromAHidEntry) {
    wchar_t maker[] = L"Acme";
    wchar_t productName[] = L"Pointer";
    wchar_t serial[] = L"S1";
    char path[] = "/dev/hidraw3";
    // The record's key joins manufacturer, product, product id and vendor id in decimal, so 0x00BA
    // and 0x046D become 186 and 1133. The model stays NoModelRead until it is read.
    hid_device_info entry{};
    entry.vendor_id = 0x046D;
    entry.product_id = 0x00BA;
    entry.manufacturer_string = maker;
    entry.product_string = productName;
    entry.serial_number = serial;
    entry.path = path;
    entry.usage_page = 0xFF00;
    entry.interface_number = 2;

    const DeviceHardwareInfo info(&entry);
    EXPECT_EQ(info.key, QStringLiteral("Acme-Pointer-186-1133"));
    EXPECT_EQ(info.serialNumber, QStringLiteral("S1"));
    EXPECT_EQ(info.path, QStringLiteral("/dev/hidraw3"));
    EXPECT_EQ(info.usagePage, 0xFF00);
    EXPECT_EQ(info.interfaceNumber, 2);
    EXPECT_EQ(info.model, DeviceHardwareInfo::NoModelRead);
    EXPECT_FALSE(info.isBluetooth());

    hid_device_info blank{};
    blank.vendor_id = 0x046D;
    blank.product_id = 0x00BA;
    // Missing strings leave empty parts but keep both dashes.
    EXPECT_EQ(DeviceHardwareInfo(&blank).key, QStringLiteral("--186-1133"));
    blank.product_id = 0;
    // A zero product id marks the entry as Bluetooth.
    EXPECT_TRUE(DeviceHardwareInfo(&blank).isBluetooth()) << "a HID entry without product id";

    // A null entry gives empty fields, and the name is empty rather than null.
    const DeviceHardwareInfo none(static_cast<const hid_device_info*>(nullptr));
    EXPECT_FALSE(none.name.isNull());
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_TRUE(none.key.isEmpty());
}

// The address is the text after the "-" in deviceId, and the Bluetooth device is kept whole.
TEST(DeviceHardwareInfo, FromABluetoothDevice) {
    WinRtBleDevice device;
    device.deviceId = QStringLiteral("BluetoothLE#hci0-AA:BB:CC:DD:EE:FF");
    device.deviceName = QStringLiteral("Pen");
    const DeviceHardwareInfo info(device);
    EXPECT_EQ(info.name, QStringLiteral("Pen"));
    EXPECT_EQ(info.address, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_EQ(info.bleDevice.deviceId, device.deviceId);
    EXPECT_TRUE(info.isBluetooth());
}

// A fresh status is {-1, -1, 1}. updateStatus stores its first argument and returns whether it
// differs from the second, so {50, 1, -1} against {50, 1, 1} returns true.
TEST(DeviceHardwareInfo, StatusComparesWithTheGivenOldValue) {
    DeviceHardwareInfo info;
    EXPECT_EQ(info.status, (DeiveStatus{-1, -1, 1}));
    EXPECT_FALSE(info.updateStatus(DeiveStatus{50, 1, -1}, DeiveStatus{50, 1, -1}));
    EXPECT_EQ(info.status, (DeiveStatus{50, 1, -1})) << "stored even when equal";
    EXPECT_TRUE(info.updateStatus(DeiveStatus{50, 1, -1}, DeiveStatus{50, 1, 1}));
    EXPECT_TRUE(info.updateStatus(DeiveStatus{40, 1, 1}, DeiveStatus{50, 1, 1}));
    EXPECT_EQ(DeviceHardwareInfo::batteryText(DeiveStatus{73, 1, 1}),
              QStringLiteral("battery : 73 ,"));
}

TEST(DeiveStatus, TravelsInVariantsUnderBothNames) {
    // After registration, both type names map to the same id, and variants holding the status
    // compare by value.
    DeiveStatus::registerMetaType();
    EXPECT_EQ(QMetaType::type("DeiveStatus"), qMetaTypeId<DeiveStatus>());
    EXPECT_EQ(QMetaType::type("HidDeiveStatus"), qMetaTypeId<DeiveStatus>());
    const QVariant a = QVariant::fromValue(DeiveStatus{20, 1, -1});
    EXPECT_EQ(a, QVariant::fromValue(DeiveStatus{20, 1, -1}));
    EXPECT_NE(a, QVariant::fromValue(DeiveStatus{21, 1, -1}));
    EXPECT_EQ(a.value<DeiveStatus>().battery, 20);
}

// ---------------------------------------------------------------------------------------------
// Teardown

/// A listener thread that keeps calling into its device's logic until it is stopped.
class BusyListener : public IDeviceListener {
public:
    using IDeviceListener::IDeviceListener;
    void startListen() override { start(); }
    void stopListen() override { stop = true; }
    // Until stopListen is called, the thread reads the logic and device pointers through the
    // context every millisecond.
    void run() override {
        while (!stop) {
            if (context()->logic && context()->device)
                reads += context()->device->model;
            msleep(1);
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
};

/// A hardware record that reports its deletion.
class WatchedHardware : public DeviceHardwareInfo {
public:
    explicit WatchedHardware(bool* deleted) : deleted(deleted) {}
    // Sets the flag when destroyed, so a test can see when the context frees its hardware record.
    ~WatchedHardware() override { *deleted = true; }
    bool* deleted;
};

// Deleting the context stops the listener and waits for its thread before freeing the logic, and
// frees the logic before the hardware record. It also frees the dispatcher and schedules the
// listener object for deferred deletion.
TEST(DeviceContextTeardown, ListenerEndsBeforeTheLogicGoesAndTheLogicBeforeTheHardware) {
    bool threadEnded = false;
    bool deviceAlive = false;
    bool hardwareDeleted = false;
    auto* context = new DeviceContext;
    context->device = new WatchedHardware(&hardwareDeleted);
    auto* listener = new BusyListener(context);
    context->listener = listener;
    // At the moment the logic is destroyed: had the listener thread ended, was the hardware
    // record still there?
    auto* logic = new testsupport::LogicRecorder(context);
    QPointer<IDeviceListener> running = listener;
    // Runs inside the logic's destruction, recording the listener thread's state and whether the
    // hardware record is still set at that moment.
    logic->onDestroyed = [&threadEnded, &deviceAlive, running, context] {
        threadEnded = running && running->isFinished();
        deviceAlive = context->device != nullptr;
    };
    context->logic = logic;
    QPointer<FunctionImpl> dispatcher = new FunctionImpl(nullptr, context);
    QPointer<IDeviceListener> watched = listener;
    listener->startListen();
    // Waits until the thread is really reading through the context, so that deleting the context
    // meets a running listener.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener->reads > 0; }));

    delete context;

    EXPECT_TRUE(threadEnded) << "the logic was freed while the listener thread ran";
    EXPECT_TRUE(deviceAlive) << "the hardware record went before the logic";
    EXPECT_TRUE(hardwareDeleted);
    EXPECT_TRUE(dispatcher.isNull());
    ASSERT_FALSE(watched.isNull()) << "the listener object is deleted on its event loop";
    // The listener object only goes away once deferred deletes are processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// The context deletes its hardware record, but leaves the setting alone. A system listener is also
// stopped and scheduled for deferred deletion.
TEST(DeviceContextTeardown, DeletesOnlyWhatIsSet) {
    bool hardwareDeleted = false;
    {
        DeviceContext context;
        context.device = new WatchedHardware(&hardwareDeleted);
        BaseSetting setting;
        context.setting = &setting; // the settings store's, not the context's
    }
    EXPECT_TRUE(hardwareDeleted);

    QPointer<IDeviceListener> systemListener;
    {
        DeviceContext context;
        auto* listener = new testsupport::ListenerRecorder(&context);
        context.systemListener = listener;
        systemListener = listener;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(systemListener.isNull());
}

} // namespace
