/*
 * Tests the pins that keep a device context alive after it is retired from the shared device maps.
 * A context is registered under the device lock. Retiring removes it from the maps and the
 * current-device slot at once, and deletes it immediately if unpinned; otherwise the last pin
 * released deletes it. TrackedContext records how many deletions occurred and whether the last one
 * ran on the GUI thread. A fixture resets the shared state around each test.
 */
#include "RunEnvFixture.h"

#include "device/ContextRegistry.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

/// A context that tells how often and on which thread it was deleted.
struct Deletions {
    // Atomic, because a release on a worker thread and reads on the test thread may overlap.
    std::atomic<int> count{0};
    std::atomic<bool> onGuiThread{false};
};

class TrackedContext : public DeviceContext {
public:
    TrackedContext(const QString& key, Deletions& deletions) : m_deletions(deletions) {
        device = new DeviceHardwareInfo;
        device->key = key;
    }
    ~TrackedContext() override {
        ++m_deletions.count;
        m_deletions.onGuiThread = QThread::currentThread() == qApp->thread();
    }

private:
    Deletions& m_deletions;
};

// Adds the context to both maps under the device lock, as a connected device would be, with an
// empty message entry.
TrackedContext* registered(const QString& key, Deletions& deletions) {
    auto* context = new TrackedContext(key, deletions);
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.insert(key, context);
    RunEnv::deviceMessages.insert(key, {});
    return context;
}

class ContextPinTest : public ::testing::Test {
protected:
    // Resetting before and after keeps contexts and the current device from leaking between tests.
    void SetUp() override { runenvtest::resetRunEnv(); }
    void TearDown() override { runenvtest::resetRunEnv(); }
};

TEST_F(ContextPinTest, RetiringWithoutPinsDeletesAtOnceAndOnlyOnce) {
    Deletions deletions;
    TrackedContext* context = registered(QStringLiteral("hid-1"), deletions);
    RunEnv::setCurrentDevice(context);
    // With no pins, retiring deletes at once on the calling GUI thread and clears the current
    // device and both maps.
    EXPECT_TRUE(RunEnv::retireContext(context));
    EXPECT_EQ(deletions.count, 1);
    EXPECT_TRUE(deletions.onGuiThread);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    EXPECT_FALSE(RunEnv::deviceMessages.contains(QStringLiteral("hid-1")));
    // The pointer is stale now: asking about it reads nothing and finds nothing.
    EXPECT_FALSE(RunEnv::retireContext(context));
    EXPECT_FALSE(RunEnv::pin(context));
    EXPECT_EQ(deletions.count, 1);
}

TEST_F(ContextPinTest, ThePinsKeepARetiredContextUntilTheLastGoes) {
    Deletions deletions;
    TrackedContext* context = registered(QStringLiteral("hid-2"), deletions);
    RunEnv::setCurrentDevice(context);
    ContextPin first = RunEnv::pinCurrentDevice();
    ContextPin second = RunEnv::pin(context);
    ASSERT_TRUE(first);
    ASSERT_EQ(second.get(), context);
    EXPECT_FALSE(first.retired());
    // Both pinCurrentDevice and pin count against the same context.
    EXPECT_EQ(ContextRegistry::pinCount(context), 2);

    // Retiring still succeeds, but deletion waits for the two pins.
    EXPECT_TRUE(RunEnv::retireContext(context));
    EXPECT_EQ(deletions.count, 0);
    EXPECT_TRUE(first.retired());
    EXPECT_EQ(RunEnv::currentDevice, nullptr) << "out of the maps at once";
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    EXPECT_FALSE(RunEnv::pin(context)) << "a retired context takes no new pins";
    EXPECT_FALSE(RunEnv::pinCurrentDevice());
    EXPECT_EQ(first->device->key, QStringLiteral("hid-2")) << "still readable through a pin";

    // Moving leaves first empty. Resetting moved drops one of the two pins; assigning an empty pin
    // to second drops the last and deletes.
    ContextPin moved = std::move(first);
    EXPECT_FALSE(first);
    moved.reset();
    EXPECT_EQ(deletions.count, 0);
    second = ContextPin();
    EXPECT_EQ(deletions.count, 1);
    EXPECT_TRUE(deletions.onGuiThread);
}

TEST_F(ContextPinTest, ALastPinLetGoOnAWorkerDeletesOnTheGuiThread) {
    Deletions deletions;
    TrackedContext* context = registered(QStringLiteral("hid-3"), deletions);
    // The shared pointer lets the worker's lambda hold and release the same pin.
    auto pin = std::make_shared<ContextPin>(RunEnv::pin(context));
    RunEnv::retireContext(context);
    std::thread worker([pin]() mutable { pin->reset(); });
    worker.join();
    EXPECT_EQ(deletions.count, 0) << "queued to the GUI thread";
    ASSERT_TRUE(testsupport::waitUntil([&] { return deletions.count == 1; }));
    EXPECT_TRUE(deletions.onGuiThread);
}

// Workers pin the current device over and over while the GUI thread switches it and retires
// contexts; each worker reads through its pin only (AddressSanitizer sees any freed read).
TEST_F(ContextPinTest, WorkersPinningTheCurrentDeviceWhileContextsGo) {
    constexpr int kContexts = 200;
    Deletions deletions;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> workers;
    // Three workers race the loop below, each pinning whatever is current.
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const ContextPin pin = RunEnv::pinCurrentDevice();
                if (pin && pin->device && pin->device->key.startsWith(QLatin1String("hid-")))
                    ++reads;
            }
        });
    }
    for (int i = 0; i < kContexts; ++i) {
        TrackedContext* context = registered(QStringLiteral("hid-%1").arg(i), deletions);
        RunEnv::setCurrentDevice(context);
        // The short sleep gives the workers a chance to pin the context before it is retired.
        QThread::usleep(50);
        RunEnv::retireContext(context);
        // Processing events runs the deletions queued when a worker released a last pin.
        QCoreApplication::processEvents();
    }
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    // Every one of the 200 contexts is deleted in the end, pinned or not.
    ASSERT_TRUE(testsupport::waitUntil([&] { return deletions.count == kContexts; }));
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(deletions.onGuiThread);
}

} // namespace
