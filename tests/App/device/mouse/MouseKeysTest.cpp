// The keyboard keys a mouse sends and the M key's stepping through its function list.

#include "DeviceTestSupport.h"
#include "LogicTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "device/mouse/common/MouseSetting.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <Qt>

#include <memory>

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

TEST(MouseKeys, VirtualKeysTheMouseSends) {
    struct Case {
        int virtualKey;
        int qtKey;
    };
    const Case cases[] = {
        {0x11, int(Qt::ControlModifier)}, // the modifier bit, which shortcut texts combine with
        {0x70, Qt::Key_F1},  {0x71, Qt::Key_F2},  {0x76, Qt::Key_F7},
        {0x79, Qt::Key_F10}, {0x7A, Qt::Key_F11}, {0x7B, Qt::Key_F12},
        {0x10, 0}, {0x12, 0}, {0x6F, 0}, {0x7C, 0}, {0x42, 0}, {0, 0}, {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseKeyTable::qtKey(c.virtualKey), c.qtKey) << std::hex << c.virtualKey;
    EXPECT_NE(MouseKeyTable::qtKey(0x11), int(Qt::Key_Control));
}

TEST(MouseKeys, MKeyStepsThroughTheLongPressList) {
    struct Case {
        const char* functions;
        int index;
        int key;
        int expected;
    };
    const Case cases[] = {
        {"7,8,16", 2, 0x71, 0},      // wraps forward
        {"7,8,16", 0, 0x72, 2},      // wraps backward
        {"7,8,16", 1, 0x71, 2},
        {"7,8,16", -1, 0x72, 0},     // no position yet starts at the first entry
        {"7,8,16;11", 2, 0x71, 0},   // the short-press section is not part of the list
        {"7,8;11,12", 1, 0x71, 0},   // two entries, not three
        {"7,8;11,12", 0, 0x72, 1},
        {"", 0, 0x71, -1},           // nothing to switch to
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
    void SetUp() override {
        registerRequestTypes();
        context.reset(newContext(QStringLiteral("Acme-Mouse-22136-4660")));
        context->setting = &setting;
        mouse = std::make_unique<MouseDevice>(context.get());
        context->logic = mouse.get();
        spy = std::make_unique<QSignalSpy>(mouse.get(), &IDeviceLogic::invokeFunction);
        listener = new FakeListener(context.get());
        context->listener = listener;
    }

    /// The requests so far as "action flags text", then forgotten.
    QStringList takeRequests() {
        QStringList requests;
        for (const QList<QVariant>& args : *spy)
            requests << QStringLiteral("%1 %2 %3")
                            .arg(int(args.at(0).value<PelorinActionType>()))
                            .arg(int(args.at(1).value<PelorinFunctionFlags>()))
                            .arg(args.at(2).toString());
        spy->clear();
        return requests;
    }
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
    FakeListener* listener = nullptr;
};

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

KeyEvent keyboardKey(int key, int modifiers, int pressStatus, int source = 1, int count = 1) {
    KeyEvent event;
    event.key = key;
    event.modifiers = modifiers;
    event.KeyPressStatus = pressStatus;
    event.source = source;
    event.clickCount = count;
    return event;
}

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
        listener->written.clear();
        EXPECT_EQ(mouse->handleCombineKey(step.event), step.result) << "step " << index;
        EXPECT_EQ(takeRequests(), step.requests) << "step " << index;
        const QList<QByteArray> expected =
            step.written ? QList<QByteArray>{QByteArray::fromHex(step.written)}
                         : QList<QByteArray>{};
        EXPECT_EQ(listener->written, expected) << "step " << index;
        ++index;
    }
}

TEST_F(MouseKeySwitch, KeyboardKeysFollowTheShortcutSettings) {
    struct Step {
        const char* typing; // the typing shortcut in force
        KeyEvent event;
        QStringList requests;
    };
    const Step steps[] = {
        {"F2", keyboardKey(0x71, 0, 0), {"7 1 Start Typing"}},  // F2 toggles
        {"F2", keyboardKey(0x71, 0, 0), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x7A, 0, 1), {"16 1 Start Search"}}, // F11 starts search
        {"F2", keyboardKey(0x7A, 0, 0), {"16 2 Stop Search"}},  // a click is no press
        {"F2", keyboardKey(0x7B, 0, 1), {"8 1 Start Translation Typing"}},
        // One typing state for all keys: the typing key now stops.
        {"F2", keyboardKey(0x71, 0, 0), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x71, 0, 2), {"7 2 Stop Typing"}},
        {"F2", keyboardKey(0x70, 0, 1), {}},                    // F1 is no shortcut
        {"F2", keyboardKey(0x41, 0, 1), {}},                    // nor a letter
        // A cleared typing shortcut matches nothing, Control included.
        {"", keyboardKey(0x71, 0, 1), {}},
        {"", keyboardKey(0x11, 0, 1), {}},
        {"F5", keyboardKey(0x74, 0, 1), {"7 1 Start Typing"}},
    };
    int index = 0;
    for (const Step& step : steps) {
        setting.shortcut_typing = QString::fromLatin1(step.typing);
        EXPECT_FALSE(mouse->resolveKey(step.event)) << "step " << index;
        EXPECT_EQ(takeRequests(), step.requests) << "step " << index;
        ++index;
    }
}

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
        {keyboardKey('Z', all, 0, 0), true, {}},    // a mouse report
        {keyboardKey('Z', all, 0, 1, 0), false, {}}, // no click
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(mouse->handleShortcut(c.event), c.result) << "case " << index;
        EXPECT_EQ(takeRequests(), c.requests) << "case " << index;
        ++index;
    }
}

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
        {keyboardKey(0x75, 0, 1), true, {}},     // F6: a known key without a function
        {keyboardKey(0x41, 0, 1), false, {}},    // not a key the mouse sends
        {keyboardKey(0x76, 0, 1, 0), true, {}},  // a mouse report
    };
    int index = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(mouse->handleKeyValue(c.event), c.result) << "case " << index;
        EXPECT_EQ(takeRequests(), c.requests) << "case " << index;
        ++index;
    }
}

TEST_F(MouseKeySwitch, SdkModeVoiceKeys) {
    const std::pair<int, QStringList> cases[] = {
        {0x21, {"10001 1 SDK Voice"}}, {0x31, {"10001 1 SDK Voice"}},
        {0x22, {"10001 2 SDK Voice"}}, {0x32, {"10001 2 SDK Voice"}},
        {0x23, {}}, {0x42, {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(mouse->handleSdkKey(keyboardKey(c.first, 0, 0, 0)));
        EXPECT_EQ(takeRequests(), c.second) << std::hex << c.first;
    }
}

} // namespace
