#pragma once

// The HID-side records every device component shares: the hardware record with its status
// value, the two notice kinds that device logics and listeners signal, and the helper that
// opens and lists HID interfaces.

#include "logic/common/DeiveStatus.h"
#include "logic/common/DeviceHardwareInfo.h"

#include "QsLogLevel.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QString>

class QTextStream;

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

/// Opens HID interfaces into hardware records and lists them; remembers only which devices it
/// has already said the user may not open.
class HidHelper {
public:
    /// The process's one helper.
    static HidHelper& instance();

    /// Opens the record's path into its handle; false (logged) when it has no path or the
    /// interface refuses.
    bool openDevice(DeviceHardwareInfo& info);
    /// The first interface of the ids whose usage page, usage and interface number match
    /// (-1 matches any), opened; null when none matches or it does not open. Caller owns it.
    DeviceHardwareInfo* openByIds(int vendorId, int productId, int usagePage, int usage,
                                  int interfaceNumber);
    /// Describes every interface of the ids (0 for all) into the stream, or the debug log.
    void enumerate(int vendorId, int productId, QTextStream* stream);

    /// Closes the record's open handle once and clears it, under the listener's handle lock.
    static void closeHandle(DeviceHardwareInfo* info, QMutex& handleLock);
    /// Writes the bytes on the record's handle under the listener's handle lock. A failure is a
    /// warning; "no device", the bytes (when asked) and the written size are logged at the
    /// listener's detail level.
    static void writeHandle(DeviceHardwareInfo* info, QMutex& handleLock, const QByteArray& bytes,
                            QsLogging::Level detailLevel, bool logBytes = false);

private:
    /// One WARN per device that the user may not open, naming the node, its ids and the rule.
    void reportDenied(const DeviceHardwareInfo& info);

    QMutex m_deniedLock;
    QSet<QString> m_denied;
};
