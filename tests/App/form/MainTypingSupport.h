/*
 * A shared fixture for the typing tests. SetUp points the process-wide TypingOutput at a recording
 * injector, a recording clipboard and a fake clock and scheduler. TearDown puts back a wall clock
 * and a QTimer scheduler with no injector or clipboard. Tests call connect to register device
 * contexts in RunEnv under the device lock, drive the window's typing slots, and then read what
 * the injector, the clipboard and each listener recorded. reset lets one test run many cases by
 * finishing pending work before clearing the records.
 */
#pragma once

// A main window whose current page view the test sets, typing through the program's one
// typing output with the keys, the clipboard and the clock recorded.
#include "MainWindowTestSupport.h"

#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/KeyAction.h"
#include "form/webview/CefViewWidget.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/TypingOutput.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"
#include "systems/typing/TypingRecorders.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <list>
#include <memory>

/// The browser window's current page view, as the typing asks for it by name.
class TypingWindow : public TestMainWindow {
    Q_OBJECT
public:
    // Invokable, so code that looks the method up through the meta-object reaches it. It returns
    // null once the page it pointed at is destroyed, because page is a QPointer.
    Q_INVOKABLE CefViewWidget* currentWebView() const { return page; }

    QPointer<CefViewWidget> page;
};

class MainTypingFixture : public ::testing::Test {
protected:
    /// A connected device: its context, settings record and report listener.
    struct Device {
        QString key;
        DeviceContext* context = nullptr;
        testsupport::ListenerRecorder* listener = nullptr;
        // owned keeps the context alive; context is the raw pointer the rest of the code uses, and
        // context->setting points at setting in this same struct.
        std::unique_ptr<DeviceContext> owned;
        BaseSetting setting;
    };

    // The static epoch makes the first test start at 2,000,000 ms and each later one 1,000,000 ms
    // after the one before.
    void SetUp() override {
        // The output lives through the whole run: each test starts later on the clock.
        static qint64 epoch = 1'000'000;
        epoch += 1'000'000;
        time.now = epoch;
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        TypingOutput* output = TypingOutput::instance();
        output->setInjector(&injector);
        output->setClipboard(&clipboard);
        // The clock captures this, so TearDown must replace it before the fixture is destroyed.
        output->setClock([this] { return time.now; });
        output->setScheduler(time.scheduler());
        action.mark = QStringLiteral("WebJs");
    }
    // Time advances first so that scheduled work runs while the injector and clipboard still
    // exist. The devices then leave RunEnv before their contexts are freed with the fixture.
    void TearDown() override {
        time.advance(10'000);
        disconnectAll();
        TypingOutput* output = TypingOutput::instance();
        output->setInjector(nullptr);
        output->setClipboard(nullptr);
        output->setClock([] {
            QElapsedTimer now;
            now.start();
            return now.msecsSinceReference();
        });
        // Passing output as the timer's context drops a pending call if the output is destroyed
        // first.
        output->setScheduler([output](int delayMs, std::function<void()> call) {
            QTimer::singleShot(delayMs, Qt::PreciseTimer, output, std::move(call));
        });
    }

    // The key is "hid-2b7d-" followed by the list size after adding, so the first device is
    // "...-1". RunEnv::deviceContexts is shared, so it is written only under its lock.
    Device& connect(int mode) {
        devices.emplace_back();
        Device& device = devices.back();
        device.key = QStringLiteral("hid-2b7d-%1").arg(devices.size());
        device.owned = std::make_unique<DeviceContext>();
        device.context = device.owned.get();
        device.context->device = new DeviceHardwareInfo;
        device.context->device->key = device.key;
        device.setting.asr_typingOutputMode = mode;
        device.context->setting = &device.setting;
        device.listener = typingtest::newReportListener(device.context, time);
        device.context->listener = device.listener;
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(device.key, device.context);
        return device;
    }
    // Devices only leave the map here; their contexts stay owned by the list until the fixture is
    // destroyed.
    void disconnectAll() {
        QMutexLocker lock(&RunEnv::deviceLock());
        for (Device& device : devices)
            RunEnv::deviceContexts.remove(device.key);
    }
    /// Finishes what is under way and forgets what was recorded.
    void reset() {
        time.advance(10'000);
        injector.events.clear();
        injector.calls = 0;
        clipboard.writes.clear();
        // Each case starts with no page and with the Google flag off, whatever the previous case
        // set.
        window.page = nullptr;
        window.setGoogleEngine(false);
        testsupport::LogCapture::instance().clear();
    }
    // Gives each clipboard write's time as an offset from start: writes at start, start+100 and
    // start+200 give {0, 100, 200}.
    QList<qint64> writeTimes(qint64 start) const {
        QList<qint64> times;
        for (const auto& write : clipboard.writes)
            times << write.first - start;
        return times;
    }

    typingtest::RecordingInjector injector;
    typingtest::FakeTime time;
    // This member is declared after time, and members are built in declaration order, so time
    // already exists when the clipboard takes it.
    typingtest::RecordingClipboard clipboard{time};
    KeyAction action;
    TypingWindow window;
    // A std::list keeps the references that connect returns valid as more devices are added.
    std::list<Device> devices;
};
