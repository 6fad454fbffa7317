// The key-report path every device logic shares: click counting, the model check, SDK mode,
// the requests held back for products that end voice flows on silence, and the key-function
// settings.

#include "LogicTestSupport.h"
#include "device/BaseSetting.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

using namespace devicetest;

namespace {

class KeyEventBase : public ::testing::Test {
protected:
    // The ServicesGuard member was built before this runs, so it holds the services as they were
    // before the clock is installed, and it puts them back when the fixture is destroyed.
    void SetUp() override {
        registerRequestTypes();
        clock.install();
        context.reset(newContext());
        logic = new testsupport::LogicRecorder(context.get());
        // A resolved key leaves the count as it is unless a case says it resets it.
        logic->answer(QStringLiteral("resolveKey"), false);
        context->logic = logic;
        context->setting = &setting;
        context->productInfo = &productInfo;
    }

    ServicesGuard guard;
    TestClock clock;
    std::unique_ptr<DeviceContext> context;
    /// What the base handed to the device class.
    QList<KeyEvent> resolved() const { return logic->events(QStringLiteral("resolveKey")); }
    QList<KeyEvent> sdk() const { return logic->events(QStringLiteral("handleSdkKey")); }
    QList<int> statusLengths() const { return logic->values(QStringLiteral("statusChanged")); }
    // keyReport puts the battery at byte 3, so reading byte 3 of each frame given to the status
    // handling recovers the value that was fed.
    QList<int> statusBattery() const {
        QList<int> battery;
        for (const QByteArray& report : logic->data(QStringLiteral("statusChanged")))
            battery << uchar(report.at(3));
        return battery;
    }

    testsupport::LogicRecorder* logic = nullptr;
    BaseSetting setting;
    ProductInfo productInfo;
};

// The interval of a report is measured from the previous report of the same key, and a different
// key restarts the count at 1. At 1,000,500 the key 0x30 therefore reports count 1 with interval
// 150, the last interval kept, not the 200 ms that passed. Its second press at 1,000,900 then
// measures 400 ms from 1,000,500.
TEST_F(KeyEventBase, SameKeyCountsUpAndAnotherKeyStartsAgain) {
    struct Step {
        qint64 at;
        int key;
        int count;
        int interval;
    };
    const Step steps[] = {{1'000'000, 0x29, 1, 0},
                          {1'000'150, 0x29, 2, 150},
                          {1'000'300, 0x29, 3, 150},
                          {1'000'500, 0x30, 1, 150},
                          {1'000'900, 0x30, 2, 400}};
    for (const Step& step : steps) {
        clock.now = step.at;
        feed(*logic, keyReport(step.key));
    }
    ASSERT_EQ(resolved().size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(resolved()[i].key, steps[i].key);
        EXPECT_EQ(resolved()[i].clickCount, steps[i].count);
        EXPECT_EQ(resolved()[i].clickIntervel, steps[i].interval);
    }
}

// The two times differ by only 0x20 ms, but their low 32 bits are 0xFFFFFFF0 and 0x10. The
// expected 0x20 holds only if the difference is taken over the full 64-bit values.
TEST_F(KeyEventBase, IntervalSurvivesTheLow32BitsWrapping) {
    clock.now = 0xFFFFFFF0LL;
    feed(*logic, keyReport(0x41));
    clock.now = 0x100000010LL;
    feed(*logic, keyReport(0x41));
    ASSERT_EQ(resolved().size(), 2);
    EXPECT_EQ(resolved()[1].clickIntervel, 0x20);
}

// With resolveKey answering true, the base resets after the first press, so the second press of
// the same key reports count 1 instead of 2.
TEST_F(KeyEventBase, ResolvedKeyResetsTheCount) {
    logic->answer(QStringLiteral("resolveKey"), true);
    feed(*logic, keyReport(0x29));
    feed(*logic, keyReport(0x29));
    ASSERT_EQ(resolved().size(), 2);
    EXPECT_EQ(resolved()[1].clickCount, 1);
}

// Key 0 means the report carries no key: nothing reaches resolveKey, but the status handling still
// receives the frame, and the battery 77 is read from byte 3.
TEST_F(KeyEventBase, ReportWithoutKeyOnlyUpdatesStatus) {
    feed(*logic, keyReport(0, 77));
    EXPECT_TRUE(resolved().isEmpty());
    ASSERT_EQ(statusBattery().size(), 1);
    EXPECT_EQ(statusBattery()[0], 77);
}

// The status handling reads a zero-padded copy but is told the frame's own length, so each
// device class can refuse a frame too short for it.
TEST_F(KeyEventBase, ShortFramesArePaddedKeepTheirLengthAndCarryNoKey) {
    // Only four bytes long, shorter than the 32-byte report, so byte 3 (0x50) is the last real
    // byte.
    const uchar frame[] = {0x01, 0x02, 0x03, 0x50};
    logic->handleData(frame, 4);
    // A zero length, a null pointer with length 12 and a negative length each still reach the
    // status handling, all with length 0, as the expected {4, 0, 0, 0} shows.
    logic->handleData(frame, 0);
    logic->handleData(nullptr, 12);
    logic->handleData(frame, -3);
    EXPECT_TRUE(resolved().isEmpty());
    EXPECT_EQ(statusLengths(), QList<int>({4, 0, 0, 0}));
    EXPECT_EQ(statusBattery()[0], 0x50);
}

// The model is read only when the vendor and product ids are set and the model is still 0. Byte 7
// = 0x50 gives 5 from its high nibble, and the notice carries the type, the old model 0 and the
// new model 5.
TEST_F(KeyEventBase, ModelIsReadOnceForAHidDeviceWithoutOne) {
    QSignalSpy spy(logic, &IDeviceLogic::notifyChange);
    context->device->vendorId = 0x1234;
    context->device->productId = 0x5678;
    context->device->model = 0;
    QByteArray report = keyReport(0);
    report[7] = char(0x50); // model 5 in the high nibble of byte 7
    feed(*logic, report);
    EXPECT_EQ(context->device->model, 5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<NotifyType>(), Notify_ModelChanged);
    EXPECT_EQ(spy[0][1].toInt(), 0);
    EXPECT_EQ(spy[0][2].toInt(), 5);

    // The model is now 5 and no longer 0, so the same report changes nothing and sends no second
    // notice.
    feed(*logic, report);
    EXPECT_EQ(spy.count(), 1) << "a known model is not read again";
}

// In key mode 1 the report with key 0 sends nothing at all. Key 0x4B goes only to handleSdkKey and
// the dataKey JSON, never to resolveKey or the status handling. The JSON gives the key both as a
// decimal number and as a lower-case hex string.
TEST_F(KeyEventBase, SdkModeSendsKeysToTheClientOnly) {
    QSignalSpy spy(logic, &IDeviceLogic::dataKey);
    logic->setKeyMode(1);
    feed(*logic, keyReport(0));
    feed(*logic, keyReport(0x4B, 60));
    EXPECT_TRUE(resolved().isEmpty());
    EXPECT_TRUE(statusLengths().isEmpty());
    ASSERT_EQ(sdk().size(), 1);
    ASSERT_EQ(spy.count(), 1);
    const QJsonObject json = QJsonDocument::fromJson(spy[0][0].toString().toUtf8()).object();
    EXPECT_EQ(json.value("type").toString(), "mouseEvent");
    EXPECT_EQ(json.value("key").toInt(), 0x4B);
    EXPECT_EQ(json.value("code").toString(), "0x4b");
    EXPECT_EQ(json.value("message").toString(), QStringLiteral("鼠标消息"));

    // Mode 0 restores the normal path, so the same key reaches resolveKey again.
    logic->setKeyMode(0);
    feed(*logic, keyReport(0x4B));
    EXPECT_EQ(resolved().size(), 1);
}

// The key prints as two lower-case hex digits, Press_Off prints as 2, no comma comes before
// KeyPressStatus, and the text ends with a space.
TEST_F(KeyEventBase, KeyStatusTextNamesEveryField) {
    KeyEvent event;
    event.key = 0x0A;
    event.clickCount = 3;
    event.clickIntervel = 150;
    event.KeyPressStatus = IDeviceLogic::Press_Off;
    EXPECT_EQ(IDeviceLogic::keyStatusText(event),
              "key : 0x0a , clickCount : 3 , clickIntervel : 150 KeyPressStatus : 2 ");
}

// When enableFunctions is "closeflow_by_emptydata", Flag_Off requests for Typing, TransTyping and
// VoiceSearch are not emitted. Flag_On, any Record request, and every request from a product
// without that setting are still emitted.
TEST_F(KeyEventBase, EmptyDataProductsKeepVoiceReleasesBack) {
    struct Case {
        PelorinActionType action;
        PelorinFunctionFlags flags;
        bool closeOnEmptyData;
        bool emitted;
    };
    const Case cases[] = {
        {HM_Typing, Flag_Off, true, false},      {HM_TransTyping, Flag_Off, true, false},
        {HM_VoiceSearch, Flag_Off, true, false}, {HM_Typing, Flag_On, true, true},
        {HM_Record, Flag_Off, true, true},       {HM_Typing, Flag_Off, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        productInfo.enableFunctions =
            c.closeOnEmptyData ? QStringLiteral("closeflow_by_emptydata") : QString();
        // A new spy is made for each case, so each count covers only that case's single request.
        QSignalSpy spy(logic, &IDeviceLogic::invokeFunction);
        logic->emitFunction(c.action, c.flags, QStringLiteral("t"));
        EXPECT_EQ(spy.count(), c.emitted ? 1 : 0);
    }
}

// In "7,8,16;11" the part before ';' is indexed by mKey_functionIndex (1 gives 8, 2 gives 16),
// while models 52 and 56 get 11, the part after ';', whatever the index. An index of -1, an index
// past the end, or an empty list falls back to mKey_function (22). A non-numeric entry such as "x"
// yields 0.
TEST_F(KeyEventBase, MKeyFunctionTables) {
    struct Current {
        const char* list;
        int index;
        int model;
        int expected;
    };
    const Current current[] = {
        {"7,8,16;11", 1, 5, 8},   {"7,8,16;11", 2, 5, 16},  {"7,8,16;11", 1, 52, 11},
        {"7,8,16;11", 1, 56, 11}, {"7,8,16;11", -1, 5, 22}, {"7,8", 5, 5, 22},
        {"", 0, 5, 22},           {"x,8", 0, 5, 0},
    };
    for (const Current& c : current) {
        SCOPED_TRACE(std::string(c.list) + " @" + std::to_string(c.index));
        setting.mKey_functions = QString::fromLatin1(c.list);
        setting.mKey_functionIndex = c.index;
        setting.mKey_function = 22;
        context->device->model = c.model;
        EXPECT_EQ(logic->currentMKeyFunction(), c.expected);
    }

    struct Press {
        const char* list;
        int index;
        bool isShort;
        int expected;
        int longAfter;
        int shortAfter;
    };
    // Short and long presses resolve as follows. With index 0 or 1 and a ';' part, a short press
    // returns 11 and a long press returns list[index] (8 at index 1), and neither stored setting
    // changes. With index -1, the long press returns the first entry 7, the short press returns
    // 11, and both are written back to the settings. Without a ';' part a short press returns -1,
    // and the long setting becomes 7 even at index 0.
    const Press presses[] = {
        {"7,8,16;11", 0, true, 11, -1, -1}, {"7,8,16;11", 1, false, 8, -1, -1},
        {"7,8,16;11", -1, true, 11, 7, 11}, {"7,8,16;11", -1, false, 7, 7, 11},
        {"7,8,16", -1, true, -1, 7, -1},    {"7,8,16", 0, true, -1, 7, -1},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.list) + " @" + std::to_string(p.index));
        setting.mKey_functions = QString::fromLatin1(p.list);
        setting.mKey_functionIndex = p.index;
        // Both settings are reset to -1 before each case, so a value written by one case cannot
        // pass for a write in the next.
        setting.mKeyLong_function = -1;
        setting.mKeyShort_function = -1;
        EXPECT_EQ(logic->mKeyFunctions(p.isShort), p.expected);
        EXPECT_EQ(setting.mKeyLong_function, p.longAfter);
        EXPECT_EQ(setting.mKeyShort_function, p.shortAfter);
    }
}

// A PointerSetting is not a mouse record, so the voice, tr and ai lookups return -1. With a
// MouseSetting they return its matching short or long field.
TEST_F(KeyEventBase, MouseKeyFunctionsNeedAMouseRecord) {
    PointerSetting pointer;
    context->setting = &pointer;
    EXPECT_EQ(logic->voiceKeyFunction(true), -1);
    EXPECT_EQ(logic->trKeyFunction(false), -1);
    EXPECT_EQ(logic->aiKeyFunction(true), -1);

    MouseSetting mouse;
    mouse.voiceKeyShort_function = 16;
    mouse.trKeyLong_function = 8;
    mouse.aiKeyShort_function = 21;
    context->setting = &mouse;
    EXPECT_EQ(logic->voiceKeyFunction(true), 16);
    EXPECT_EQ(logic->trKeyFunction(false), 8);
    EXPECT_EQ(logic->aiKeyFunction(true), 21);
    // Cleared before the local mouse setting is destroyed, so the context keeps no pointer to it.
    context->setting = nullptr;
}

// The configured name matches case-insensitively as a substring ("headset" picks "USB Headset",
// index 2). If it is empty or finds nothing, the product name is tried ("acme pen" picks index 1).
// An empty product name matches nothing, and an empty list gives -1.
TEST_F(KeyEventBase, AudioInputChoice) {
    struct Case {
        QStringList names;
        const char* configured;
        const char* product;
        int expected;
    };
    const QStringList names{"Built-in Audio", "Acme Pen Mic", "USB Headset"};
    const Case cases[] = {
        {names, "headset", "Acme Pen", 2}, {names, "", "acme pen", 1},
        {names, "nothing", "Acme Pen", 1}, {names, "nothing", "", -1},
        {{}, "headset", "Acme", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(IDeviceLogic::pickAudioInput(c.names, QString::fromUtf8(c.configured),
                                               QString::fromUtf8(c.product)),
                  c.expected);
    }
}

// When listing the inputs throws, getAudioDevice logs one "Crash in" line and falls back to the
// default input, which here is a null device. An empty listing falls back in the same way, so the
// count of default lookups becomes 2.
TEST_F(KeyEventBase, FailingAudioListingFallsBackToTheDefaultInput) {
    auto& capture = testsupport::LogCapture::instance();
    capture.clear();
    int defaults = 0;
    DeviceServices::instance().defaultAudioInput = [&defaults] {
        ++defaults;
        return QAudioDeviceInfo();
    };
    DeviceServices::instance().audioInputs = []() -> QList<QAudioDeviceInfo> {
        throw std::runtime_error("no sound server");
    };
    EXPECT_TRUE(logic->getAudioDevice().isNull());
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(capture.matching("Crash in QAudioDeviceInfo::availableDevices").size(), 1);

    DeviceServices::instance().audioInputs = [] { return QList<QAudioDeviceInfo>(); };
    logic->getAudioDevice();
    EXPECT_EQ(defaults, 2);
}

} // namespace
