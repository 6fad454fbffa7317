// The long-press wait of a mouse key: a release cancels it, a hold resolves key 39 exactly
// once, and destroying the logic mid-wait leaves no late call.

#include "LogicTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "support/TestSupport.h"

#include <QThread>

#include <atomic>
#include <memory>

using namespace devicetest;

namespace {

/// Counts the long presses that reach key resolution, in a counter that outlives the logic.
class CountingMouse : public MouseDevice {
public:
    CountingMouse(DeviceContext* context, std::atomic<int>& longPresses)
        : MouseDevice(context), m_longPresses(longPresses) {}
    ~CountingMouse() override { stopPressWaits(); }

    bool resolveKey(const KeyEvent& event) override {
        if (event.key == kLongPressKey && event.clickCount == 1) {
            m_longPresses++;
            is_longPress = false;
        }
        return true;
    }

private:
    std::atomic<int>& m_longPresses;
};

/// The waits a case times its presses against. A press that must not become a long one is far
/// shorter than its wait (a release ends the wait at once); a hold that must is far longer.
constexpr int kLongWaitMSecs = 5000;
constexpr int kShortWaitMSecs = 20;

class LongPress : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(newContext());
        mouse = new CountingMouse(context.get(), longPresses);
        context->logic = mouse;
    }

    std::atomic<int> longPresses{0};
    std::unique_ptr<DeviceContext> context;
    CountingMouse* mouse = nullptr;
};

TEST_F(LongPress, ReleaseBeforeTheEndGivesNoLongPress) {
    mouse->setLongPressMSecs(kLongWaitMSecs);
    mouse->startPressTimer();
    QThread::msleep(100);
    mouse->cancelPressTimer();
    // Joining the wait threads makes "nothing happened" final.
    mouse->stopPressWaits();
    EXPECT_EQ(longPresses.load(), 0);
    EXPECT_FALSE(mouse->is_longPress.load());
    EXPECT_FALSE(mouse->is_timerRunning.load());
}

TEST_F(LongPress, HoldResolvesKey39ExactlyOnce) {
    mouse->setLongPressMSecs(kShortWaitMSecs);
    mouse->startPressTimer();
    ASSERT_TRUE(testsupport::waitUntil([&] { return longPresses.load() > 0; }, 30000));
    QThread::msleep(300);
    mouse->stopPressWaits();
    EXPECT_EQ(longPresses.load(), 1);
    EXPECT_FALSE(mouse->is_timerRunning.load());
}

TEST_F(LongPress, ReleaseRightAfterThePressStillCancels) {
    // The worker may not have begun its wait when the key goes up.
    mouse->setLongPressMSecs(kLongWaitMSecs);
    for (int i = 0; i < 20; ++i) {
        mouse->startPressTimer();
        mouse->cancelPressTimer();
    }
    mouse->stopPressWaits();
    EXPECT_EQ(longPresses.load(), 0);
}

TEST_F(LongPress, AWaitTimesOnlyThePressItBeganFor) {
    // A press, then at once a second one, each shorter than the wait but together longer: the
    // first press's wait must not end during the second and fire for it, though the second
    // armed the flag again before the first wait saw the release.
    mouse->setLongPressMSecs(kLongWaitMSecs);
    const int press = kLongWaitMSecs * 3 / 5;
    mouse->startPressTimer();
    QThread::msleep(press);
    mouse->cancelPressTimer();
    mouse->startPressTimer();
    QThread::msleep(press);
    mouse->cancelPressTimer();
    mouse->stopPressWaits();
    EXPECT_EQ(longPresses.load(), 0);
}

TEST_F(LongPress, DestroyingTheLogicMidWaitLeavesNoLateCall) {
    mouse->setLongPressMSecs(kLongWaitMSecs);
    mouse->startPressTimer();
    QThread::msleep(50);
    context->logic = nullptr;
    delete mouse;
    mouse = nullptr;
    QThread::msleep(600);
    EXPECT_EQ(longPresses.load(), 0);
}

TEST_F(LongPress, TwoMiceKeepTheirOwnWaits) {
    std::atomic<int> otherPresses{0};
    std::unique_ptr<DeviceContext> otherContext(newContext(QStringLiteral("Acme-Mouse-1-2")));
    auto* other = new CountingMouse(otherContext.get(), otherPresses);
    otherContext->logic = other;
    mouse->setLongPressMSecs(kShortWaitMSecs);
    other->setLongPressMSecs(kLongWaitMSecs);

    mouse->startPressTimer();
    other->startPressTimer();
    other->cancelPressTimer();
    ASSERT_TRUE(testsupport::waitUntil([&] { return longPresses.load() > 0; }, 30000));
    mouse->stopPressWaits();
    other->stopPressWaits();
    EXPECT_EQ(longPresses.load(), 1);
    EXPECT_EQ(otherPresses.load(), 0);
}

} // namespace
