/*
 * Opens HID interfaces into hardware records through the current backend, describes enumerated
 * interfaces as text, and wraps closing and writing a record's handle under a lock the caller
 * supplies. The single instance holds only the set of devices already reported as denied, guarded
 * by its own mutex, so that warning appears once per device for the life of the process.
 * `openByIds` enumerates, copies the first matching entry into a new record, opens it, then frees
 * the list. The static close and write helpers touch no instance state; a listener passes the same
 * mutex to both so a close cannot interleave with a write.
 */
#include "logic/common/HidHelper.h"

#include "QsLog.h"
#include "logic/common/HidBackend.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <hidapi.h>

#include <memory>

HidHelper& HidHelper::instance() {
    static HidHelper helper;
    return helper;
}

bool HidHelper::openDevice(DeviceHardwareInfo& info) {
    // A record built from a null entry has no name, path or address and stops here.
    if (info.isEmpty()) {
        QLOG_WARN() << "设备路径无效：" << info.toText();
        return false;
    }
    HidBackend& backend = HidBackend::current();
    // Held in a local so the pointer stays valid for both `open` and `openDenied`.
    const QByteArray path = info.path.toLocal8Bit();
    info.handle = backend.open(path.constData());
    if (info.handle)
        return true;
    if (backend.openDenied(path.constData())) {
        reportDenied(info);
        return false;
    }
    // With a null device `lastError` reports the library-wide error.
    QLOG_WARN() << "获取设备句柄失败：" << info.toText()
                << "; Error:" << backend.lastError(nullptr);
    return false;
}

// Path and ids together form the key, so the same node seen with other ids is reported again.
void HidHelper::reportDenied(const DeviceHardwareInfo& info) {
    // Every device search retries the open: one line per device says what to do, not one per try.
    const QString key = info.path + QLatin1Char('|') + QString::number(info.vendorId) +
                        QLatin1Char(':') + QString::number(info.productId);
    {
        // Checking and inserting under one lock lets only the first thread warn; the warning
        // itself is logged after the lock is released.
        QMutexLocker lock(&m_deniedLock);
        if (m_denied.contains(key)) {
            QLOG_DEBUG() << "HID device still not permitted:" << info.path;
            return;
        }
        m_denied.insert(key);
    }
    QLOG_WARN() << QStringLiteral("Permission denied opening the HID device %1 (vendor id %2, "
                                  "product id %3): install the udev rule 70-pelorin.rules "
                                  "(README, \"No device shows?\") and plug the device in again")
                       .arg(info.path)
                       .arg(info.vendorId, 4, 16, QLatin1Char('0'))
                       .arg(info.productId, 4, 16, QLatin1Char('0'));
}

DeviceHardwareInfo* HidHelper::openByIds(int vendorId, int productId, int usagePage, int usage,
                                         int interfaceNumber) {
    HidBackend& backend = HidBackend::current();
    hid_device_info* list = backend.enumerate(static_cast<unsigned short>(vendorId),
                                              static_cast<unsigned short>(productId));
    const hid_device_info* found = nullptr;
    // The ids are compared again because the enumeration treats 0 as matching any id.
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        if (entry->vendor_id != vendorId || entry->product_id != productId)
            continue;
        if (interfaceNumber != -1 && entry->interface_number != interfaceNumber)
            continue;
        if (usagePage != -1 && entry->usage_page != usagePage)
            continue;
        if (usage != -1 && entry->usage != usage)
            continue;
        found = entry;
        break;
    }
    // With no match the record is empty, so `openDevice` fails with its warning and null is
    // returned.
    auto info = std::make_unique<DeviceHardwareInfo>(found);
    const bool opened = openDevice(*info);
    // The record's strings are copies, so freeing the list after construction leaves it intact; on
    // failure the unique pointer deletes the record.
    backend.freeEnumeration(list);
    if (opened)
        return info.release();
    return nullptr;
}

void HidHelper::enumerate(int vendorId, int productId, QTextStream* stream) {
    HidBackend& backend = HidBackend::current();
    hid_device_info* list = backend.enumerate(static_cast<unsigned short>(vendorId),
                                              static_cast<unsigned short>(productId));
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        // A temporary record per entry, used only for its text.
        const QString text = DeviceHardwareInfo(entry).toText();
        if (stream) {
            *stream << text << "\n\n";
        } else {
            QLOG_DEBUG() << text;
        }
    }
    backend.freeEnumeration(list);
}

void HidHelper::closeHandle(DeviceHardwareInfo* info, QMutex& handleLock) {
    if (!info)
        return;
    // Taken before testing the handle so a write holding the same lock never sees it half-closed;
    // clearing it makes a second call do nothing.
    QMutexLocker lock(&handleLock);
    if (!info->handle)
        return;
    HidBackend::current().close(info->handle);
    info->handle = nullptr;
}

void HidHelper::writeHandle(DeviceHardwareInfo* info, QMutex& handleLock, const QByteArray& bytes,
                            QsLogging::Level detailLevel, bool logBytes) {
    // The null checks run under the lock so a concurrent `closeHandle` cannot clear the handle
    // between the check and the write.
    QMutexLocker lock(&handleLock);
    if (!info || !info->handle) {
        QLOG_AT(detailLevel) << "no device to write";
        return;
    }
    if (logBytes)
        QLOG_AT(detailLevel) << "call hid_write: " << bytes.toHex();
    const int result = HidBackend::current().write(
        info->handle, reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()));
    // Only -1 counts as failure, matching the backend's write contract.
    if (result == -1) {
        QLOG_WARN() << "hid_write failed.";
    } else {
        QLOG_AT(detailLevel) << "hid_write success to write " << result << " bytes";
    }
}
