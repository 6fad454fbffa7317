// The smart mouse's settings queries: DPI choices, hardware switches and the M-key functions.
#include "DeviceQueryFixture.h"

#include "device/BaseSetting.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseDevice.h"
#include "support/DeviceDoubles.h"

#include <QJsonArray>

namespace {
// Fixture for the smart mouse's queries; each case calls useMouse, or only useDevice, before its
// queries, and the members stay null or empty until useMouse runs.
class MouseQueries : public DeviceQueryFixture {
protected:
    /// These queries answer an object, not a text.
    static QJsonObject dataObject(const RestfulResult& result) { return result.object; }

    /// The fixture's device as a mouse (kind 1) with its logic, listener and settings record.
    DeviceContext* useMouse() {
        // The fixture owns the context; useMouse only fills in the mouse parts, so a case that
        // needs a device that is not a mouse calls useDevice alone.
        DeviceContext* context = useDevice();
        // The queries check this kind: with 0 they answer the not-a-mouse messages tested below.
        context->deviceType = 1;
        mouse = new MouseDevice(context);
        context->logic = mouse;
        // Every write the logic makes to the device reaches this recorder, which the write checks
        // read back by the key "write".
        listener = new testsupport::ListenerRecorder(context);
        context->listener = listener;
        // createSetting hands back a record that this fixture owns through the unique_ptr, while
        // the context keeps only a raw pointer to it, so the record must live until the case ends.
        setting.reset(mouse->createSetting());
        context->setting = setting.get();
        return context;
    }
    MouseDevice* mouse = nullptr;
    /// Records every write, bytes per call.
    testsupport::ListenerRecorder* listener = nullptr;
    std::unique_ptr<BaseSetting> setting;
};

// Each query is first called before any device is set up, then on a device of kind 0; all four
// fail with code 1 in both rounds.
TEST_F(MouseQueries, WithoutADeviceOrOnAPointerEveryQueryFails) {
    const QString queries[] = {"device/mouse/dpiConfig", "device/mouse/hardwareSetting",
                               "device/mouse/setHardwareSetting", "device/mouse/setFunctions"};
    for (const QString& name : queries) {
        SCOPED_TRACE(qPrintable(name));
        // Valid-looking parameters go with every call, so the failure can come only from the
        // device check, which must run before any parameter is read.
        const RestfulResult result = call(name, {{"dpi", "800"}, {"functions", "1"}});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, QStringLiteral("当前无设备!"));
    }
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching("No Device when get device setting")
                     .isEmpty());

    // Kind 0 is not a mouse; the DPI query has a message of its own, so the loop below leaves it
    // out.
    useDevice()->deviceType = 0;
    EXPECT_EQ(call("device/mouse/dpiConfig").message,
              QStringLiteral("当前设备不是鼠标设备!获取不到灵敏度设置选项"));
    for (const QString& name : {queries[1], queries[2], queries[3]}) {
        SCOPED_TRACE(qPrintable(name));
        const RestfulResult result = call(name, {{"dpi", "800"}, {"functions", "1"}});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, QStringLiteral("当前设备不是鼠标设备!"));
    }
}

// Before the device reports its status the DPI query still succeeds, with an empty JSON array as
// its data text rather than an object.
TEST_F(MouseQueries, DpiChoicesAreEmptyBeforeTheStatusReport) {
    useMouse();
    const RestfulResult result = call("device/mouse/dpiConfig");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("成功获取"));
    EXPECT_EQ(QJsonDocument::fromJson(result.data.toUtf8()).array(), QJsonArray());
}

TEST_F(MouseQueries, HardwareSettingTellsABluetoothMouse) {
    useMouse();
    const RestfulResult result = call("device/mouse/hardwareSetting");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("成功获取"));
    // The fixture's identification has a uuid: a Bluetooth LE one.
    EXPECT_TRUE(dataObject(result).value("isBlueTooth").toBool());
    EXPECT_EQ(dataObject(result).value("battery").toInt(), -1);
    testDevice().ident.uuid.clear();
    EXPECT_FALSE(dataObject(call("device/mouse/hardwareSetting")).value("isBlueTooth").toBool());
}

// Each parameter given becomes one write to the device, and the answer echoes the full setting,
// with -1 for the values no call has set yet.
TEST_F(MouseQueries, SetHardwareSettingWritesOnlyWhatWasAsked) {
    useMouse();
    const RestfulResult light = call("device/mouse/setHardwareSetting", {{"enableLight", "true"}});
    EXPECT_EQ(light.code, 0);
    EXPECT_EQ(light.message, QStringLiteral("设置成功"));
    // Exactly one frame goes out for the light switch; nothing is written for the other fields.
    EXPECT_EQ(listener->data(QStringLiteral("write")),
              QList<QByteArray>{QByteArray::fromHex("0a032101")});
    EXPECT_EQ(dataObject(light), (QJsonObject{{"iC", ""},
                                              {"dpi", -1},
                                              {"dpiIndex", -1},
                                              {"enableOpenUrl", -1},
                                              {"enableLight", true},
                                              {"isBlueTooth", false},
                                              {"battery", 0}}));

    // The recorder keeps every write, so it is cleared to see only the next call's frame.
    listener->clear();
    // The parse ignores case: "FALSE" is taken as false and sends the open-URL switch's own frame.
    EXPECT_EQ(call("device/mouse/setHardwareSetting", {{"enableOpenUrl", "FALSE"}}).code, 0);
    EXPECT_EQ(listener->data(QStringLiteral("write")),
              QList<QByteArray>{QByteArray::fromHex("0a032300")});

    listener->clear();
    // A DPI that does not parse is reported as 0 but sends nothing to the device.
    const RestfulResult zero = call("device/mouse/setHardwareSetting", {{"dpi", "abc"}});
    EXPECT_EQ(zero.code, 0);
    EXPECT_EQ(dataObject(zero).value("dpi").toInt(), 0);
    EXPECT_TRUE(listener->data(QStringLiteral("write")).isEmpty());

    // An unknown key alone and no parameters at all are two different failures, each with its own
    // message.
    const RestfulResult unrelated = call("device/mouse/setHardwareSetting", {{"colour", "1"}});
    EXPECT_EQ(unrelated.code, 1);
    EXPECT_EQ(unrelated.message, QStringLiteral("请求中没有带有效参数"));
    const RestfulResult none = call("device/mouse/setHardwareSetting");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.message, QStringLiteral("请求没有参数"));
}

// The stored M-key list changes only when the functions key is present; its value is stored as
// given.
TEST_F(MouseQueries, SetFunctionsWithoutTheKeyKeepsTheList) {
    useMouse();
    setting->setValue(QStringLiteral("mKey_functions"), QStringLiteral("5,3;1"));
    const RestfulResult missing = call("device/mouse/setFunctions", {{"other", "1"}});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.message, QStringLiteral("请求中没有带有效参数"));
    EXPECT_EQ(setting->value("mKey_functions").toString(), QStringLiteral("5,3;1"));

    const RestfulResult set = call("device/mouse/setFunctions", {{"functions", "7,8;9"}});
    EXPECT_EQ(set.code, 0);
    EXPECT_EQ(setting->value("mKey_functions").toString(), QStringLiteral("7,8;9"));
    // The answer may carry the list percent-encoded or as it is, and the test accepts either form.
    EXPECT_TRUE(set.data.contains("7%2C8%3B9") || set.data.contains("7,8;9"));

    // An empty value is accepted and clears the stored list to an empty string.
    EXPECT_EQ(call("device/mouse/setFunctions", {{"functions", ""}}).code, 0);
    EXPECT_EQ(setting->value("mKey_functions").toString(), QString());
}

} // namespace
