#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/cefProxy/CallWorkers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {
class CallWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        // Threads other cases left behind end first.
        workers().setTiming({0, 0});
        ASSERT_TRUE(testsupport::waitUntil([] { return workers().threads() == 0; }));
    }
    void TearDown() override { workers().setTiming({}); }

    static CallWorkers& workers() { return CallWorkers::instance(); }

    /// Every kept thread is back waiting for a call: the next call finds one.
    static bool allIdle() {
        return testsupport::waitUntil(
            [] { return workers().idleThreads() == workers().threads(); });
    }

    /// Runs the call on a worker and waits for it and for its thread to wait again; the
    /// thread it ran on.
    static QThread* runAndWait(std::function<void()> call) {
        std::atomic<QThread*> ranOn{nullptr};
        workers().start([&ranOn, call] {
            if (call)
                call();
            ranOn = QThread::currentThread();
        });
        testsupport::waitUntil([&] { return ranOn.load() != nullptr; });
        EXPECT_TRUE(allIdle());
        return ranOn;
    }
};

TEST_F(CallWorkersTest, AFinishedThreadTakesTheNextCallAndEndsWhenIdle) {
    workers().setTiming({1000, 60000});
    QThread* first = runAndWait({});
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, QThread::currentThread());
    EXPECT_EQ(runAndWait({}), first);
    EXPECT_EQ(workers().threads(), 1);

    // A shorter expiry reaches the thread while it looks or sleeps.
    workers().setTiming({0, 20});
    EXPECT_TRUE(testsupport::waitUntil([] { return workers().threads() == 0; }));
}

TEST_F(CallWorkersTest, AThrowingCallIsLoggedAndItsThreadServesOn) {
    workers().setTiming({1000, 60000});
    std::atomic<bool> started{false};
    workers().start([&started] {
        started = true;
        throw std::runtime_error("call failed");
    });
    EXPECT_TRUE(testsupport::waitUntil([] {
        return !testsupport::LogCapture::instance().matching("多线程执行出现异常").isEmpty();
    }));
    EXPECT_TRUE(started.load());
    // The line comes from the worker's catch block; the thread waits for calls again after.
    EXPECT_TRUE(allIdle());
    EXPECT_NE(runAndWait({}), nullptr);
    EXPECT_EQ(workers().threads(), 1);
}
} // namespace
