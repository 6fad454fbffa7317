#pragma once

#include "DeviceMessage.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class DeviceContext;

/// The main program's run-time state: static members only, nothing persists.
class RunEnv {
public:
    RunEnv() = delete;

    /// Guards `deviceContexts` and `deviceMessages`: monitors write them on the GUI thread,
    /// listener threads while they identify a device.
    static QMutex& deviceLock();

    /// Connected devices by hardware id; not owned.
    static QMap<QString, DeviceContext*> deviceContexts;
    /// Detection steps by hardware id; a monitor registers the empty list of a device it sees.
    static QMap<QString, QList<DeviceMessage>> deviceMessages;

    /// Appends a step to the device's list; nothing when the device has no list.
    static void addDeviceMessage(DeviceContext* context, const QString& text, bool flag, int step);
};
