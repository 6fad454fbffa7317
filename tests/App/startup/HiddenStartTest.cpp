#include "util/HiddenStart.h"
#include "RunEnv.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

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

// The delay counts from the loop's first pass: start steps that run longer than the delay after
// the work was handed over do not make it due at that pass, and the work handed over runs in the
// order it came.
TEST(HiddenStart, TheDelayCountsFromTheLoopsFirstPassAndTheWorkKeepsItsOrder) {
    Flag hidden(true);
    QObject owner;
    QStringList ran;
    HiddenStart::runWhenIdle(&owner, [&ran] { ran << "server choice"; });
    HiddenStart::runWhenIdle(qApp, [&ran] { ran << "area request"; });
    // The start's later steps outlast the delay before the loop runs.
    QThread::msleep(3 * HiddenStart::IdleDelayMs);
    QElapsedTimer sinceFirstPass;
    sinceFirstPass.start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty()) << "due at the loop's first pass: " << ran.join(", ").toStdString();
    HiddenStart::runWhenIdle(&owner, [&ran] { ran << "handed over in the loop"; });
    ASSERT_TRUE(testsupport::waitUntil([&ran] { return ran.size() == 3; }, 30000));
    EXPECT_GE(sinceFirstPass.elapsed(), HiddenStart::IdleDelayMs - 5);
    EXPECT_EQ(ran, QStringList({"server choice", "area request", "handed over in the loop"}));
}

} // namespace
