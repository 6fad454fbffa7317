#pragma once

#include "systems/SystemEventSource.h"

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

/// The Linux system events: udev announces input ("hidraw"), sound and Bluetooth nodes,
/// logind's PrepareForSleep the suspend and resume, SIGTERM and SIGHUP (through the quit
/// routine's signal pipe) and the session manager's commit-data request the session's end.
/// Nothing here vetoes a log-off.
class LinuxSystemEvents : public SystemEventSource {
    Q_OBJECT
public:
    explicit LinuxSystemEvents(QObject* parent = nullptr);
    ~LinuxSystemEvents() override;

    /// Whether the udev monitor runs.
    bool watchesDevices() const { return m_monitor != nullptr; }

private slots:
    void onPrepareForSleep(bool start);

private:
    void openUdev();
    void readUdev();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    // Reset by the destructor before the descriptor it watches is closed.
    std::unique_ptr<QSocketNotifier> m_notifier;
};
