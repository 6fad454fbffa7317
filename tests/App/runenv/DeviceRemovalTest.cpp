// Every way a device leaves, crossed with every kind of work still queued for it: the work ends
// without touching the freed context, and the context is deleted once, on the GUI thread,
// after the last pin. Built with -DPELORIN_SANITIZE=address any freed read fails the run.

#include "RunEnvFixture.h"

#include "device/ContextRegistry.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "logic/common/TypingOutput.h"
#include "support/DeviceDoubles.h"
#include "support/FakeHidBackend.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

struct Deletions {
    std::atomic<int> count{0};
    std::atomic<bool> onGuiThread{false};
};

class TrackedContext : public DeviceContext {
public:
    TrackedContext(const QString& key, Deletions& deletions) : m_deletions(deletions) {
        device = new DeviceHardwareInfo;
        device->key = key;
        device->serialNumber = QStringLiteral("SN-") + key;
    }
    ~TrackedContext() override {
        ++m_deletions.count;
        m_deletions.onGuiThread = QThread::currentThread() == qApp->thread();
    }

private:
    Deletions& m_deletions;
};

enum class Path { RemoveDevice, SearchDevice, Quit, Reset, BluetoothRescan };
enum class Work { WorkerPin, LongPress, ResetTimer, TypingSignal, BluetoothNotification };

const char* pathName(Path path) {
    switch (path) {
    case Path::RemoveDevice:
        return "removeDevice";
    case Path::SearchDevice:
        return "btnSearchDevice";
    case Path::Quit:
        return "sdk/quit";
    case Path::Reset:
        return "reset";
    case Path::BluetoothRescan:
        return "unidentified Bluetooth rescan";
    }
    return "";
}

const char* workName(Work work) {
    switch (work) {
    case Work::WorkerPin:
        return "worker query holding a pin";
    case Work::LongPress:
        return "long-press wait";
    case Work::ResetTimer:
        return "reset timer";
    case Work::TypingSignal:
        return "typing signal";
    case Work::BluetoothNotification:
        return "Bluetooth notification";
    }
    return "";
}

/// A Bluetooth LE listener whose identify request at construction goes nowhere: it is made
/// without a context and given one afterwards.
WinRtBleListener* bluetoothListenerOf(DeviceContext* context) {
    auto* listener = new WinRtBleListener(nullptr);
    listener->setContext(context);
    return listener;
}

/// A worker that pins the context, is told to read it once the removal ran, then lets go.
class PinningWorker {
public:
    explicit PinningWorker(DeviceContext* context) {
        m_thread = std::thread([this, context] {
            ContextPin pin = RunEnv::pin(context);
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_pinned = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_go; });
            }
            if (pin) {
                m_retiredSeen = pin.retired();
                m_keyRead = pin->device ? pin->device->key : QString();
            }
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pinned; });
    }
    /// A test that failed before `finish` must not leave the thread waiting.
    ~PinningWorker() {
        if (m_thread.joinable())
            finish();
    }
    PinningWorker(const PinningWorker&) = delete;
    PinningWorker& operator=(const PinningWorker&) = delete;

    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_go = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool retiredSeen() const { return m_retiredSeen; }
    QString keyRead() const { return m_keyRead; }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pinned = false;
    bool m_go = false;
    bool m_retiredSeen = false;
    QString m_keyRead;
};

class DeviceRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        runenvtest::resetRunEnv();
        HidBackend::install(&m_backend);
        Handle_Server::setQuitAction([] {});
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Handle_Server::setQuitAction({});
        HidBackend::install(nullptr);
        runenvtest::resetRunEnv();
    }

    // A connected device as the paths find it; an unidentified Bluetooth one has only its
    // listener registered.
    TrackedContext* connect(const QString& key, Path path, Work work, Deletions& deletions) {
        auto* context = new TrackedContext(key, deletions);
        // Else a listener with no thread of its own: what the removal paths stop and hand to
        // deleteLater.
        if (work == Work::BluetoothNotification)
            context->listener = bluetoothListenerOf(context);
        else
            context->listener = new testsupport::ListenerRecorder(context);
        QMutexLocker lock(&RunEnv::deviceLock());
        if (path != Path::BluetoothRescan)
            RunEnv::deviceContexts.insert(key, context);
        RunEnv::deviceListeners.insert(key, context->listener);
        RunEnv::deviceMessages.insert(key, {});
        RunEnv::currentDevice = context;
        return context;
    }

    void remove(Path path, DeviceContext* context, const QString& key) {
        switch (path) {
        case Path::RemoveDevice:
            m_server.removeDevice(context);
            break;
        case Path::SearchDevice:
            Handle_Operation::releaseDevices({context});
            break;
        case Path::Quit: {
            // As the REST thread asks for it: the shutdown runs on this (GUI) thread.
            std::atomic<bool> answered{false};
            std::thread rest([&] {
                m_server.quit();
                answered = true;
            });
            EXPECT_TRUE(testsupport::waitUntil([&] { return answered.load(); }, 10000));
            rest.join();
            break;
        }
        case Path::Reset:
            m_monitor.resetContext(context);
            break;
        case Path::BluetoothRescan:
            RunEnv::blueToothMonitor()->retireUnidentified(key);
            break;
        }
    }

    hidtest::FakeHidBackend m_backend;
    HidMonitor m_monitor;
    Handle_Server m_server;
};

TEST_F(DeviceRemovalTest, QueuedWorkOutlivesEveryRemovalPathSafely) {
    const Path paths[] = {Path::RemoveDevice, Path::SearchDevice, Path::Quit, Path::Reset,
                          Path::BluetoothRescan};
    const Work works[] = {Work::WorkerPin, Work::LongPress, Work::ResetTimer, Work::TypingSignal,
                          Work::BluetoothNotification};
    int run = 0;
    for (Path path : paths) {
        for (Work work : works) {
            SCOPED_TRACE(std::string(pathName(path)) + " x " + workName(work));
            const QString key = QStringLiteral("hid-removal-%1").arg(++run);
            Deletions deletions;
            TrackedContext* context = connect(key, path, work, deletions);
            testsupport::LogCapture::instance().clear();
            const int living = ContextRegistry::livingCount();

            std::unique_ptr<PinningWorker> worker;
            switch (work) {
            case Work::WorkerPin:
                worker = std::make_unique<PinningWorker>(context);
                break;
            case Work::LongPress: {
                auto* logic = new MouseDevice(context);
                context->logic = logic;
                logic->startPressTimer();
                break;
            }
            case Work::ResetTimer:
                m_monitor.onResetListener(context);
                break;
            case Work::TypingSignal:
                QMetaObject::invokeMethod(
                    TypingOutput::instance(),
                    [key] {
                        TypingOutput::instance()->typing(key, QStringLiteral("a"), QString());
                    },
                    Qt::QueuedConnection);
                break;
            case Work::BluetoothNotification: {
                // As the plug-in's thread delivers it: queued to the listener's thread. A live
                // device ignores this empty report.
                auto* listener = static_cast<WinRtBleListener*>(context->listener);
                QMetaObject::invokeMethod(
                    listener,
                    [listener] {
                        listener->onReceiveBleData(WinRtBleDevice(),
                                                   QByteArray::fromHex("0a0000000000"));
                    },
                    Qt::QueuedConnection);
                break;
            }
            }

            remove(path, context, key);
            {
                QMutexLocker lock(&RunEnv::deviceLock());
                EXPECT_FALSE(RunEnv::deviceContexts.contains(key));
                EXPECT_FALSE(RunEnv::deviceListeners.contains(key));
                EXPECT_EQ(RunEnv::currentDevice, nullptr);
            }
            EXPECT_FALSE(RunEnv::pin(context)) << "a removed device takes no new pin";
            if (worker) {
                EXPECT_EQ(deletions.count, 0) << "the worker's pin keeps the context";
                worker->finish();
                EXPECT_TRUE(worker->retiredSeen());
                EXPECT_EQ(worker->keyRead(), key);
            }
            // The timers and waits end by themselves; only then may the context go.
            ASSERT_TRUE(testsupport::waitUntil([&] { return deletions.count >= 1; }, 10000));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(deletions.count, 1);
            EXPECT_TRUE(deletions.onGuiThread);
            EXPECT_EQ(ContextRegistry::livingCount(), living - 1);
            // The quit's hand-over is queued behind the notification, which then still finds
            // its device; on the other paths it finds the listener detached.
            if (work == Work::BluetoothNotification && path != Path::Quit) {
                EXPECT_EQ(testsupport::LogCapture::instance()
                              .matching(QStringLiteral("Device Context is invalid!"))
                              .size(),
                          1);
            }
        }
    }
}

} // namespace
