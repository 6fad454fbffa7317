/*
 * Test double for the main window that counts the calls queued to it, so tests can assert how
 * often each one ran.
 */
#pragma once

#include <QList>
#include <QObject>

class DeviceContext;

/// Counts the main-window calls the operation queries queue.
class StandInMainWindow : public QObject {
    Q_OBJECT
public:
    int reloads = 0;
    int settingsOpened = 0;
    int refreshes = 0;

    Q_INVOKABLE void reloadWebTab() { ++reloads; }
    Q_INVOKABLE void onOpenSetting() { ++settingsOpened; }
    // Keeps each context passed to detachDevice in call order, so a test can check which devices
    // were removed.
    QList<DeviceContext*> removed;

    Q_INVOKABLE void refreshPage() { ++refreshes; }
    Q_INVOKABLE void detachDevice(DeviceContext* context) { removed << context; }
};
