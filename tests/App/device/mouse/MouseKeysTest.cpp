// The keyboard keys a mouse sends and the M key's stepping through its function list.

#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "device/mouse/common/MouseSetting.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <Qt>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// qtKey translates the virtual keys the mouse sends. 0x11 yields the Control modifier bit, not
// Qt::Key_Control, so it can be combined with a key by OR as shortcut texts are. Codes with no
// mapping, including 0 and -1, give 0.
TEST(MouseKeys, VirtualKeysTheMouseSends) {
    struct Case {
        int virtualKey;
        int qtKey;
    };
    const Case cases[] = {
        {0x11, int(Qt::ControlModifier)}, // the modifier bit, which shortcut texts combine with
        {0x70, Qt::Key_F1},
        {0x71, Qt::Key_F2},
        {0x76, Qt::Key_F7},
        {0x79, Qt::Key_F10},
        {0x7A, Qt::Key_F11},
        {0x7B, Qt::Key_F12},
        {0x10, 0},
        {0x12, 0},
        {0x6F, 0},
        {0x7C, 0},
        {0x42, 0},
        {0, 0},
        {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseKeyTable::qtKey(c.virtualKey), c.qtKey) << std::hex << c.virtualKey;
    EXPECT_NE(MouseKeyTable::qtKey(0x11), int(Qt::Key_Control));
}

// Only the part of the list before ';' is stepped through. 0x71 moves forward and 0x72 backward,
// wrapping at both ends. For example, "7,8,16" at index 2 forward gives 3, which wraps to 0. With
// no position yet (-1), either direction lands on 0. An empty long section gives -1.
TEST(MouseKeys, MKeyStepsThroughTheLongPressList) {
    struct Case {
        const char* functions;
        int index;
        int key;
        int expected;
    };
    const Case cases[] = {
        {"7,8,16", 2, 0x71, 0}, // wraps forward
        {"7,8,16", 0, 0x72, 2}, // wraps backward
        {"7,8,16", 1, 0x71, 2},
        {"7,8,16", -1, 0x72, 0},   // no position yet starts at the first entry
        {"7,8,16;11", 2, 0x71, 0}, // the short-press section is not part of the list
        {"7,8;11,12", 1, 0x71, 0}, // two entries, not three
        {"7,8;11,12", 0, 0x72, 1},
        {"", 0, 0x71, -1}, // nothing to switch to
        {";11", 0, 0x71, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseKeyTable::steppedMKeyIndex(QString::fromLatin1(c.functions), c.index, c.key),
                  c.expected)
            << c.functions << " from " << c.index << " key " << c.key;
}

/// A mouse with its own record, its requests recorded.
class MouseKeySwitch : public ::testing::Test {
protected:
    // The record is a fixture member, so a case reads mKey_functionIndex straight after a call.
    // The spy captures requests as invokeFunction emissions, and the listener recorder captures
    // what the mouse writes to the device.
    void SetUp() override {
        registerRequestTypes();
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        context->setting = &setting;
        mouse = std::make_unique<MouseDevice>(context.get());
        context->logic = mouse.get();
        spy = std::make_unique<QSignalSpy>(mouse.get(), &IDeviceLogic::invokeFunction);
        listener = new testsupport::ListenerRecorder(context.get());
        context->listener = listener;
    }

    // Drains the spy into "action flags text" strings, so each step compares only its own
    // requests.
    QStringList takeRequests() { return devicetest::takeRequests(*spy); }
    // The spy watches the mouse, so it goes first. The context's pointers to the record and the
    // mouse are cleared before the mouse is destroyed.
    void TearDown() override {
        spy.reset();
        context->logic = nullptr;
        context->setting = nullptr;
        mouse.reset();
    }

    ServicesGuard guard;
    MouseSetting setting;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<MouseDevice> mouse;
    std::unique_ptr<QSignalSpy> spy;
    testsupport::ListenerRecorder* listener = nullptr;
};

// The long section of "7,8;11,12" has two entries, so stepping forward from 1 wraps to 0. One
// HM_MKey request with Flag_On announces the switch.
TEST_F(MouseKeySwitch, StoresTheNewIndexAndAnnouncesIt) {
    setting.mKey_functions = QStringLiteral("7,8;11,12");
    setting.mKey_functionIndex = 1;
    mouse->switchMKeyFunction(MouseKeyTable::kNextFunctionKey);
    EXPECT_EQ(setting.mKey_functionIndex, 0);
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).value<PelorinActionType>(), HM_MKey);
    EXPECT_EQ(spy->at(0).at(1).value<PelorinFunctionFlags>(), PelorinFunctionFlags(Flag_On));
    EXPECT_EQ(spy->at(0).at(2).toString(), QStringLiteral("M Key clicked"));
}

// With an empty list the index stays at 2. The single request carries Flag_ShowMessage and a
// non-empty message instead of Flag_On.
TEST_F(MouseKeySwitch, WithoutAListWarnsAndKeepsTheIndex) {
    setting.mKey_functions.clear();
    setting.mKey_functionIndex = 2;
    mouse->switchMKeyFunction(MouseKeyTable::kPreviousFunctionKey);
    EXPECT_EQ(setting.mKey_functionIndex, 2);
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).value<PelorinActionType>(), HM_MKey);
    EXPECT_EQ(spy->at(0).at(1).value<PelorinFunctionFlags>(),
              PelorinFunctionFlags(Flag_ShowMessage));
    EXPECT_FALSE(spy->at(0).at(2).toString().isEmpty());
}

// The defaults give a keyboard event (source 1) with one click. The step comments elsewhere treat
// source 0 as a mouse report, and count 0 as no click.
KeyEvent keyboardKey(int key, int modifiers, int pressStatus, int source = 1, int count = 1) {
    KeyEvent event;
    event.key = key;
    event.modifiers = modifiers;
    event.KeyPressStatus = pressStatus;
    event.source = source;
    event.clickCount = count;
    return event;
}

// Control+1 toggles typing and Control+2 toggles translation typing, whatever the press status.
// Both share one typing state, so after Control+2 starts, Control+3 and a bare 2 still write the
// "on" bytes. The written bytes are 0a0324 followed by 01 while typing is on and 00 when it is
// off.
TEST_F(MouseKeySwitch, CombinationKeysToggleTypingAndTellTheDevice) {
    const int ctrl = int(Qt::ControlModifier);
    struct Step {
        KeyEvent event;
        bool result;
        QStringList requests;
        const char* written; // nullptr: nothing written
    };
    const Step steps[] = {
        {keyboardKey('1', ctrl, 0), true, {"7 1 Start Typing"}, "0a032401"},
        {keyboardKey('1', ctrl, 0), true, {"7 2 Stop Typing"}, "0a032400"},
        {keyboardKey('2', ctrl, 1), true, {"8 1 Start Translation Typing"}, "0a032401"},
        // Other keys still get the state written, without a request.
        {keyboardKey('3', ctrl, 1), true, {}, "0a032401"},
        {keyboardKey('2', 0, 1), true, {}, "0a032401"},
        {keyboardKey('2', ctrl, 2), true, {"8 2 Stop Translation Typing"}, "0a032400"},
        // Mouse reports and events without a click are not keyboard combinations.
        {keyboardKey('1', ctrl, 1, 0), true, {}, nullptr},
        {keyboardKey('1', ctrl, 1, 1, 0), false, {}, nullptr},
    };
    int index = 0;
    for (const Step& step : steps) {
        // Cleared before each step, so the expected list holds only that step's write.
        listener->clear("write");
        EXPECT_EQ(mouse->handleCombineKey(step.event), step.result) << "step " << index;
        EXPECT_EQ(takeRequests(), step.requests) << "step " << index;
        const QList<QByteArray> expected =
            step.written ? QList<QByteArray>{QByteArray::fromHex(step.written)}
                         : QList<QByteArray>{};
        EXPECT_EQ(listener->data("write"), expected) << "step " << index;
        ++index;
    }
}

// resolveKey returns false for every keyboard key here, whether or not it asks for anything. The
// typing shortcut, F2 by default, toggles typing. F11 starts search on status 1 and stops it on
// status 0. F12 starts translation typing. Because all of these share one typing state, F2 then
// stops rather than starts, and status 2 stops as well. Changing the shortcut to F5 makes 0x74
// start typing.
TEST_F(MouseKeySwitch, KeyboardKeysFollowTheShortcutSettings) {
    struct Step {
        const char* typing; // the typing shortcut in force
        KeyEvent event;
        QStringList requests;
    };
    const Step steps[] = {
        {"F2", keyboardKey(0x71, 0, 0), {"7 1 Start Typing"}}, // F2 toggles
        {"F2", keyboardKey(0x71, 0, 0), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x7A, 0, 1), {"16 1 Start Search"}}, // F11 starts search
        {"F2", keyboardKey(0x7A, 0, 0), {"16 2 Stop Search"}},  // a click is no press
        {"F2", keyboardKey(0x7B, 0, 1), {"8 1 Start Translation Typing"}},
        // One typing state for all keys: the typing key now stops.
        {"F2", keyboardKey(0x71, 0, 0), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x71, 0, 2), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x70, 0, 1), {}}, // F1 is no shortcut
        {"F2", keyboardKey(0x41, 0, 1), {}}, // nor a letter
        // A cleared typing shortcut matches nothing, Control included.
        {"", keyboardKey(0x71, 0, 1), {}},
        {"", keyboardKey(0x11, 0, 1), {}},
        {"F5", keyboardKey(0x74, 0, 1), {"7 1 Start Typing"}},
    };
    int index = 0;
    for (const Step& step : steps) {
        // The shortcut is set before every step, so each row states the shortcut it is resolved
        // against.
        setting.shortcut_typing = QString::fromLatin1(step.typing);
        EXPECT_FALSE(mouse->resolveKey(step.event)) << "step " << index;
        EXPECT_EQ(takeRequests(), step.requests) << "step " << index;
        ++index;
    }
}

// Keys the mouse does not handle must leave no "key : 0x" line, so text typed elsewhere never
// reaches the log.
TEST_F(MouseKeySwitch, TypedKeysOfOtherDevicesStayOutOfTheLog) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    log.clear();
    const int ctrl = int(Qt::ControlModifier);
    // What someone types elsewhere: letters, digits and Control combinations that are not ours.
    for (const KeyEvent& event : {keyboardKey('P', 0, 1), keyboardKey('4', 0, 2),
                                  keyboardKey('S', ctrl, 1), keyboardKey(0x70, 0, 1)}) {
        mouse->resolveKey(event);
        mouse->handleCombineKey(event);
    }
    EXPECT_EQ(log.matching(QStringLiteral("key : 0x")), QStringList());

    // The keys the mouse itself sends are still logged.
    mouse->resolveKey(keyboardKey(0x71, 0, 1));
    mouse->handleCombineKey(keyboardKey('1', ctrl, 1));
    EXPECT_EQ(log.matching(QStringLiteral("key : 0x71")).size(), 1);
    EXPECT_EQ(log.matching(QStringLiteral("key : 0x31")).size(), 1);
}

// handleShortcut reads fixed Control+Alt+Shift letters. With the list "7,8,16" at index 1, P and Y
// start and stop entry 8, which the "8 1 M Start" and "8 2 M Stop" requests show. B stops search
// even without modifiers. Control+Alt+Z without Shift, an unknown letter and a mouse report are
// taken without a request, but an event with no click returns false.
TEST_F(MouseKeySwitch, FixedCombinationsOfTheMouse) {
    const int all = int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    setting.mKey_functions = QStringLiteral("7,8,16;11");
    setting.mKey_functionIndex = 1;
    struct Case {
        KeyEvent event;
        bool result;
        QStringList requests;
    };
    const Case cases[] = {
        {keyboardKey('Z', all, 0), true, {"7 1 Start Typing"}},
        {keyboardKey('X', all, 0), true, {"7 2 Stop Typing"}},
        {keyboardKey('P', all, 0), true, {"8 1 M Start"}},
        {keyboardKey('Y', all, 0), true, {"8 2 M Stop"}},
        {keyboardKey('G', all, 0), true, {"8 1 Start Translation Typing"}},
        {keyboardKey('A', all, 0), true, {"8 2 Stop Translation Typing"}},
        {keyboardKey('V', all, 0), true, {"16 1 Start Search"}},
        {keyboardKey('B', all, 0), true, {"16 2 Stop Search"}},
        {keyboardKey('B', 0, 0), true, {"16 2 Stop Search"}}, // the bare B key too
        {keyboardKey('Z', int(Qt::ControlModifier | Qt::AltModifier), 0), true, {}},
        {keyboardKey('Q', all, 0), true, {}},
        {keyboardKey('Z', all, 0, 0), true, {}},     // a mouse report
        {keyboardKey('Z', all, 0, 1, 0), false, {}}, // no click
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(mouse->handleShortcut(c.event), c.result) << "case " << index;
        EXPECT_EQ(takeRequests(), c.requests) << "case " << index;
        ++index;
    }
}

// F7 starts typing on status 1 and stops it on status 2 or 0. F6 is taken without a request. 0x41
// is not taken. A mouse report with F7's code is taken but asks for nothing.
TEST_F(MouseKeySwitch, F7HoldsTypingWhileDown) {
    struct Case {
        KeyEvent event;
        bool result;
        QStringList requests;
    };
    const Case cases[] = {
        {keyboardKey(0x76, 0, 1), true, {"7 1 Start Typing"}},
        {keyboardKey(0x76, 0, 2), true, {"7 2 Stop Typing"}},
        {keyboardKey(0x76, 0, 0), true, {"7 2 Stop Typing"}},
        {keyboardKey(0x75, 0, 1), true, {}},    // F6: a known key without a function
        {keyboardKey(0x41, 0, 1), false, {}},   // not a key the mouse sends
        {keyboardKey(0x76, 0, 1, 0), true, {}}, // a mouse report
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(mouse->handleKeyValue(c.event), c.result) << "case " << index;
        EXPECT_EQ(takeRequests(), c.requests) << "case " << index;
        ++index;
    }
}

// handleSdkKey always returns false. 0x21 and 0x31 start SDK voice, 0x22 and 0x32 stop it, and
// other codes ask for nothing. All of these are mouse reports (source 0).
TEST_F(MouseKeySwitch, SdkModeVoiceKeys) {
    const std::pair<int, QStringList> cases[] = {
        {0x21, {"10001 1 SDK Voice"}},
        {0x31, {"10001 1 SDK Voice"}},
        {0x22, {"10001 2 SDK Voice"}},
        {0x32, {"10001 2 SDK Voice"}},
        {0x23, {}},
        {0x42, {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(mouse->handleSdkKey(keyboardKey(c.first, 0, 0, 0)));
        EXPECT_EQ(takeRequests(), c.second) << std::hex << c.first;
    }
}

// ---------------------------------------------------------------------------------------------
// Key resolution from end to end: one fresh mouse per case.

/// How a case's event reaches the mouse.
enum class Entry { Resolve, Shortcut, CombineKey, SdkKey };

/// One event of a case.
struct Input {
    Entry entry;
    KeyEvent event;
};

/// A mouse report: key, report count and milliseconds since the previous report of the key.
Input report(int key, int count = 1, int interval = 0) {
    KeyEvent event;
    event.key = key;
    event.clickCount = count;
    event.clickIntervel = interval;
    return {Entry::Resolve, event};
}

/// A keyboard key from the system-message listener.
Input keyboard(Entry entry, int key, int modifiers, int pressStatus) {
    return {entry, keyboardKey(key, modifiers, pressStatus)};
}

/// What the product record of a case describes.
struct ProductSwitches {
    // MouseRig copies these switches into the case's ProductInfo.
    bool mKeyShortClick = false;
    bool longPressAiToAiPage = false;
    /// "searchClick", "translateClick" or none.
    const char* keyAction = nullptr;
};

/// A mouse with its own context, record and product, its requests and writes recorded.
class MouseRig {
public:
    // Each rig builds a fresh context, so no typing state or index carries between cases. A
    // keyAction name yields one product key action with that name.
    MouseRig(int model, const ProductSwitches& switches) {
        registerRequestTypes();
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        context->device->model = model;
        context->setting = &setting;
        product.mKeyShortClick = switches.mKeyShortClick;
        product.longPressAiToAiPage = switches.longPressAiToAiPage;
        if (switches.keyAction)
            product.keyActions = {{QString::fromLatin1(switches.keyAction), "2",
                                   "https://ai.example.test/chat", "", "", nullptr}};
        context->productInfo = &product;
        mouse = std::make_unique<MouseDevice>(context.get());
        context->logic = mouse.get();
        listener = new testsupport::ListenerRecorder(context.get());
        context->listener = listener;
        // Direct: the long-press wait emits on its own thread.
        QObject::connect(
            mouse.get(), &IDeviceLogic::invokeFunction, mouse.get(),
            [this](PelorinActionType action, PelorinFunctionFlags flags, const QString& text) {
                std::lock_guard<std::mutex> lock(mutex);
                requests << QStringLiteral("%1 %2 %3").arg(int(action)).arg(int(flags)).arg(text);
            },
            Qt::DirectConnection);
    }
    // The mouse is destroyed first, while the record and product it may use are still alive. Then
    // the context's pointers to rig-owned members are cleared before those members go.
    ~MouseRig() {
        mouse.reset();
        context->logic = nullptr;
        context->setting = nullptr;
        context->productInfo = nullptr;
    }

    // Routes the event to the entry point named by the case. The final return is reached only for
    // a value outside the enum.
    bool send(const Input& input) {
        switch (input.entry) {
        case Entry::Resolve:
            return mouse->resolveKey(input.event);
        case Entry::Shortcut:
            return mouse->handleShortcut(input.event);
        case Entry::CombineKey:
            return mouse->handleCombineKey(input.event);
        case Entry::SdkKey:
            return mouse->handleSdkKey(input.event);
        }
        return false;
    }
    // Returns a copy under the lock, so reading cannot race an append from the wait thread.
    QStringList recorded() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    // Writes as hex strings, so a mismatch prints readably.
    QStringList writtenHex() const {
        QStringList hex;
        for (const QByteArray& bytes : listener->data("write"))
            hex << QString::fromLatin1(bytes.toHex());
        return hex;
    }

    MouseSetting setting;
    ProductInfo product;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<MouseDevice> mouse;
    testsupport::ListenerRecorder* listener = nullptr;

private:
    std::mutex mutex;
    QStringList requests;
};

// Lies below every index the cases use (-1 and up). It means the index must end where the settings
// put it.
constexpr int kUnchanged = -100;

/// A row of the resolution table: a fresh mouse of a model, its settings and product, the
/// events it gets and what it must ask for, write and store.
struct KeyCase {
    const char* name;
    int model;
    std::vector<Input> inputs;
    std::function<void(MouseSetting&)> settings;
    ProductSwitches product;
    QStringList requests;
    // Most cases expect no writes.
    QStringList writes = {};
    /// mKey_functionIndex afterwards, or kUnchanged.
    int indexAfter = kUnchanged;
    bool cloudDesktopInFront = false;
};

// Each case gets a fresh rig, applies its settings, feeds its inputs and compares requests, writes
// and the final index. Trace of the M switch rows: with "7,8,16" at index 2, report 0x71 with
// count 2 and interval 300 wraps the index to 0. An interval of 500, or a single report, leaves it
// at 2. So a switch needs a repeat that comes soon enough.
TEST(MouseKeyResolution, EventsGiveTheirRequestsAndWrites) {
    const int all = int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const int ctrl = int(Qt::ControlModifier);
    // Run through TNotify::tr, so the expected text follows whatever translation is loaded, as the
    // mouse's own message would.
    const QString noList = TNotify::tr("没有设置常用功能, 无法切换，请设置后再尝试!");
    // These helpers return functions that change the rig's record before its inputs are sent.
    auto voiceLong = [](int f) { return [f](MouseSetting& s) { s.voiceKeyLong_function = f; }; };
    auto voiceShort = [](int f) { return [f](MouseSetting& s) { s.voiceKeyShort_function = f; }; };
    auto mList = [](const char* list, int index) {
        return [list, index](MouseSetting& s) {
            s.mKey_functions = QString::fromLatin1(list);
            s.mKey_functionIndex = index;
        };
    };
    auto keys = [](int ai, int tr) {
        return [ai, tr](MouseSetting& s) {
            s.aiKeyShort_function = ai;
            s.trKeyShort_function = tr;
            // Every case that uses keys also gets AI long-press function 8, which the model 265
            // row shows as "8 1 Start AI Typing" for 0x25.
            s.aiKeyLong_function = 8;
        };
    };
    const ProductSwitches none;
    const ProductSwitches otherAction{false, false, "translateClick"};
    const ProductSwitches search{false, false, "searchClick"};

    const KeyCase cases[] = {
        {"badge",
         0,
         {report(0x1D), report(0x1F)},
         {},
         none,
         {"35 2 voice_search", "35 2 voice_trans"}},
        {"voice long press with 7",
         0,
         {report(0x21), report(0x22)},
         voiceLong(7),
         none,
         {"7 1 Start Typing", "7 2 Stop Typing"}},
        // 23 makes the key the search key: the key itself requests nothing.
        {"voice long press with 23",
         0,
         {report(0x21), report(0x22)},
         voiceLong(23),
         otherAction,
         {"16 1 Start VoiceSearch", "16 2 Start VoiceSearch"}},
        {"voice long press repeated", 0, {report(0x21, 2, 100)}, voiceLong(7), none, {}},
        {"chat with both subtitles",
         0,
         {report(0x31), report(0x32)},
         voiceShort(22),
         none,
         {"22 113 Start Chating", "22 2 Stop Chating"}},
        {"chat without subtitle window",
         0,
         {report(0x31)},
         [](MouseSetting& s) {
             s.voiceKeyShort_function = 22;
             // By the expected requests, disabling the subtitle window changes the chat flags from
             // 113 to 49.
             s.double_subtitle_ui_disable = true;
         },
         none,
         {"22 49 Start Chating"}},
        {"chat without either",
         0,
         {report(0x31)},
         [](MouseSetting& s) {
             s.voiceKeyShort_function = 22;
             s.double_subtitle_ui_disable = true;
             // Disabling both subtitles gives 17.
             s.double_subtitle_ui_trans_disable = true;
         },
         none,
         {"22 17 Start Chating"}},
        {"short voice 1007 types",
         0,
         {report(0x31), report(0x32)},
         voiceShort(1007),
         none,
         {"7 1 Start Typing", "7 2 Stop Typing"}},
        {"short voice 8 is silent", 0, {report(0x31), report(0x32)}, voiceShort(8), none, {}},
        {"translation click once per report",
         0,
         {report(0x42), report(0x42, 3, 100)},
         keys(9, 12),
         none,
         {"12 2 M Start", "12 2 M Start"}},
        {"AI and M clicks on every report",
         0,
         {report(0x41), report(0x43, 2, 100)},
         [](MouseSetting& s) {
             s.aiKeyShort_function = 9;
             s.mKey_functions = QStringLiteral("7,8;11");
             // An M click takes its function from the short section after ';', so 0x43 asks for
             // 11.
             s.mKey_functionIndex = 0;
         },
         none,
         {"9 2 M Start", "11 2 M Stop"}},
        {"M switch needs a repeat", 0, {report(0x71)}, mList("7,8,16", 2), none, {}, {}, 2},
        {"M switch forward wraps",
         0,
         {report(0x71, 2, 300)},
         mList("7,8,16", 2),
         none,
         {"5 1 M Key clicked"},
         {},
         0},
        {"M switch too slow", 0, {report(0x71, 2, 500)}, mList("7,8,16", 2), none, {}, {}, 2},
        {"M switch back from none",
         0,
         {report(0x72, 2, 100)},
         mList("7,8,16", -1),
         none,
         {"5 1 M Key clicked"},
         {},
         0},
        {"M switch counts the long list",
         0,
         {report(0x71, 2, 100)},
         mList("7,8,16;11", 2),
         none,
         {"5 1 M Key clicked"},
         {},
         0},
        {"M switch without a list",
         0,
         {report(0x72, 2, 100)},
         mList("", 1),
         none,
         {"5 65536 " + noList},
         {},
         1},
        {"M long press",
         0,
         {report(0x27), report(0x28)},
         mList("7,8,16", 1),
         none,
         {"8 1 M Start", "8 2 M Start"}},
        {"M long press of a short-click product",
         0,
         {report(0x27)},
         [](MouseSetting& s) {
             s.mKey_functions = QStringLiteral("16,8");
             s.mKey_functionIndex = -1;
             // The expected request uses 16, the list's first entry, not the mKey_function value
             // 4.
             s.mKey_function = 4;
         },
         ProductSwitches{true, false, nullptr},
         {"16 1 M Start"}},
        {"model 280 AI long press is the M key",
         280,
         {report(0x23), report(0x41)},
         mList("7,8,16;11", 1),
         none,
         {"8 1 M Start", "11 2 M Stop"}},
        {"model 265 translation click is the AI click",
         265,
         {report(0x42), report(0x25)},
         keys(9, 12),
         none,
         {"9 2 M Start", "8 1 Start AI Typing"}},
        {"model 1096 has no M long press",
         1096,
         {report(0x27), report(0x28), report(0x21)},
         [](MouseSetting& s) {
             s.mKey_functions = QStringLiteral("7");
             s.mKey_functionIndex = 0;
             // For this model, 0x27 and 0x28 ask for nothing, while 0x21 with voice long function
             // 7 still starts typing.
             s.voiceKeyLong_function = 7;
         },
         none,
         {"7 1 Start Typing"}},
        {"model 1056 mirrors its keys",
         1056,
         {report(0x23)},
         mList("7,8,16", 2),
         none,
         {"16 1 M Start"}},
        // Held by the test for less than the wait: one AI-key click on release.
        {"model 18 short press",
         18,
         {report(0x27), report(0x28, 1, 200)},
         keys(9, 12),
         none,
         {"9 2 M Start"}},
        {"model 18 AI click while M types", 18, {report(0x41)}, mList("7,8", 0), none, {}},
        {"model 18 AI click is the M release",
         18,
         {report(0x41)},
         mList("11,8", 0),
         none,
         {"11 2 M Start"}},
        {"cloud desktop in front",
         0,
         {report(0x21), report(0x42), keyboard(Entry::Resolve, 0x71, 0, 0)},
         voiceLong(7),
         none,
         {},
         {},
         kUnchanged,
         true},
        {"F2 toggles typing",
         0,
         {keyboard(Entry::Resolve, 0x71, 0, 0), keyboard(Entry::Resolve, 0x71, 0, 0)},
         {},
         none,
         {"7 1 Start Typing", "7 2 Stop Typing"}},
        {"F11 starts search",
         0,
         {keyboard(Entry::Resolve, 0x7A, 0, 1)},
         {},
         none,
         {"16 1 Start Search"}},
        {"empty typing shortcut matches nothing",
         0,
         {keyboard(Entry::Resolve, 0x71, 0, 1), keyboard(Entry::Resolve, 0x11, 0, 1)},
         [](MouseSetting& s) { s.shortcut_typing.clear(); },
         none,
         {}},
        {"stop search by combination and by bare B",
         0,
         {keyboard(Entry::Shortcut, 'B', all, 0), keyboard(Entry::Shortcut, 'B', 0, 0)},
         {},
         none,
         {"16 2 Stop Search", "16 2 Stop Search"}},
        {"search page combinations",
         0,
         {keyboard(Entry::Shortcut, 'V', all, 0), keyboard(Entry::Shortcut, 'B', 0, 0),
          keyboard(Entry::Shortcut, 'U', all, 0)},
         {},
         search,
         {"7 1 Start Typing", "7 2 Stop Typing"}},
        {"Control+1 twice",
         0,
         {keyboard(Entry::CombineKey, '1', ctrl, 0), keyboard(Entry::CombineKey, '1', ctrl, 0)},
         {},
         none,
         {"7 1 Start Typing", "7 2 Stop Typing"},
         {"0a032401", "0a032400"}},
        {"SDK voice key",
         0,
         {{Entry::SdkKey, report(0x31).event}},
         {},
         none,
         {"10001 1 SDK Voice"}},
    };

    // One guard covers every case in the loop.
    ServicesGuard guard;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is rebuilt per case, so toggled states from one row cannot affect the next.
        MouseRig rig(c.model, c.product);
        if (c.settings)
            c.settings(rig.setting);
        // Read after the case's settings are applied, so kUnchanged compares against the index the
        // case set.
        const int indexBefore = rig.setting.mKey_functionIndex;
        // Captures the case by reference, which stays valid for this iteration, the only time the
        // mouse can call it.
        DeviceServices::instance().cloudDesktopInFront = [&c] { return c.cloudDesktopInFront; };
        {
            // Holding the keys keeps a long-press wait from ending between press and release.
            std::lock_guard<std::recursive_mutex> hold(rig.mouse->keyMutex());
            for (const Input& input : c.inputs) {
                // Only Shortcut and CombineKey entries report the event as taken. Resolve and
                // SdkKey return false in every row.
                const bool expected =
                    input.entry == Entry::Shortcut || input.entry == Entry::CombineKey;
                EXPECT_EQ(rig.send(input), expected);
            }
        }
        EXPECT_EQ(rig.recorded(), c.requests);
        EXPECT_EQ(rig.writtenHex(), c.writes);
        EXPECT_EQ(rig.setting.mKey_functionIndex,
                  c.indexAfter == kUnchanged ? indexBefore : c.indexAfter);
    }
}

// For these models, a search-key (23) long press marks the context as assistant typing and asks
// for plain typing. Model 0 asks for VoiceSearch instead.
TEST(MouseKeyResolution, SearchKeyOfAssistantModelsMarksAssistantTyping) {
    ServicesGuard guard;
    for (int model : {40, 22, 1058, 2147}) {
        SCOPED_TRACE(model);
        MouseRig rig(model, ProductSwitches{false, false, "translateClick"});
        rig.setting.voiceKeyLong_function = 23;
        rig.mouse->resolveKey(report(0x21).event);
        EXPECT_TRUE(rig.context->assistantTyping);
        rig.mouse->resolveKey(report(0x22).event);
        EXPECT_EQ(rig.recorded(), QStringList({"7 1 Start Typing", "7 2 Stop Typing"}));
    }
}

// Model 18 starts a wait on 0x27. When the wait ends on its own thread, AI long function 8 gives
// "Start AI Typing". A second press report while held resolves again without starting a new wait.
// The release 0x28 stops typing and clears the long-press flag.
TEST(MouseKeyResolution, Model18HeldKeyBecomesAnAiLongPress) {
    ServicesGuard guard;
    MouseRig rig(18, ProductSwitches{});
    rig.setting.aiKeyLong_function = 8;
    feed(*rig.mouse, keyReport(0x27));
    // The wait ends the press on its own thread; nothing is asked before that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rig.recorded().isEmpty(); }, 30000));
    EXPECT_EQ(rig.recorded(), QStringList({"8 1 Start AI Typing"}));
    // Another press report while held resolves again, without a new wait.
    rig.mouse->resolveKey(report(0x27).event);
    EXPECT_FALSE(rig.mouse->is_timerRunning.load());
    rig.mouse->resolveKey(report(0x28).event);
    EXPECT_EQ(rig.recorded(),
              QStringList({"8 1 Start AI Typing", "8 1 Start AI Typing", "8 2 Stop AI Typing"}));
    EXPECT_FALSE(rig.mouse->is_longPress.load());
}

// Calling onTimeout directly does what the end of a wait does: it sets the long-press flag and
// resolves with AI long function 16.
TEST(MouseKeyResolution, OnTimeoutResolvesTheHeldMKey) {
    ServicesGuard guard;
    MouseRig rig(18, ProductSwitches{});
    rig.setting.aiKeyLong_function = 16;
    rig.mouse->onTimeout();
    EXPECT_TRUE(rig.mouse->is_longPress.load());
    EXPECT_EQ(rig.recorded(), QStringList({"16 1 Start AI Typing"}));
}

// For each key, resolveBasicKey returns false and either asks for typing or shows a 3000 ms
// level-0 hint on how to use the key. 0x27 does neither. 0x22 asks with flags 2 yet keeps the text
// "Start Typing".
TEST(MouseKeyResolution, BasicKeysTypeOrShowHowToUseThem) {
    ServicesGuard guard;
    QStringList toasts;
    DeviceServices::instance().showToast = [&toasts](int level, const QString& text, int msec) {
        toasts << QStringLiteral("%1 %2 %3").arg(level).arg(msec).arg(text);
    };
    struct Case {
        int key;
        QStringList requests;
        QStringList toasts;
    };
    const QString voice = QStringLiteral("0 3000 长按说话，松开将语音转录为文字");
    const QString translation = QStringLiteral("0 3000 长按说话，松开翻译成指定外语");
    const Case cases[] = {
        {0x21, {"7 1 Start Typing"}, {}},
        {0x22, {"7 2 Start Typing"}, {}},
        {0x23, {"8 1 Start Translation Typing"}, {}},
        {0x41, {"8 1 Start Translation Typing"}, {}},
        {0x26, {"8 2 Stop Translation Typing"}, {}},
        {0x31, {}, {voice}},
        {0x40, {}, {voice}},
        {0x42, {}, {translation}},
        {0x27, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MouseRig rig(0, ProductSwitches{});
        toasts.clear();
        EXPECT_FALSE(rig.mouse->resolveBasicKey(report(c.key).event));
        EXPECT_EQ(rig.recorded(), c.requests);
        EXPECT_EQ(toasts, c.toasts);
    }
}

// A hint raised on another thread is posted rather than shown at once. It is counted only after
// the posted events run on the test thread.
TEST(MouseKeyResolution, HintFromAListenerThreadShowsOnTheGuiThread) {
    ServicesGuard guard;
    testsupport::ToastRecorder& toasts = testsupport::ToastRecorder::instance();
    MouseRig rig(0, ProductSwitches{});
    toasts.clear();
    std::thread listenerThread([&rig] { rig.mouse->resolveBasicKey(report(0x42).event); });
    listenerThread.join();
    EXPECT_EQ(toasts.count(), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.count(0, QStringLiteral("长按说话，松开翻译成指定外语"), 3000), 1);
}

// Every entry point is fed each foreign key. None may log it or ask for anything, even with a
// product that has a search key action.
TEST(MouseKeyResolution, KeysTypedElsewhereNeverReachTheLog) {
    ServicesGuard guard;
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    MouseRig rig(0, ProductSwitches{false, false, "searchClick"});
    log.clear();
    const int ctrl = int(Qt::ControlModifier);
    const int all = int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Letters, digits, Enter and combinations that are not the mouse's, in every entry point.
    for (const KeyEvent& event :
         {keyboardKey('P', 0, 1), keyboardKey('4', 0, 2), keyboardKey('S', ctrl, 1),
          keyboardKey(0x0D, 0, 0), keyboardKey('Z', ctrl, 1), keyboardKey('Q', all, 1)}) {
        rig.mouse->resolveKey(event);
        rig.mouse->handleShortcut(event);
        rig.mouse->handleKeyValue(event);
        rig.mouse->handleCombineKey(event);
    }
    EXPECT_EQ(log.matching(QStringLiteral("key : 0x")), QStringList());
    EXPECT_EQ(rig.recorded(), QStringList());
}

} // namespace
