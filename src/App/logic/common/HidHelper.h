#pragma once

// The HID-side records every device component shares: the hardware record with its status
// value, and the two notice kinds that device logics and listeners signal.

#include "logic/common/DeiveStatus.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QMetaType>

/// What a device logic's change notice reports.
enum NotifyType : int {
    Notify_Reset = 0,         ///< values cleared (both empty)
    Notify_StatusChanged = 1, ///< old and new `DeiveStatus`
    Notify_ModelChanged = 2,  ///< old and new model code
};

/// What a listener's status notice reports.
enum StatusCodeType : int {
    Status_ReportChanged = 0, ///< the device's status report changed
};

Q_DECLARE_METATYPE(NotifyType)
Q_DECLARE_METATYPE(StatusCodeType)
