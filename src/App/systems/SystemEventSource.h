#pragma once

#include <QObject>

/// What the operating system tells the program's tray windows: devices came or went, the
/// machine suspends or resumes, the session ends. The Linux source is `LinuxSystemEvents`;
/// tests emit the signals themselves.
class SystemEventSource : public QObject {
    Q_OBJECT
public:
    /// Power codes of `suspending`: the system asks whether it may suspend, or suspends now.
    enum SuspendCode { QuerySuspend = 0, Suspend = 4 };

    explicit SystemEventSource(QObject* parent = nullptr) : QObject(parent) {}

signals:
    /// A device node was added or removed (input, sound or Bluetooth).
    void devicesChanged();
    void suspending(int code);
    void resumed();
    /// The session ends or the program was told to terminate.
    void shutdownRequested();
};
