#include "support/TestSupport.h"

#include "logic/businessLogic/cefProxy/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {
/// A hand-over as a REST service thread makes it.
bool refusableRun(std::function<void()> work) {
    const GuiThread::RefusableScope scope;
    return runOnGuiThread(std::move(work));
}
} // namespace

class GuiThreadTest : public ::testing::Test {
protected:
    void TearDown() override { GuiThread::setRefused(false); }
    QThread* gui() const { return QCoreApplication::instance()->thread(); }
};

TEST_F(GuiThreadTest, RunsAtOnceOnTheGuiThreadAndWaitsFromAnother) {
    QThread* ranOn = nullptr;
    EXPECT_TRUE(runOnGuiThread([&] { ranOn = QThread::currentThread(); }));
    EXPECT_EQ(ranOn, gui());

    ranOn = nullptr;
    auto worker = std::async(std::launch::async, [&] {
        const bool ran = runOnGuiThread([&] { ranOn = QThread::currentThread(); });
        // The work is done by the time the call returns.
        return ran && ranOn != nullptr;
    });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, gui());
}

TEST_F(GuiThreadTest, RefusalReleasesAWaitingThreadAndDropsItsWork) {
    std::atomic<bool> ran{false};
    // The GUI thread does not process events here, as when it is busy stopping the server.
    auto worker = std::async(std::launch::async, [&] { return refusableRun([&] { ran = true; }); });
    ASSERT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    GuiThread::setRefused(true);
    ASSERT_EQ(worker.wait_for(std::chrono::milliseconds(testsupport::kDefaultWaitMs)),
              std::future_status::ready);
    EXPECT_FALSE(worker.get());

    GuiThread::setRefused(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran) << "queued work of a released caller must not run later";
}

// A stop lifts the refusal as soon as it is done, maybe before the waiting thread woke up: the
// waiter is released all the same and its queued work is dropped.
TEST_F(GuiThreadTest, ARefusalLiftedAtOnceStillReleasesTheWaiter) {
    std::atomic<bool> ran{false};
    auto worker = std::async(std::launch::async, [&] { return refusableRun([&] { ran = true; }); });
    // Without running the GUI loop, which would run the work.
    testsupport::pollUntil([] { return GuiThread::waitingCallers() > 0; });
    ASSERT_EQ(GuiThread::waitingCallers(), 1);
    GuiThread::setRefused(true);
    GuiThread::setRefused(false);
    ASSERT_EQ(worker.wait_for(std::chrono::milliseconds(testsupport::kDefaultWaitMs)),
              std::future_status::ready);
    EXPECT_FALSE(worker.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(GuiThreadTest, RefusedCallsReturnFalseWithoutRunning) {
    GuiThread::setRefused(true);
    bool ran = false;
    EXPECT_FALSE(refusableRun([&] { ran = true; }));
    auto worker = std::async(std::launch::async, [&] { return refusableRun([&] { ran = true; }); });
    EXPECT_FALSE(worker.get());
    EXPECT_FALSE(ran);
}

// A refusal is the REST service's stop: the page bridge and other threads keep their GUI
// thread, and a waiting one is neither released nor dropped.
TEST_F(GuiThreadTest, ARefusalLeavesCallersOutsideARefusableScopeAlone) {
    GuiThread::setRefused(true);
    bool ranHere = false;
    EXPECT_TRUE(runOnGuiThread([&] { ranHere = true; }));
    EXPECT_TRUE(ranHere);

    std::atomic<bool> ran{false};
    auto worker =
        std::async(std::launch::async, [&] { return runOnGuiThread([&] { ran = true; }); });
    testsupport::pollUntil([] { return GuiThread::waitingCallers() > 0; });
    GuiThread::setRefused(false);
    GuiThread::setRefused(true);
    EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(worker.get());
    EXPECT_TRUE(ran);
}
