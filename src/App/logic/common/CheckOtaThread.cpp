/*
 * Checks over HID whether a device's update interface answers the firmware query. The constructor
 * enumerates HID interfaces and opens the one matching vendor, product and interface number.
 * checkFirmwareCode writes the query, and run reads 64-byte reports until a reply, a failure or
 * the time limit. The result is signalled once through finish. The destructor waits for run before
 * closing the handle.
 */
#include "logic/common/CheckOtaThread.h"

#include "QsLog.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/HidBackend.h"

#include <QByteArray>
#include <QDateTime>

#include <hidapi.h>

CheckOtaThread::CheckOtaThread(const DeviceHardwareInfo& info, QObject* parent)
    : QThread(parent), m_vendorId(static_cast<unsigned short>(info.vendorId)),
      m_productId(static_cast<unsigned short>(info.productId)),
      m_interface(info.interfaceNumber + 1), m_queryMs(QDateTime::currentMSecsSinceEpoch()) {
    QLOG_DEBUG() << "vid" << m_vendorId << "pid" << m_productId << m_interface;
    HidBackend& hid = HidBackend::current();
    hid_device_info* list = hid.enumerate(0, 0);
    const hid_device_info* chosen = nullptr;
    for (hid_device_info* entry = list; entry; entry = entry->next) {
        QLOG_DEBUG() << entry->path
                     << QString::fromWCharArray(
                            entry->manufacturer_string ? entry->manufacturer_string : L"")
                     << QString::fromWCharArray(entry->product_string ? entry->product_string : L"")
                     << QString::fromWCharArray(entry->serial_number ? entry->serial_number : L"")
                     << entry->vendor_id << entry->product_id << entry->usage_page << entry->usage
                     << entry->interface_number;
        // Each match overwrites chosen, so the last matching entry in the enumeration is the one
        // opened.
        if (entry->vendor_id == m_vendorId && entry->product_id == m_productId &&
            entry->interface_number == m_interface)
            chosen = entry;
    }
    if (chosen) {
        QLOG_DEBUG() << "!!!!path : " << chosen->path;
        // The path is used before freeEnumeration, which frees the list it points into.
        m_handle = hid.open(chosen->path);
    }
    hid.freeEnumeration(list);
    // On failure m_notOpen stays true, and run ends at once with false.
    if (!m_handle) {
        QLOG_DEBUG() << "USB设备打开失败";
        return;
    }
    QLOG_DEBUG() << hid.productString(m_handle).left(64);
    m_notOpen = false;
}

CheckOtaThread::~CheckOtaThread() {
    // Waiting first lets run finish before the handle it reads is closed.
    wait();
    if (m_handle)
        HidBackend::current().close(m_handle);
    QLOG_DEBUG() << "CheckOtaThread ID: " << QThread::currentThreadId() << " is Over!";
}

void CheckOtaThread::checkFirmwareCode() {
    // The same bytes as DeviceCommands::FirmwareQuery, report id 00 first.
    const QByteArray query = QByteArray::fromHex("000a000102");
    QLOG_DEBUG() << "checkFirmwareCode write buf: " << query.toHex();
    if (!m_handle) {
        m_writeFailed = true;
        return;
    }
    // Taken before the write, so the answer limit counts from the query.
    m_queryMs = QDateTime::currentMSecsSinceEpoch();
    const int written = HidBackend::current().write(
        m_handle, reinterpret_cast<const unsigned char*>(query.constData()), size_t(query.size()));
    // hidapi reports failure as -1; any other count is logged as written.
    if (written != -1) {
        QLOG_DEBUG() << "checkFirmwareCode success to write " << written << " bytes";
        return;
    }
    QLOG_WARN() << "hid_write failed.";
    m_writeFailed = true;
}

void CheckOtaThread::run() {
    HidBackend& hid = HidBackend::current();
    unsigned char buffer[64];
    while (!m_done) {
        // Checked on every pass, so a write failure set from the other thread ends the loop at its
        // next turn.
        if (m_notOpen || m_writeFailed) {
            finish(false);
            break;
        }
        QLOG_DEBUG() << "CheckOtaThread::run : usb try to connecting";
        // Waits up to 500 ms for a report; 0 means none yet, and the loop goes on.
        const int count = hid.read(m_handle, buffer, sizeof buffer, 500);
        // Only a full 64-byte report counts as a reply; success needs its first four bytes to echo
        // 0A 00 01 02, the query after its report id.
        if (count == 64) {
            QLOG_DEBUG() << "CheckOta recv!!!!"
                         << QByteArray(reinterpret_cast<const char*>(buffer), 64).toHex();
            const bool ok =
                buffer[0] == 0x0A && buffer[1] == 0x00 && buffer[2] == 0x01 && buffer[3] == 0x02;
            QLOG_DEBUG() << (ok ? "CheckOta success!!!" : "CheckOta failed!!!");
            finish(ok);
            break;
        }
        // A negative count is a read error; the pause keeps a failing read from spinning.
        if (count < 0)
            QThread::msleep(10);
        // Example: a query at t with no reply by t+2001 ms ends the check with false.
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_queryMs;
        if (elapsed > AnswerLimitMs) {
            QLOG_ERROR() << "timeout ... " << elapsed / 1000;
            finish(false);
            break;
        }
    }
}

void CheckOtaThread::finish(bool result) {
    // exchange lets only the first caller emit, so signalResult fires at most once.
    if (m_done.exchange(true))
        return;
    emit signalResult(result);
}
