/*
 * Checks that a context's keyboard-message listener turns timed key-down and key-up messages into
 * calls on the context's logic, which a recording logic captures. Each case builds a fresh context
 * and listener, moves an injected clock to each step's time, and compares the recorded handler
 * name and key-event fields with the expected calls. Further tests check the log line a shortcut
 * leaves and the handler split for a device with vendor 0x1EA7 and product 0x0066. The listener
 * must never swallow a message: each onKeyboardMessage call is expected to return false.
 */
#include "support/HidTestSupport.h"
#include "support/LogCapture.h"

#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace hidtest;

namespace {

constexpr int kDown = SystemMsgListener::kKeyDown;
constexpr int kUp = SystemMsgListener::kKeyUp;
constexpr int kF5 = 0x74;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kShift = Qt::ShiftModifier;
// All three modifiers together; every expected handleShortcut call carries this full set, even
// when fewer modifiers were held.
constexpr int kAll = kCtrl | kAlt | kShift;

/// One key message at a time on the injected clock.
struct Step {
    // Offset of the step on the clock, in the units the case names read as milliseconds.
    qint64 at;
    int message;
    int key;
    int modifiers;
};

/// What a logic call is expected to carry.
struct Call {
    const char* handler;
    int key;
    int clickCount;
    // Expected gap between clicks; in the double click, 330 - 80 = 250, measured from the first
    // release to the second.
    int clickIntervel;
    int modifiers;
    // Expected KeyPressStatus: 0 for a click, 1 when a hold is reported and 2 when that held key
    // is released.
    int status;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Call> calls;
    // Passed to setModelCode; 502 selects the combined-key handler.
    int model = 0;
    // Passed to newRecordingLogic; when set, a second click is reported with clickCount 1 rather
    // than 2.
    bool resolveConsumes = false;
};

/// A keyboard-message listener of a context with a recording logic; never registered with the
/// hook, the tests hand it the messages.
class SystemMsgTest : public ::testing::Test {
protected:
    // Builds a fresh context for each case, replacing the previous one held by the fixture, and
    // returns the logic calls in order.
    std::vector<testsupport::DeviceCall> run(const Case& c) {
        context = std::make_unique<DeviceContext>();
        context->device = new DeviceHardwareInfo;
        context->device->vendorId = 0x1234;
        context->device->productId = 0x5678;
        context->device->setModelCode(c.model);
        auto* logic = newRecordingLogic(context.get(), c.resolveConsumes);
        context->logic = logic;
        SystemMsgListener listener(context.get());
        qint64 now = 0;
        // The lambda reads `now` by reference, which is valid because the listener is destroyed
        // when run returns.
        listener.setClock([&now] { return now; });
        for (const Step& step : c.steps) {
            // A fixed shift keeps every clock reading far from zero; the cases state only offsets.
            now = 1'000'000 + step.at;
            EXPECT_FALSE(listener.onKeyboardMessage(step.message, step.key, step.modifiers));
        }
        // Copied into a std::vector so the caller can index it with size_t.
        const QList<testsupport::DeviceCall> calls = logic->calls();
        return std::vector<testsupport::DeviceCall>(calls.begin(), calls.end());
    }

    std::unique_ptr<DeviceContext> context;
};

// In the held case, the repeated key-downs at 500 and 530 still produce a single hold call, and
// the release produces one call with status 2. In the modifier cases the key must be released less
// than 50 after it went down (30 counts, 50 does not), and a single modifier is not enough.
TEST_F(SystemMsgTest, KeySequencesBecomeDeviceKeyEvents) {
    const Case cases[] = {
        {"F5 click", {{0, kDown, kF5, 0}, {80, kUp, kF5, 0}}, {{"resolveKey", kF5, 1, 0, 0, 0}}},
        {"F5 double click",
         {{0, kDown, kF5, 0}, {80, kUp, kF5, 0}, {200, kDown, kF5, 0}, {330, kUp, kF5, 0}},
         {{"resolveKey", kF5, 1, 0, 0, 0}, {"resolveKey", kF5, 2, 250, 0, 0}}},
        {"second click after a consumed first counts anew",
         {{0, kDown, kF5, 0}, {80, kUp, kF5, 0}, {200, kDown, kF5, 0}, {330, kUp, kF5, 0}},
         {{"resolveKey", kF5, 1, 0, 0, 0}, {"resolveKey", kF5, 1, 0, 0, 0}},
         0,
         true},
        {"F5 held then released",
         {{0, kDown, kF5, 0}, {500, kDown, kF5, 0}, {530, kDown, kF5, 0}, {900, kUp, kF5, 0}},
         {{"resolveKey", kF5, 1, 0, 0, 1}, {"resolveKey", kF5, 1, 0, 0, 2}}},
        {"click after a hold is a first click",
         {{0, kDown, kF5, 0},
          {500, kDown, kF5, 0},
          {900, kUp, kF5, 0},
          {1000, kDown, kF5, 0},
          {1080, kUp, kF5, 0}},
         {{"resolveKey", kF5, 1, 0, 0, 1},
          {"resolveKey", kF5, 1, 0, 0, 2},
          {"resolveKey", kF5, 1, 0, 0, 0}}},
        {"Ctrl+Alt+Shift+G on release only",
         {{0, kDown, 'G', kAll}, {200, kUp, 'G', kAll}},
         {{"handleShortcut", 'G', 1, 0, kAll, 0}}},
        {"two modifiers under 50 ms count as all three",
         {{0, kDown, 'G', kCtrl | kAlt}, {30, kUp, 'G', kCtrl | kAlt}},
         {{"handleShortcut", 'G', 1, 0, kAll, 0}}},
        {"modifier seen at key-down joins the one held at release",
         {{0, kDown, 'G', kCtrl}, {30, kUp, 'G', kShift}},
         {{"handleShortcut", 'G', 1, 0, kAll, 0}}},
        {"two modifiers after 50 ms are ignored",
         {{0, kDown, 'G', kCtrl | kAlt}, {50, kUp, 'G', kCtrl | kAlt}},
         {}},
        {"one modifier under 50 ms is ignored",
         {{0, kDown, 'G', kCtrl}, {10, kUp, 'G', kCtrl}},
         {}},
        {"plain B",
         {{0, kDown, 'B', 0}, {300, kUp, 'B', 0}},
         {{"handleShortcut", 'B', 1, 0, 0, 0}}},
        {"other plain letters", {{0, kDown, 'C', 0}, {300, kUp, 'C', 0}}, {}},
        {"unwatched key", {{0, kDown, 0x20, 0}, {300, kUp, 0x20, 0}}, {}},
        {"model 502 clicks go to the combined-key handling",
         {{0, kDown, kF5, 0}, {80, kUp, kF5, 0}},
         {{"handleCombineKey", kF5, 1, 0, 0, 0}},
         502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<testsupport::DeviceCall> calls = run(c);
        // ASSERT returns from the whole test body, so a count mismatch also skips the remaining
        // cases.
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            const Call& want = c.calls[i];
            const KeyEvent& got = calls[i].record;
            EXPECT_EQ(calls[i].handler, QString::fromLatin1(want.handler));
            EXPECT_EQ(got.key, want.key);
            EXPECT_EQ(got.clickCount, want.clickCount);
            EXPECT_EQ(got.clickIntervel, want.clickIntervel);
            EXPECT_EQ(got.modifiers, want.modifiers);
            EXPECT_EQ(got.KeyPressStatus, want.status);
            // Every event produced from a keyboard message carries source 1.
            EXPECT_EQ(got.source, 1);
        }
    }
}

// 'G' logs as 0x0047, its character code.
TEST_F(SystemMsgTest, ShortcutLogsItsKeyAndPlainLettersLeaveNoLine) {
    testsupport::LogCapture& log = testsupport::LogCapture::instance();
    log.clear();
    run({"G", {{0, kDown, 'G', kAll}, {200, kUp, 'G', kAll}}, {}});
    EXPECT_EQ(log.lines().filter(QStringLiteral("ai clicked 0x0047")).size(), 1);
    log.clear();
    run({"C", {{0, kDown, 'C', 0}, {200, kUp, 'C', 0}}, {}});
    EXPECT_TRUE(log.lines().filter(QStringLiteral("checked test")).isEmpty());
}

// This test uses the raw clock without the shift and does not check return values. On this device
// the hold and the release go to handleKeyValue, and resolveKey is called between them.
TEST_F(SystemMsgTest, Code66DeviceGetsKeyValuesForHoldAndRelease) {
    context = std::make_unique<DeviceContext>();
    context->device = new DeviceHardwareInfo;
    context->device->vendorId = 0x1EA7;
    context->device->productId = 0x0066;
    auto* logic = newRecordingLogic(context.get());
    context->logic = logic;
    SystemMsgListener listener(context.get());
    qint64 now = 0;
    listener.setClock([&now] { return now; });
    listener.onKeyboardMessage(kDown, kF5, 0);
    now = 500;
    listener.onKeyboardMessage(kDown, kF5, 0);
    now = 900;
    listener.onKeyboardMessage(kUp, kF5, 0);
    const QList<testsupport::DeviceCall> calls = logic->calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.at(0).handler, QStringLiteral("handleKeyValue"));
    EXPECT_EQ(calls.at(0).record.KeyPressStatus, 1);
    EXPECT_EQ(calls.at(1).handler, QStringLiteral("resolveKey"));
    EXPECT_EQ(calls.at(2).handler, QStringLiteral("handleKeyValue"));
    EXPECT_EQ(calls.at(2).record.KeyPressStatus, 2);
}

} // namespace
