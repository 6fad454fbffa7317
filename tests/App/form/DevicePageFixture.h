#pragma once

// A main window under Xvfb with device contexts of its own: a product, hardware record, logic
// and listener each, registered in the run environment as a monitor would, and tabs put into
// the window's strip as the tab builder makes them.

#include "DeviceTestSupport.h"
#include "RegisteredDevices.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "form/QuitSequence.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "startup/StartupSequence.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pagetest {

/// The browser window with the device scans recorded instead of run.
class ScanRecordingWindow : public WebMainWindow {
public:
    int hidSearches = 0;
    int bluetoothScans = 0;

protected:
    void restartHidScan(int) override { ++hidSearches; }
    void searchHidDevices() override { ++hidSearches; }
    void startBluetoothScan(bool) override { ++bluetoothScans; }
};

/// Quit-sequence services that do nothing: tests replace the ones they watch.
inline QuitSequence::Hooks quietQuitHooks() {
    QuitSequence::Hooks hooks;
    hooks.quitUpgradeService = [] {};
    hooks.clearRegistry = [] {};
    hooks.saveAll = [] {};
    hooks.stopWordCapture = [] {};
    hooks.markOpened = [] {};
    hooks.disconnectBluetooth = [](const QString&) {};
    hooks.armRestart = [] {};
    hooks.leaveEventLoop = [] {};
    return hooks;
}

class DevicePageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StartupSequence::registerMetaTypes();
        DeiveStatus::registerMetaType();
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        window = std::make_unique<ScanRecordingWindow>();
    }

    void TearDown() override {
        window.reset();
        devices.retireAll();
    }

    /// A registered device of the model with one device tab in its product.
    DeviceContext* addContext(const QString& key, int model, bool enablePrivate = false) {
        return devices.add(key, model, enablePrivate);
    }

    ZTabBar* bar() const { return static_cast<ZTabWidget*>(window->webTabWidget())->zTabBar(); }

    /// A tab as the tab builder makes it: the view in the page stack and the strip's tab,
    /// type and context at the same index.
    WebviewWidget* addTab(DeviceContext* context, const QString& url, int type,
                          const QString& tabId = QString()) {
        DeviceTab tab;
        tab.tabName = url;
        tab.tabId = tabId;
        tab.url = url;
        auto* view = new WebviewWidget(url, nullptr, tab, window.get());
        const int index = window->webTabWidget()->count();
        bar()->insertTabContext(index, context);
        bar()->insertTabType(index, type);
        bar()->insertTab(index, tab.tabName);
        window->webTabWidget()->insertTab(index, view, tab.tabName);
        return view;
    }

    bool tabsHold(DeviceContext* context) const { return bar()->tabContexts().contains(context); }

    static int logged(const QString& text) {
        return testsupport::LogCapture::instance().matching(text).size();
    }
    /// Toasts of that level, text and duration.
    static int toasts(int level, const QString& text, int msec) {
        return testsupport::ToastRecorder::instance().count(level, text, msec);
    }

    std::unique_ptr<ScanRecordingWindow> window;
    RegisteredDevices devices;
    std::vector<DeviceContext*>& made = devices.made;
    int& deletions = devices.deletions;
};

} // namespace pagetest
