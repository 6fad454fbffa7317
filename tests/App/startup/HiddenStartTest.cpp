#include "util/HiddenStart.h"
#include "RunEnv.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Flag {
    explicit Flag(bool hidden) { RunEnv::startHidden = hidden; }
    ~Flag() { RunEnv::startHidden = false; }
};

// A shown start does its early work at once; a hidden one once its loop has served a moment,
// and not at all for an owner gone by then.
TEST(HiddenStart, WorkRunsAtOnceForAShownStartAndAfterTheLoopServedForAHiddenOne) {
    {
        Flag shown(false);
        QObject owner;
        int runs = 0;
        HiddenStart::runWhenIdle(&owner, [&runs] { ++runs; });
        EXPECT_EQ(runs, 1);
    }
    {
        Flag hidden(true);
        QObject owner;
        int runs = 0;
        QElapsedTimer clock;
        clock.start();
        HiddenStart::runWhenIdle(&owner, [&runs] { ++runs; });
        EXPECT_EQ(runs, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 0) << "not at the loop's first pass";
        ASSERT_TRUE(testsupport::waitUntil([&runs] { return runs == 1; }, 30000));
        EXPECT_GE(clock.elapsed(), HiddenStart::IdleDelayMs - 5);
    }
    {
        Flag hidden(true);
        auto owner = std::make_unique<QObject>();
        bool ran = false;
        HiddenStart::runWhenIdle(owner.get(), [&ran] { ran = true; });
        owner.reset();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3 * HiddenStart::IdleDelayMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(ran);
    }
}

} // namespace
