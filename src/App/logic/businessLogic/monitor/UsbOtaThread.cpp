/*
 * Runs a HID channel to one device interface. openDevice finds and opens the interface by vendor,
 * product and interface number on the caller's thread, run reads 64-byte reports on the thread and
 * emits them, and send writes 65-byte reports from the caller. The handle is shared under
 * m_handleMutex, and atomic flags carry the rest: m_closed marks a handle for release, m_connected
 * and m_opening tell the reader whether closing is wanted, m_paused parks the loop and m_stop ends
 * it. While the loop runs, the reader does the closing; openDevice and the destructor release
 * whatever handle is left. A separate static table holds up to 100 enumerated interfaces.
 */
#include "logic/businessLogic/monitor/UsbOtaThread.h"

#include "QsLog.h"
#include "logic/common/HidBackend.h"

#include <QDateTime>

#include <hidapi.h>

#include <cstring>

namespace {

// One table for the whole process, built on first use; refreshDeviceList overwrites it in place,
// so references handed out earlier stay valid.
UsbOtaThread::DeviceTable& table() {
    static UsbOtaThread::DeviceTable devices;
    return devices;
}

// Enumeration strings may be null; those become an empty QString.
QString wide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The probe clock starts at construction, so unless a read fails, the first presence probe comes
// no sooner than 500 ms later.
UsbOtaThread::UsbOtaThread(QObject* parent) : QThread(parent), m_probeMs(nowMs()) {}

UsbOtaThread::~UsbOtaThread() {
    // Stop, join, then release: once wait returns the reader is gone, so this release cannot race
    // a read.
    requestStop();
    wait();
    releaseHandle("hid_close at end");
}

const UsbOtaThread::DeviceTable& UsbOtaThread::refreshDeviceList() {
    QLOG_DEBUG() << "hid_device_list_refresh";
    DeviceTable& devices = table();
    // Every row is cleared first, so rows past the last device keep default values (empty path,
    // zero ids).
    devices.fill(UsbDeviceEntry());
    HidBackend& hid = HidBackend::current();
    hid_device_info* list = hid.enumerate(0, 0);
    QLOG_DEBUG() << "list" << static_cast<void*>(list);
    int row = 0;
    bool overflowLogged = false;
    for (hid_device_info* info = list; info; info = info->next) {
        // Interfaces past 100 are skipped with a single log line; the table keeps the first 100 in
        // enumeration order.
        if (row >= MaxDevices) {
            if (!overflowLogged) {
                QLOG_DEBUG() << "device_num err >100";
            }
            overflowLogged = true;
            continue;
        }
        UsbDeviceEntry& entry = devices[size_t(row)];
        entry.path = QString::fromLocal8Bit(info->path ? info->path : "");
        entry.vendorId = info->vendor_id;
        entry.productId = info->product_id;
        entry.serialNumber = wide(info->serial_number);
        entry.manufacturer = wide(info->manufacturer_string);
        entry.product = wide(info->product_string);
        entry.interfaceNumber = info->interface_number;
        QLOG_DEBUG() << entry.serialNumber << entry.vendorId << entry.productId;
        QLOG_DEBUG() << "manufacturer_string : " << entry.manufacturer;
        QLOG_DEBUG() << "product_string : " << entry.product;
        QLOG_DEBUG() << "interface_number : " << entry.interfaceNumber;
        QLOG_DEBUG() << "device_num : " << row;
        ++row;
    }
    // The texts were copied into QStrings, so freeing the enumeration leaves the table intact.
    hid.freeEnumeration(list);
    return devices;
}

const UsbOtaThread::DeviceTable& UsbOtaThread::deviceList() {
    return table();
}

void UsbOtaThread::setTarget(unsigned short vendorId, unsigned short productId,
                             int interfaceNumber) {
    m_vendorId = vendorId;
    m_productId = productId;
    m_interface = interfaceNumber;
}

bool UsbOtaThread::openDevice() {
    // Marked closed at once, so send refuses to write while the handle is being replaced.
    m_closed = 1;
    QLOG_DEBUG() << "vid" << m_vendorId << "pid" << m_productId << m_interface;

    // A handle from before a disconnect is the reader's to close; give it that moment.
    if (isRunning()) {
        // Waits up to about 1000 ms, 1 ms at a time, for the reader to release the old handle; run
        // releases it only when it is marked closed, which the line above has done.
        for (int i = 0; i < 1000 && handle(); ++i)
            QThread::msleep(1);
    }
    // A handle still open after the wait, or with no reader running, is closed here.
    if (handle())
        releaseHandle("hid_close before open");

    HidBackend& hid = HidBackend::current();
    hid_device_info* list = hid.enumerate(0, 0);
    QLOG_DEBUG() << "list" << static_cast<void*>(list);
    const hid_device_info* chosen = nullptr;
    for (hid_device_info* info = list; info; info = info->next) {
        QLOG_DEBUG() << "path : " << info->path;
        QLOG_DEBUG() << "manufacturer_string : " << wide(info->manufacturer_string);
        QLOG_DEBUG() << "product_string : " << wide(info->product_string);
        QLOG_DEBUG() << wide(info->serial_number) << info->vendor_id << info->product_id;
        QLOG_DEBUG() << info->usage_page << info->usage << info->interface_number;
        QLOG_DEBUG() << "serial_number : " << wide(info->serial_number);
        // There is no break, so the last matching interface in the enumeration wins.
        if (info->vendor_id == m_vendorId && info->product_id == m_productId &&
            info->interface_number == m_interface)
            chosen = info;
    }
    hid_device* opened = nullptr;
    if (chosen) {
        QLOG_DEBUG() << "!!!!path : " << chosen->path;
        // Opened before the list is freed, because chosen->path points into that list.
        opened = hid.open(chosen->path);
    }
    hid.freeEnumeration(list);

    if (!chosen) {
        QLOG_DEBUG() << "USB设备未找到";
        emit usb_send_error(QStringLiteral("nullptr"));
        return false;
    }
    if (!opened) {
        QLOG_DEBUG() << "USB设备打开失败" << static_cast<void*>(opened);
        emit usb_send_error(QStringLiteral("nullptr"));
        return false;
    }
    QLOG_DEBUG() << "USB设备打开成功";
    // Between here and the connected flag the loop must not take this for a close request.
    m_opening = true;
    {
        // Handle and open mark together: the reader releases a handle marked closed, and must
        // never see this fresh one so.
        std::lock_guard<std::mutex> lock(m_handleMutex);
        m_handle = opened;
        m_closed = 0;
    }
    // The product string is cut to 64 characters before usb_connect carries it.
    const QString product = hid.productString(opened).left(64);
    QLOG_DEBUG() << product;
    emit usb_connect(product);
    QLOG_DEBUG() << hid.serialString(opened).left(64);
    m_connected = true;
    m_opening = false;
    return true;
}

void UsbOtaThread::send(const uint8_t* data, int count) {
    // A quick check without the lock; the handle is checked again under the lock, which keeps the
    // reader from closing it in the middle of a write.
    if (m_closed != 0)
        return;
    std::lock_guard<std::mutex> lock(m_handleMutex);
    if (!m_handle)
        return;
    // Byte 0 is the report id, followed by up to 64 data bytes. A count of 100 copies 64 bytes; a
    // count of 3 fills bytes 1 to 3 and leaves 4 to 64 zero.
    uint8_t report[65] = {};
    report[0] = m_reportId;
    if (data && count > 0)
        std::memcpy(report + 1, data, size_t(qMin(count, 64)));
    QLOG_DEBUG() << "report id" << m_reportId;
    HidBackend& hid = HidBackend::current();
    const int result = hid.write(m_handle, report, sizeof report);
    // A result above 64 counts as sent. Anything less, including a failure, is logged and reported
    // as an error with an empty message.
    if (result > 64)
        return;
    QLOG_DEBUG() << hid.lastError(m_handle);
    QLOG_DEBUG() << "错误了" << result;
    emit usb_send_error(QString(""));
}

void UsbOtaThread::disconnectDevice() {
    // Only flags change here: the reader sees m_closed at 1 and releases the handle itself, and
    // m_paused stays set until resume.
    m_paused = true;
    m_connected = false;
    m_closed = 1;
    emit usb_disconnect();
}

bool UsbOtaThread::closeRequested() const {
    // openDevice sets the opening flag before the handle and clears it only after the
    // connected flag is set, so reading the opening flag first never sees a device being
    // opened as neither opening nor connected (the other order closed a fresh handle).
    if (m_opening)
        return false;
    return !m_connected;
}

void UsbOtaThread::requestClose() {
    m_connected = false;
}

void UsbOtaThread::resume() {
    m_paused = false;
}

int UsbOtaThread::isClosed() const {
    return m_closed;
}

void UsbOtaThread::requestStop() {
    m_stop = true;
}

hid_device* UsbOtaThread::handle() const {
    // Each read takes the mutex, so it returns either the current handle or nullptr after a
    // release.
    std::lock_guard<std::mutex> lock(m_handleMutex);
    return m_handle;
}

void UsbOtaThread::releaseHandle(const char* logLine) {
    hid_device* closing = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_handleMutex);
        closing = m_handle;
        m_handle = nullptr;
        // Marked here, not after the close: an open that follows at once must keep its mark.
        if (closing)
            m_closed = 1;
    }
    closeReleased(closing, logLine);
}

void UsbOtaThread::releaseClosedHandle(hid_device* device) {
    {
        std::lock_guard<std::mutex> lock(m_handleMutex);
        if (m_handle != device || m_closed != 1)
            return;
        m_handle = nullptr;
    }
    closeReleased(device, "hid_close 1");
}

void UsbOtaThread::closeReleased(hid_device* device, const char* logLine) {
    if (!device)
        return;
    QLOG_DEBUG() << logLine;
    // The close runs outside the mutex; the pointer has already been taken out of m_handle, so no
    // other caller can reach it.
    HidBackend::current().close(device);
    QLOG_DEBUG() << "USB设备断开成功";
}

void UsbOtaThread::run() {
    HidBackend& hid = HidBackend::current();
    unsigned char buffer[64];
    while (!m_stop) {
        // Counted on every pass, idle ones included.
        ++m_passes;
        hid_device* device = handle();
        // The loop parks while paused, marked closed or without a handle, sleeping 1 ms per pass.
        if (m_paused || m_closed == 1 || !device) {
            // A disconnect marks the device closed; the handle is released here, where no
            // read can be using it.
            if (device && m_closed == 1)
                releaseClosedHandle(device);
            QThread::msleep(1);
            continue;
        }
        // Waits at most 500 ms for a report, so a stop request is noticed within about that time.
        const int result = hid.read(device, buffer, sizeof buffer, 500);
        // Only full 64-byte reports are emitted; a short read or a timeout falls through to the
        // presence probe.
        if (result == 64) {
            emit new_data(QByteArray(reinterpret_cast<const char*>(buffer), 64));
        } else {
            const bool failed = result < 0;
            if (failed)
                QThread::msleep(10); // a gone device fails at once: do not spin
            const qint64 now = nowMs();
            // The probe runs after every failed read, and otherwise at most once every 500 ms.
            if (failed || now - m_probeMs >= 500) {
                m_probeMs = now;
                // A failed read means the device is gone only if its serial string also comes back
                // empty; a timeout always counts as present.
                const bool present = !hid.serialString(device).isEmpty() || !failed;
                if (!present) {
                    QLOG_WARN() << "USB device gone:" << hid.lastError(device);
                    m_connected = false;
                    m_paused = true;
                    // When the device is gone, it is marked disconnected and paused, its handle is
                    // released, and then usb_disconnect is emitted; reading starts again only
                    // after resume.
                    releaseHandle("hid_close gone");
                    emit usb_disconnect();
                    continue;
                }
                if (closeRequested())
                    releaseHandle("hid_close2");
            }
        }
        // Checked at the end of every pass that has a handle, so requestClose takes effect within
        // one read.
        if (handle() && closeRequested())
            releaseHandle("hid_close 3");
    }
    // When the loop stops, any handle left over is released on this thread.
    releaseHandle("hid_close at stop");
}
