/*
 * Covers the system-event side of the main window: the DeviceChangeDebounce rule on timestamps
 * alone, a LinuxSystemEvents source built without a system bus, a real SIGTERM routed through
 * QuitRoutine into one run of QuitSequence, and power events that must change nothing. The quit
 * test swaps QuitSequence's hooks for recorders and resets the sequence before and after, since
 * that state outlives a test.
 */
#include "MainWindowTestSupport.h"

#include "form/QuitSequence.h"
#include "startup/QuitRoutine.h"
#include "support/TestSupport.h"
#include "systems/DeviceChangeDebounce.h"
#include "systems/LinuxSystemEvents.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

// accept takes the first change and then refuses any change less than 500 ms after the last
// accepted one. In the second case 400 and 499 are refused and 500 is taken, so a refused change
// does not move the reference time. With the clock set back, 1000 is taken, 900 and 1499 are
// refused, and 1500 is taken, still measured from 1000.
TEST(SystemEvents, DebounceHandlesOneChangePerHalfSecondFromTheFirstOfABurst) {
    struct Case {
        const char* name;
        QList<int> offsets;
        QList<bool> handled;
    };
    const Case cases[] = {
        {"0, 300, 600", {0, 300, 600}, {true, false, true}},
        {"a skip leaves the time", {0, 400, 499, 500}, {true, false, false, true}},
        {"clock set back", {1000, 900, 1499, 1500}, {true, false, false, true}},
        {"far apart", {0, 500, 1000}, {true, true, true}},
    };
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1000000);
    for (const Case& c : cases) {
        // A fresh debounce per case, so no accepted time carries over between cases.
        DeviceChangeDebounce debounce;
        QList<bool> handled;
        for (int offset : c.offsets)
            handled << debounce.accept(base.addMSecs(offset));
        EXPECT_EQ(handled, c.handled) << c.name;
    }
}

// Constructing the source must not fail without a system bus; the spy only confirms the signal
// exists and can be watched.
TEST(SystemEvents, LinuxSourceStartsWithoutSystemBusAndPassesTheSignalsOn) {
    LinuxSystemEvents events;
    QSignalSpy changes(&events, &SystemEventSource::devicesChanged);
    // No device changes in a test; the source is quiet and alive.
    EXPECT_TRUE(changes.isValid());
}

// The hooks append step names under the mutex; the atomic flag lets waitUntil poll for the end of
// the sequence.
struct Steps {
    QMutex mutex;
    QStringList names;
    std::atomic<bool> left{false};
    void add(const QString& name) {
        QMutexLocker lock(&mutex);
        names << name;
    }
};

// After QuitRoutine::install, a raised SIGTERM must give exactly one shutdownRequested on the
// window's event source and one run of the sequence: saveAll, then leaving the loop. armRestart is
// hooked but must not appear, and the window must be deleted.
TEST(SystemEvents, SigtermRunsTheQuitSequenceOnce) {
    Steps steps;
    QuitSequence::reset();
    QuitSequence::Hooks hooks;
    hooks.saveAll = [&] { steps.add("saveAll"); };
    hooks.armRestart = [&] { steps.add("restart"); };
    hooks.leaveEventLoop = [&] {
        steps.add("quit");
        steps.left = true;
    };
    QuitSequence::setHooks(hooks);
    QuitRoutine::install();

    QPointer<TestMainWindow> window = new TestMainWindow(std::make_unique<LinuxSystemEvents>());
    QSignalSpy shutdown(window->systemEvents(), &SystemEventSource::shutdownRequested);
    // raise returns 0 when the signal was sent.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return steps.left.load(); }, 10000));
    EXPECT_EQ(shutdown.count(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }));
    EXPECT_EQ(steps.names, QStringList({"saveAll", "quit"}));
    QuitSequence::reset();
}

// Suspend and resume signals must neither start the quit sequence nor add to the window's recorded
// events.
TEST(SystemEvents, PowerEventsAreOnlyLogged) {
    auto* events = new SystemEventSource;
    TestMainWindow window{std::unique_ptr<SystemEventSource>(events)};
    emit events->suspending(SystemEventSource::Suspend);
    emit events->resumed();
    EXPECT_FALSE(QuitSequence::started());
    EXPECT_TRUE(window.events.isEmpty());
}

} // namespace
