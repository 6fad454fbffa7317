#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "support/HidTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "systems/MouseEventHelper.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/WinHook.h"

#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>

// Last: Xlib's macros would clash with the names of the headers above.
#include <X11/Xlib.h>

namespace {

const int kVkZ = 0x5A;
const int kVkF5 = 0x74;
const int kVkF6 = 0x75;

/// A focused window of this program that notes the keys it is given.
class KeyWindow : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

/// One key event as a handler saw it.
struct Seen {
    int message;
    int vk;
    Qt::KeyboardModifiers modifiers;
};

HotkeyHandler recorder(QList<Seen>* seen) {
    return [seen](int message, int vk, Qt::KeyboardModifiers modifiers) {
        seen->append({message, vk, modifiers});
        return true;
    };
}

bool sawKeyUp(const QList<Seen>& seen, int vk) {
    for (const Seen& s : seen)
        if (s.vk == vk && (s.message == 0x0101 || s.message == 0x0105))
            return true;
    return false;
}

QList<Seen> only(const QList<Seen>& seen, int vk) {
    QList<Seen> out;
    for (const Seen& s : seen)
        if (s.vk == vk)
            out << s;
    return out;
}

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class GlobalHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        m_window.resize(300, 200);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        const QPoint centre = m_window.mapToGlobal(m_window.rect().center());
        ASSERT_TRUE(
            xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_window.isActiveWindow(); }));
    }

    void TearDown() override {
        OsHelper::instance()->setHotkeysPaused(false);
        OsHelper::instance()->unregisterHotkey(QString());
    }

    /// Holds the modifiers, strikes the key, lets go, then sends F5; when the window has F5,
    /// anything sent before it has arrived.
    void sendThenSentinel(const QString& modifiers, const QString& key,
                          const QList<Seen>* seen = nullptr) {
        m_window.keys.clear();
        QStringList args;
        if (!modifiers.isEmpty())
            args << "keydown" << modifiers;
        args << "key" << key;
        if (!modifiers.isEmpty())
            args << "keyup" << modifiers;
        args << "key"
             << "F5";
        ASSERT_TRUE(xdotool(args));
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_window.keys.contains(Qt::Key_F5); }))
            << "the window never got the sentinel key";
        if (seen) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return sawKeyUp(*seen, kVkF5); }))
                << "the hook never saw the sentinel key";
        }
    }

    KeyWindow m_window;
};

struct ChordCase {
    const char* modifiers;
    const char* key;
    int vk;
    bool numLock;
    bool swallowed;
    /// The message of the key-down; the key-up's is one more.
    int downMessage;
};

void PrintTo(const ChordCase& c, std::ostream* os) {
    *os << c.modifiers << "+" << c.key << (c.numLock ? " with Num Lock" : "");
}

class SwallowTest : public GlobalHooksTest, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(SwallowTest, HandlersSeeTheChordAndOnlyTheNineAreKeptFromTheWindow) {
    const ChordCase c = GetParam();
    QList<Seen> seen;
    OsHelper::instance()->registerHotkey("SystemShortCut", recorder(&seen));
    ASSERT_TRUE(WinHook::isHookInstalled());
    if (c.numLock) {
        ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    }

    sendThenSentinel(c.modifiers, c.key, &seen);

    const QList<Seen> z = only(seen, c.vk);
    ASSERT_EQ(z.size(), 2) << "one down, one up";
    const QString held = QString(c.modifiers).toLower();
    EXPECT_EQ(z[0].message, c.downMessage);
    EXPECT_EQ(z[1].message, c.downMessage + 1);
    Qt::KeyboardModifiers expected;
    if (held.contains("ctrl") || held.contains("control"))
        expected |= Qt::ControlModifier;
    if (held.contains("shift"))
        expected |= Qt::ShiftModifier;
    if (held.contains("alt"))
        expected |= Qt::AltModifier;
    EXPECT_EQ(z[0].modifiers, expected);
    EXPECT_EQ(z[1].modifiers, expected);
    EXPECT_EQ(m_window.keys.contains(c.vk), !c.swallowed)
        << "Qt's key code of a letter is its capital";

    if (c.numLock) {
        ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chords, SwallowTest,
    // With Ctrl held a chord is a plain key message even with Alt;
    // Alt without Ctrl makes it a system key message.
    ::testing::Values(ChordCase{"ctrl+shift+alt", "z", 0x5A, false, true, 0x0100},
                      ChordCase{"ctrl+shift+alt", "z", 0x5A, true, true, 0x0100},
                      ChordCase{"Control_R+shift+alt", "u", 0x55, false, true, 0x0100},
                      ChordCase{"ctrl+shift", "z", 0x5A, false, false, 0x0100},
                      ChordCase{"ctrl+shift+alt", "q", 0x51, false, false, 0x0100},
                      ChordCase{"shift+alt", "q", 0x51, false, false, 0x0104}));

TEST_F(GlobalHooksTest, PausedHookCallsNoHandlerAndKeepsNothing) {
    QList<Seen> seen;
    OsHelper::instance()->registerHotkey("SystemShortCut", recorder(&seen));
    OsHelper::instance()->setHotkeysPaused(true);
    sendThenSentinel("ctrl+shift+alt", "z");
    EXPECT_TRUE(m_window.keys.contains(Qt::Key_Z));
    // Events already queued must drain before the count is meaningful.
    QTest::qWait(100);
    EXPECT_TRUE(seen.isEmpty());

    OsHelper::instance()->setHotkeysPaused(false);
    sendThenSentinel("ctrl+shift+alt", "z", &seen);
    EXPECT_FALSE(m_window.keys.contains(Qt::Key_Z));
    EXPECT_EQ(only(seen, kVkZ).size(), 2);
}

TEST_F(GlobalHooksTest, HandlersRunInNameOrderAndAThrowingOneStopsTheRest) {
    QList<Seen> first, replaced, last;
    OsHelper::instance()->registerHotkey("c-last", recorder(&last));
    OsHelper::instance()->registerHotkey("b-middle", recorder(&replaced));
    OsHelper::instance()->registerHotkey("a-first", recorder(&first));
    OsHelper::instance()->registerHotkey("b-middle",
                                         [](int, int vk, Qt::KeyboardModifiers) -> bool {
                                             if (vk == kVkF6)
                                                 throw std::runtime_error("handler failure");
                                             return true;
                                         });
    sendThenSentinel(QString(), "F6", &first);
    EXPECT_TRUE(m_window.keys.contains(Qt::Key_F6)) << "a failing handler keeps nothing";
    EXPECT_EQ(only(first, kVkF6).size(), 2);
    EXPECT_TRUE(replaced.isEmpty()) << "the replaced handler is never called";
    EXPECT_TRUE(only(last, kVkF6).isEmpty()) << "handlers after the failing one are skipped";
    EXPECT_EQ(only(last, kVkF5).size(), 2) << "the next event reaches them again";
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("Exception Happen!!").isEmpty());

    OsHelper::instance()->unregisterHotkey("not-registered");
    EXPECT_TRUE(WinHook::isHookInstalled());
    OsHelper::instance()->unregisterHotkey("a-first");
    OsHelper::instance()->unregisterHotkey("b-middle");
    EXPECT_TRUE(WinHook::isHookInstalled());
    OsHelper::instance()->unregisterHotkey("c-last");
    EXPECT_FALSE(WinHook::isHookInstalled()) << "the hook goes with the last handler";
}

TEST_F(GlobalHooksTest, EmptyNameUnregistrationReleasesTheKeys) {
    QList<Seen> seen;
    OsHelper::instance()->registerHotkey("one", recorder(&seen));
    OsHelper::instance()->registerHotkey("two", recorder(&seen));
    OsHelper::instance()->unregisterHotkey(QString());
    EXPECT_FALSE(WinHook::isHookInstalled());
    sendThenSentinel("ctrl+shift+alt", "z");
    EXPECT_TRUE(m_window.keys.contains(Qt::Key_Z));
    EXPECT_TRUE(seen.isEmpty());
}

/// A keyboard-message device whose listener is registered with the real hook, so the keys
/// travel from the X server through the hook to the device logic.
class KeyboardDeviceTest : public GlobalHooksTest {
protected:
    void SetUp() override {
        GlobalHooksTest::SetUp();
        // Held keys must repeat as on a user's desktop.
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XKeyboardControl control;
        control.auto_repeat_mode = AutoRepeatModeOn;
        XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
        XCloseDisplay(display);

        m_context.device = new DeviceHardwareInfo;
        m_context.device->key = QStringLiteral("keyboard-device");
        m_context.device->vendorId = 0x1234;
        m_context.device->productId = 0x5678;
        m_logic = hidtest::newRecordingLogic(&m_context);
        m_context.logic = m_logic;
        m_listener = std::make_unique<SystemMsgListener>(&m_context);
        m_listener->startListen();
        ASSERT_TRUE(WinHook::isHookInstalled());
    }
    void TearDown() override {
        m_listener.reset();
        GlobalHooksTest::TearDown();
    }

    QList<testsupport::DeviceCall> callsFor(int key) const {
        QList<testsupport::DeviceCall> out;
        for (const testsupport::DeviceCall& call : m_logic->calls())
            if (call.record.key == key)
                out << call;
        return out;
    }

    DeviceContext m_context;
    testsupport::LogicRecorder* m_logic = nullptr;
    std::unique_ptr<SystemMsgListener> m_listener;
};

TEST_F(KeyboardDeviceTest, CtrlShiftAltChordReachesTheDeviceAsItsShortcut) {
    const int kVkG = 0x47;
    sendThenSentinel("ctrl+shift+alt", "g");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !callsFor(kVkF5).isEmpty(); }));
    const QList<testsupport::DeviceCall> g = callsFor(kVkG);
    ASSERT_EQ(g.size(), 1);
    EXPECT_EQ(g[0].handler, QStringLiteral("handleShortcut"));
    EXPECT_EQ(g[0].record.modifiers,
              int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_FALSE(m_window.keys.contains(Qt::Key_G)) << "the chord is kept from the window";
}

TEST_F(KeyboardDeviceTest, HeldKeyIsOneHoldAndOneReleaseNotABurstOfClicks) {
    // Well past the server's repeat delay, so the key repeats several times.
    ASSERT_TRUE(xdotool({"keydown", "F6", "sleep", "1.2", "keyup", "F6"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return callsFor(kVkF6).size() >= 2; }));
    QTest::qWait(200);
    const QList<testsupport::DeviceCall> f6 = callsFor(kVkF6);
    ASSERT_EQ(f6.size(), 2);
    EXPECT_EQ(f6[0].handler, QStringLiteral("resolveKey"));
    EXPECT_EQ(f6[0].record.KeyPressStatus, 1) << "held";
    EXPECT_EQ(f6[1].handler, QStringLiteral("resolveKey"));
    EXPECT_EQ(f6[1].record.KeyPressStatus, 2) << "released";

    // A short press afterwards is still a click.
    ASSERT_TRUE(xdotool({"key", "F6"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return callsFor(kVkF6).size() >= 3; }));
    const testsupport::DeviceCall click = callsFor(kVkF6).at(2);
    EXPECT_EQ(click.record.KeyPressStatus, 0);
    EXPECT_EQ(click.record.clickCount, 1);
}

TEST_F(GlobalHooksTest, WheelWithLeftButtonHeldGivesOneSignalPerStep) {
    MouseEventHelper* mouse = MouseEventHelper::instance();
    QStringList gestures;
    QObject::connect(mouse, &MouseEventHelper::leftButtonScrollUp, [&] { gestures << "up"; });
    QObject::connect(mouse, &MouseEventHelper::leftButtonScrollDown, [&] { gestures << "down"; });
    mouse->registerEvents();
    ASSERT_TRUE(mouse->isHookInstalled());

    ASSERT_TRUE(xdotool({"mousedown", "1", "click", "4", "click", "5", "mouseup", "1"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return gestures.size() >= 2; }));
    EXPECT_EQ(gestures, QStringList({"up", "down"}));

    // A step without the left button and the horizontal wheel give nothing; the last step,
    // with the button held, shows that everything before it has been seen.
    ASSERT_TRUE(xdotool({"click", "4"}));
    ASSERT_TRUE(
        xdotool({"mousedown", "1", "click", "6", "click", "7", "click", "5", "mouseup", "1"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return gestures.size() >= 3; }));
    QTest::qWait(100);
    EXPECT_EQ(gestures, QStringList({"up", "down", "down"}));

    mouse->unregisterEvents();
    EXPECT_FALSE(mouse->isHookInstalled());
}

} // namespace
