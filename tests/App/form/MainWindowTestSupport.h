#pragma once

#include "form/IMainWindow.h"
#include "form/TrayMenu.h"
#include "systems/SystemEventSource.h"

#include <QStringList>

/// A main window with the device-page operations empty and the scans recorded.
class TestMainWindow : public IMainWindow {
public:
    explicit TestMainWindow(
        std::unique_ptr<SystemEventSource> events = std::make_unique<SystemEventSource>())
        : IMainWindow(nullptr, std::move(events)) {}

    void addDevice(DeviceContext*) override {}
    void removeDevice(DeviceContext*) override {}
    void onStatusCodeChanged(DeviceContext*, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void showNoDevicePage() override {}
    void removePlaceholderTabs() override {}
    void sendDeviceEvent(QString event) override { events << event; }

    QStringList events;
    QList<int> hidRestarts;
    int hidSearches = 0;
    QList<bool> bluetoothStarts;
    int backgroundStops = 0;

protected:
    void restartHidScan(int delayMs) override { hidRestarts << delayMs; }
    void searchHidDevices() override { ++hidSearches; }
    void startBluetoothScan(bool notify) override { bluetoothStarts << notify; }
    void stopBackgroundWork() override { ++backgroundStops; }
};

/// For its life the windows ask the test's own display whether a tray host runs, where the
/// tests otherwise answer "running" (a display of the tests has none unless a test starts one).
struct DesktopTrayProbe {
    DesktopTrayProbe() { TrayMenu::setHostProbe({}); }
    ~DesktopTrayProbe() {
        TrayMenu::setHostProbe([] { return true; });
    }
    DesktopTrayProbe(const DesktopTrayProbe&) = delete;
    DesktopTrayProbe& operator=(const DesktopTrayProbe&) = delete;
};
