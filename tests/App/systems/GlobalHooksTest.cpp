#include "TestSupport.h"
#include "support/LogCapture.h"
#include "systems/MouseEventHelper.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/WinHook.h"

#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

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
    const bool alt = QString(c.modifiers).contains("alt");
    EXPECT_EQ(z[0].message, alt ? 0x0104 : 0x0100);
    EXPECT_EQ(z[1].message, alt ? 0x0105 : 0x0101);
    Qt::KeyboardModifiers expected = Qt::ControlModifier | Qt::ShiftModifier;
    if (alt)
        expected |= Qt::AltModifier;
    EXPECT_EQ(z[0].modifiers, expected);
    EXPECT_EQ(z[1].modifiers, expected);
    EXPECT_EQ(m_window.keys.contains(c.vk), !c.swallowed)
        << "Qt's key code of a letter is its capital";

    if (c.numLock) {
        ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Chords, SwallowTest,
                         ::testing::Values(ChordCase{"ctrl+shift+alt", "z", 0x5A, false, true},
                                           ChordCase{"ctrl+shift+alt", "z", 0x5A, true, true},
                                           ChordCase{"Control_R+shift+alt", "u", 0x55, false, true},
                                           ChordCase{"ctrl+shift", "z", 0x5A, false, false},
                                           ChordCase{"ctrl+shift+alt", "q", 0x51, false, false}));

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
