// The Zorvik AI mouse: its DPI steps, the category of its first report, its filtered keys and
// the M key over the favourite functions.

#include "device/mouse/zorvikmouse/ZorvikMouse.h"
#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceIdentification.h"
#include "device/KeyAction.h"
#include "device/mouse/zorvikmouse/ZorvikMouseFactory.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>
#include <set>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// Walks the registered factories and returns the first one that is a ZorvikMouseFactory, or
// nullptr when none is registered; SetUp asserts on the null case before it calls through the
// pointer.
ZorvikMouseFactory* zorvikFactory() {
    for (IDeviceFactory* f : IDeviceFactory::deviceFactoryList()) {
        if (auto* factory = dynamic_cast<ZorvikMouseFactory*>(f))
            return factory;
    }
    return nullptr;
}

/// A status report: DPI byte at 4, category at 7.
QByteArray statusReport(int dpiByte, int category = 0) {
    // A 32-byte report of zeros with only bytes 4 and 7 set; char() keeps the low eight bits, so a
    // value such as 0xF0 reaches the report unchanged.
    QByteArray report(32, '\0');
    report[4] = char(dpiByte);
    report[7] = char(category);
    return report;
}

/// A Zorvik mouse made by its factory, with a settings record of its own in the store, a
/// product with an AI page and a listener that records what is written.
class ZorvikMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerRequestTypes();
        static int devices = 0;
        // The static counter gives every SetUp a new device key, e.g. "Zorvik-Mouse-1-2" and then
        // "Zorvik-Mouse-2-2", so the settings file read back by storedSetting belongs to this run
        // and not to an earlier one.
        context.reset(newContext(QStringLiteral("Zorvik-Mouse-%1-2").arg(++devices)));
        context->device->vendorId = 2;
        context->device->productId = 1;
        search.key = QStringLiteral("searchClick");
        search.url = QStringLiteral("https://ai.example/chat");
        // The single key action carries the AI page address; later tests clear keyActions to see
        // what the device does when no page is configured.
        product.keyActions = {search};
        context->productInfo = &product;
        // The identification entry repeats the vendor and product ids set just above.
        ident = hidEntry(2, 1, 0xFF00, 7);
        context->deviceIdent = &ident;
        ASSERT_NE(zorvikFactory(), nullptr);
        // createDevice fills context->logic and context->setting; the casts below fail the set-up
        // if either has another type.
        zorvikFactory()->createDevice(context.get());
        mouse = dynamic_cast<ZorvikMouseDevice*>(context->logic);
        ASSERT_NE(mouse, nullptr);
        setting = dynamic_cast<ZorvikMouseSetting*>(context->setting);
        ASSERT_NE(setting, nullptr);
        listener = new testsupport::ListenerRecorder(context.get());
        context->listener = listener;
        // The spy records each invokeFunction emission; takeRequests hands those recordings to the
        // shared helper and returns them as strings.
        spy = std::make_unique<QSignalSpy>(mouse, &IDeviceLogic::invokeFunction);
    }

    // Frees the audio device the factory made and unhooks pointers from the context; the context
    // itself goes with its unique_ptr, either when the fixture is destroyed or at the reset in the
    // next SetUp, which the category test calls by hand.
    void TearDown() override {
        delete context->audioDevice;
        context->audioDevice = nullptr;
        context->deviceIdent = nullptr;
        context->setting = nullptr;
    }

    void feed(const QByteArray& report) { devicetest::feed(*mouse, report); }
    void press(int key) { feed(keyReport(key)); }

    QStringList takeRequests() { return devicetest::takeRequests(*spy); }

    /// The main window's calls so far, once the queued ones arrived, then forgotten.
    QStringList takeWindowCalls() {
        // Processing events first delivers the queued main-window calls; m_takenWindowCalls is an
        // offset into all calls ever made, so with five recorded and three already taken this
        // returns the last two and moves the offset to five.
        QCoreApplication::processEvents();
        const QStringList calls = window.texts().mid(m_takenWindowCalls);
        m_takenWindowCalls += calls.size();
        return calls;
    }

    QJsonObject storedSetting() const {
        // The settings file is found by device key; when it cannot be opened an empty object comes
        // back, so value() lookups read as 0 or an empty string.
        QFile file(DeviceConfigHelper::settingPath(context->device->key));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ServicesGuard guard;
    testsupport::MainWindowCalls window{devicetest::mouseWindowSlots()};
    int m_takenWindowCalls = 0;
    std::unique_ptr<DeviceContext> context;
    ProductInfo product;
    KeyAction search;
    DeviceIdentification ident;
    ZorvikMouseDevice* mouse = nullptr;
    ZorvikMouseSetting* setting = nullptr;
    testsupport::ListenerRecorder* listener = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

// Checks what the factory put into the context and the setting, including the five DPI steps from
// 800 to 2400 that the later tests index into.
TEST_F(ZorvikMouseTest, MadeByItsFactoryAsAMouse) {
    EXPECT_EQ(zorvikFactory()->name(), "Zorvik Mouse Factory");
    EXPECT_EQ(context->factory, zorvikFactory());
    EXPECT_EQ(context->deviceType, 1);
    EXPECT_EQ(context->device->status.bleLink, -1);
    EXPECT_EQ(context->device->status.usbLink, 1);
    EXPECT_EQ(setting->asr_typingOutputMode, 4);
    EXPECT_EQ(setting->deviceName, "zorvikmouse");
    EXPECT_EQ(setting->mKey_functions, "-1,4");
    EXPECT_EQ(mouse->dpis(), QStringList({"800", "1200", "1600", "2000", "2400"}));

    QStringList names;
    for (IDeviceFactory* f : IDeviceFactory::deviceFactoryList())
        names << f->name();
    // Only the first four registered factories are compared, in the order the list yields them.
    EXPECT_EQ(names.mid(0, 4), QStringList({"Harlund Pointer Factory", "Pointer Factory",
                                            "Mouse Factory", "Zorvik Mouse Factory"}));
}

TEST_F(ZorvikMouseTest, DpiByteSelectsTheFirstLevelAtOrAboveIt) {
    struct Case {
        int byte;
        int index;
        int dpi;
    };
    // Traced through the five steps: 0x1B maps to index 0 (800) while 0x1C maps to index 1 (1200),
    // and 0x50, 0x60 and 0xF0 all map to index 4 (2400). Each byte is also fed as a status report,
    // so currentDpi and status().dpiIndex must follow the same index.
    const Case cases[] = {
        {0x30, 2, 1600}, {0x10, 0, 800},  {0x1B, 0, 800},  {0x1C, 1, 1200},
        {0x50, 4, 2400}, {0x60, 4, 2400}, {0xF0, 4, 2400}, // above the top: the top step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(mouse->dpiIndexOf(c.byte), c.index);
        feed(statusReport(c.byte));
        EXPECT_EQ(mouse->currentDpi(), c.dpi);
        EXPECT_EQ(mouse->status().dpiIndex, c.index);
    }
}

// The first report at 0x30 sets the step silently, and repeating 0x30 is no change, so only the
// moves to index 0 and to index 4 reach the window; waitUntil covers their queued delivery.
TEST_F(ZorvikMouseTest, MainWindowHearsAChangedStepButNotTheFirstReport) {
    feed(statusReport(0x30));
    EXPECT_TRUE(takeWindowCalls().isEmpty());
    feed(statusReport(0x30));
    feed(statusReport(0x10));
    feed(statusReport(0x60));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls().size() >= 2; }));
    EXPECT_EQ(takeWindowCalls(), QStringList({"setCurrentDpi(0, 800)", "setCurrentDpi(4, 2400)"}));
    EXPECT_TRUE(takeRequests().isEmpty()) << "status reports request nothing";
}

TEST_F(ZorvikMouseTest, CategoryOfTheFirstReportHidesMenusAndFiltersKeys) {
    struct Case {
        int category;
        const char* hiddenMenu;
        std::set<int> acting;
    };
    const Case cases[] = {
        {1, R"(["语音设置","录音记录"])", {0x51}},
        {2, R"(["语音设置"])", {0x51, 0x42}}, // 0x41 passes but opens no AI page here
        {3, "", {0x21, 0x22, 0x41, 0x42, 0x51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // TearDown and then SetUp give each case a fresh device, since the category is taken only
        // from the first report of a connection.
        TearDown();
        SetUp();
        // The frame flag lets the M key (0x51) act at all, as the frame-flag test below shows.
        context->bleFrameFlag = true;
        feed(statusReport(0x30, c.category));
        EXPECT_EQ(setting->m_hiddenMenu, QString::fromUtf8(c.hiddenMenu));
        EXPECT_EQ(setting->m_category, c.category);
        const QJsonObject stored = storedSetting();
        // The hidden menus and the category must also reach the settings file, not just the object
        // in memory.
        EXPECT_EQ(stored.value("m_hiddenMenu").toString(), QString::fromUtf8(c.hiddenMenu));
        EXPECT_EQ(stored.value("m_category").toInt(), c.category);

        feed(statusReport(0x30, 4));
        EXPECT_EQ(setting->m_category, c.category) << "read once per connection";

        for (int key : {0x21, 0x22, 0x41, 0x42, 0x51}) {
            SCOPED_TRACE(key);
            // Drops window calls left over from earlier presses, so only this key's calls are
            // judged.
            takeWindowCalls();
            press(key);
            // The key report's DPI byte of 0 is a step change of its own; only the AI page
            // counts here.
            const bool acted = !takeRequests().isEmpty() ||
                               !takeWindowCalls().filter(QStringLiteral("showGptDialog")).isEmpty();
            // A key counts as acting when it emits a request or opens the AI page; each category's
            // expected set is checked key by key.
            EXPECT_EQ(acted, c.acting.count(key) == 1);
        }
    }
}

TEST_F(ZorvikMouseTest, RecordingKeysFollowTheRunningRecording) {
    press(0x42);
    EXPECT_EQ(takeRequests(), QStringList{"1 1 Start Recording"});
    // No dispatcher is connected here, so requests change nothing in the context; the test sets
    // the recording state by hand.
    context->messageType = HM_Record;
    context->flags = Flag_On;
    press(0x42);
    EXPECT_TRUE(takeRequests().isEmpty()) << "already recording";
    press(0x41);
    EXPECT_EQ(takeRequests(), QStringList{"1 2 Stop Recording"});
    EXPECT_TRUE(takeWindowCalls().isEmpty()) << "no AI page while it stops a recording";

    // With the recording off, 0x41 opens the AI page instead of asking for anything.
    context->flags = Flag_Off;
    press(0x41);
    EXPECT_TRUE(takeRequests().isEmpty());
    EXPECT_EQ(takeWindowCalls(),
              QStringList{"showGptDialog(WebWindow*, \"https://ai.example/chat\")"});
    // Without key actions there is no page: 0x42 still starts a recording, while 0x41, with flags
    // still off, does nothing at all.
    product.keyActions.clear();
    press(0x42);
    press(0x41);
    EXPECT_EQ(takeRequests(), QStringList{"1 1 Start Recording"});
    EXPECT_TRUE(takeWindowCalls().isEmpty()) << "no page to show";
}

// 0x21 starts typing and 0x22 stops it; m_gptMode adds selecting the first key action and opening
// its page with a null window, since none was preloaded. Once the key actions are gone, both keys
// only emit requests and selectedAction goes back to null.
TEST_F(ZorvikMouseTest, TypingKeysAndTheAiTypingMode) {
    press(0x21);
    EXPECT_EQ(takeRequests(), QStringList{"7 1 Start Typing"});
    EXPECT_TRUE(takeWindowCalls().isEmpty());
    EXPECT_EQ(context->selectedAction, nullptr);
    press(0x22);
    EXPECT_EQ(takeRequests(), QStringList{"7 2 Stop  Typing"});

    setting->m_gptMode = true;
    press(0x21);
    EXPECT_EQ(takeRequests(), QStringList{"7 1 Start Typing"});
    EXPECT_EQ(context->selectedAction, &product.keyActions[0]);
    EXPECT_EQ(takeWindowCalls(),
              QStringList{"showGptDialog(WebWindow*, \"https://ai.example/chat\")"});
    ASSERT_EQ(window.count("showGptDialog"), 1);
    EXPECT_EQ(window.calls("showGptDialog").at(0).arg<WebWindow*>(0), nullptr)
        << "no page was preloaded";

    product.keyActions.clear();
    press(0x22);
    press(0x21);
    EXPECT_EQ(takeRequests(), QStringList({"7 2 Stop  Typing", "7 1 Start Typing"}));
    EXPECT_EQ(context->selectedAction, nullptr);
    EXPECT_TRUE(takeWindowCalls().isEmpty());
}

// 2000 and 800 are steps of the table and are written at once, while 1000 is not a step and writes
// nothing, so three calls give two writes; no refresh is asked for and currentDpi stays 0 until a
// status report comes.
TEST_F(ZorvikMouseTest, DpiOfTheTableIsWrittenAtOnce) {
    mouse->setDpi(2000);
    mouse->setDpi(1000);
    mouse->setDpi(800);
    EXPECT_EQ(listener->data("write"), QList<QByteArray>({QByteArray::fromHex("0a032243"),
                                                          QByteArray::fromHex("0a03221b")}));
    EXPECT_EQ(listener->count("refresh"), 0);
    EXPECT_EQ(mouse->currentDpi(), 0) << "the next report sets it";
}

// With the default list "-1,4", each press stops the current function and starts the next one,
// wrapping round: -1 goes to 4, then 4 goes back to -1.
TEST_F(ZorvikMouseTest, MKeyStepsThroughTheFavourites) {
    context->bleFrameFlag = true;
    press(0x51);
    EXPECT_EQ(takeRequests(), QStringList({"-1 2 M Start", "4 1 M Start"}));
    press(0x51);
    EXPECT_EQ(takeRequests(), QStringList({"4 2 M Start", "-1 1 M Start"}));

    // Traced with the new list: stepping starts as if at 4, so 4 moves to 3, 3 to 2, and 2 wraps
    // to 4, which stays current.
    setting->mKey_functions = QStringLiteral("4,3,2");
    press(0x51); // -1 is not in the list: from the first entry
    press(0x51);
    press(0x51);
    EXPECT_EQ(takeRequests(), QStringList({"-1 2 M Start", "3 1 M Start", "3 2 M Start",
                                           "2 1 M Start", "2 2 M Start", "4 1 M Start"}));
    EXPECT_EQ(mouse->currentMFunction(), 4);
}

// The M key acts only when this context's own bleFrameFlag is set; a flag set on another context
// leaves it silent.
TEST_F(ZorvikMouseTest, MKeyIsSilentWithoutTheDevicesFrameFlag) {
    press(0x51);
    EXPECT_TRUE(takeRequests().isEmpty());

    // Another device's frame flag is its own.
    std::unique_ptr<DeviceContext> other(newContext(QStringLiteral("bluetooth-Other-AABB")));
    other->bleFrameFlag = true;
    press(0x52);
    press(0x51);
    EXPECT_TRUE(takeRequests().isEmpty());

    context->bleFrameFlag = true;
    press(0x52);
    press(0x51);
    EXPECT_EQ(takeRequests().size(), 2);
}

TEST_F(ZorvikMouseTest, ToggleCyclesSpotlightAndLaser) {
    struct Case {
        int from;
        int to;
    };
    // Cycle traced: -1 goes to 4, 4 to 2 and 2 back to -1, and any value outside that ring, such
    // as 7 or 3, restarts at 4; each result is also written to the settings file.
    for (const Case& c : {Case{-1, 4}, Case{4, 2}, Case{2, -1}, Case{7, 4}, Case{3, 4}}) {
        setting->mKey_function = c.from;
        EXPECT_EQ(mouse->cycleMKeyFunction(), c.to) << c.from;
        EXPECT_EQ(storedSetting().value("mKey_function").toInt(), c.to);
    }

    // Before the first report the stored function is taken as it is.
    setting->mKey_function = -1;
    // From -1 the first toggle emits nothing; the next three together emit the start and stop of 4
    // and then of 2, while the stored mKey_function stays -1.
    mouse->toggleMKeyFunction();
    EXPECT_TRUE(takeRequests().isEmpty());
    mouse->toggleMKeyFunction();
    mouse->toggleMKeyFunction();
    mouse->toggleMKeyFunction();
    EXPECT_EQ(takeRequests(),
              QStringList({"4 1 M Start", "4 2 M Start", "2 1 M Start", "2 2 M Start"}));
    EXPECT_EQ(setting->mKey_function, -1);
    EXPECT_TRUE(takeWindowCalls().isEmpty()) << "the stand-in has no lighting method";
}

// With FunctionImpl connected, a request changes the context's recording state; after
// unbindDispatcher the device still emits, but the context keeps the values the test set.
TEST_F(ZorvikMouseTest, UnboundRequestsNoLongerReachTheDispatcher) {
    auto* dispatcher = new FunctionImpl(nullptr, context.get());
    QObject::connect(mouse, &IDeviceLogic::invokeFunction, dispatcher,
                     &FunctionImpl::invokeFunction);
    press(0x42);
    EXPECT_EQ(context->messageType, HM_Record);
    EXPECT_TRUE(context->flags.testFlag(Flag_On));

    mouse->unbindDispatcher();
    context->messageType = HM_AudioRecord;
    context->flags = Flag_Off;
    press(0x52);
    press(0x42);
    EXPECT_EQ(takeRequests().size(), 2) << "still emitted";
    EXPECT_EQ(context->messageType, HM_AudioRecord);
}

// Action "2" on the key action makes preloadPage ask createPageWindow for the search address; the
// replacement factory only records the address and returns null, so no window is built.
TEST_F(ZorvikMouseTest, PreloadsTheSearchPage) {
    product.keyActions[0].action = QStringLiteral("2");
    QStringList asked;
    DeviceServices::instance().createPageWindow = [&asked](const QString& url, const QString&,
                                                           DeviceContext*, const QSize&) {
        asked << url;
        return static_cast<WebWindow*>(nullptr);
    };
    mouse->preloadPage();
    EXPECT_EQ(asked, QStringList{"https://ai.example/chat"});
}

} // namespace
