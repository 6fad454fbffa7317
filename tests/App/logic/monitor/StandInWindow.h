#pragma once

#include "device/DeviceContext.h"
#include "logic/common/HidHelper.h"

#include <QList>
#include <QObject>

/// Has the main window's device slots by signature, so discovery connects to it as to the
/// real one; records what arrives.
class StandInWindow : public QObject {
    Q_OBJECT
public:
    QList<DeviceContext*> added;
    QList<DeviceContext*> removed;
    int statusChanges = 0;
    QList<QPair<int, int>> firmware;

public slots:
    void addDevice(DeviceContext* context) { added.append(context); }
    void removeDevice(DeviceContext* context) { removed.append(context); }
    void onStatusCodeChanged(DeviceContext*, StatusCodeType) { ++statusChanges; }
    void firmwareUpgrade_doUpgrade(int model, int version) { firmware.append({model, version}); }
};
