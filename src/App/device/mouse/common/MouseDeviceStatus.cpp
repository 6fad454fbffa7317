// The status half of MouseDevice: what a key report says about the DPI step, the two feature
// switches and the battery, and the command reports that change them.

#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseDpiTable.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDebug>
#include <QLatin1String>
#include <QMetaObject>
#include <QTimer>

namespace {

// Byte offsets in a status report. The feature byte carries the newer-protocol switch bits, while
// under the older protocol each switch has its own byte.
constexpr int kBatteryByte = 3;
constexpr int kDpiByte = 4;
constexpr int kOldLightByte = 6;
constexpr int kDpiTypeByte = 7;
constexpr int kOldOpenUrlByte = 9;
constexpr int kFeatureByte = 1;
// The status bytes end at byte 9; bytes 10 to 15 carry the serial, which the listener reads
// from the same report. A shorter frame (Bluetooth LE sends some) carries no status.
constexpr int kStatusLength = 10;

// Older protocol: bit 0 of the switch's own byte. Newer protocol: light in bit 1 and open-URL in
// bit 2 of the feature byte, so a feature byte of 0x06 turns both on.
constexpr uchar kOldSwitchBit = 0x01;
constexpr uchar kLightBit = 0x02;
constexpr uchar kOpenUrlBit = 0x04;

// Bluetooth service UUIDs that mark the newer protocol; they are compared without regard to letter
// case.
const char* const kNewerProtocolUuids[] = {
    "{0000fff1-0000-1000-8000-00805f9b34fb}",
    "{0783fff1-8535-b5a0-7140-a304d2495cb8}",
};
// Manufacturer strings that mark the newer protocol for both switches on any transport.
const char* const kNewerProtocolMakers[] = {"Ombry.AI", "vuxa.Ltd", "Ombry.usbAudio"};
// This maker's mice report only the open-URL key in the feature byte.
const char* const kOpenUrlOnlyMaker = "ULVARN";

// The low four bits pick the DPI table row: 0x27 gives row 7, and values 13 to 15 give an empty
// row.
int rowOf(unsigned char dpiType) {
    return dpiType & 0x0F;
}

// Appends "01" or "00" to the command's hex text and decodes the whole string. The report is the
// command bytes followed by one byte of 1 or 0.
QByteArray switchReport(const char* command, bool on) {
    return QByteArray::fromHex(QByteArray(command) + (on ? "01" : "00"));
}

} // namespace

// A null or short report changes nothing. Otherwise the DPI is applied first, then both switches
// from the same report, then the serial is filled in, and last the battery byte is announced.
void MouseDevice::statusChanged(const uchar* report, int length) {
    if (!report || length < kStatusLength) {
        QLOG_WARN() << "Mouse status report too short:" << length;
        return;
    }
    applyDpiStatus(report[kDpiTypeByte], report[kDpiByte]);
    updateOpenUrlSwitch(report[kOldOpenUrlByte], report[kFeatureByte]);
    updateLightSwitch(report[kOldLightByte], report[kFeatureByte]);

    // Without hardware info the battery is not announced either.
    DeviceHardwareInfo* hardware = m_context ? m_context->device : nullptr;
    if (!hardware)
        return;
    // Only while the serial is still unknown does the listener read it from this report. The reset
    // notification with empty values is sent even when there is no listener.
    if (hardware->serial().isEmpty()) {
        if (m_context->listener)
            m_context->listener->serialFromReply(report, length);
        emit notifyChange(Notify_Reset, QVariant(QString()), QVariant(QString()));
    }

    announceStatus(report[kBatteryByte]);
}

// Runs once per object: the first call fills the list from the row of the current type. Later
// calls return at once, even after the type changes. Entries are appended, so anything already in
// the list stays. The list is built outside the lock, and only the append holds the mutex.
void MouseDevice::calculateDpis() {
    if (m_dpisCalculated)
        return;
    // Read once, so the trace and the row use the same type value.
    const unsigned char type = m_dpiType;
    QLOG_TRACE() << "MouseDevice::calculateDpis" << int(type);
    QStringList values;
    for (const MouseDpiTable::Step& step : MouseDpiTable::instance().row(rowOf(type)))
        values << QString::number(step.dpi);
    {
        std::lock_guard<std::mutex> lock(m_dpisMutex);
        m_dpis += values;
    }
    m_dpisCalculated = true;
}

// Row 4 holds codes 0 to 3 for 800, 1000, 1200 and 1600 DPI. A byte of 2 selects index 2 at 1200
// DPI, and a byte of 5 is above the last code, so it selects index 3 at 1600. An empty row gives
// index and DPI -1.
void MouseDevice::applyDpiStatus(uchar dpiType, uchar dpiByte) {
    m_dpiType = dpiType;
    calculateDpis();
    // From here on, setDpi writes at once instead of waiting for a report.
    m_statusReady = true;
    const MouseDpiTable::Selection step =
        MouseDpiTable::instance().stepForCode(dpiByte, rowOf(dpiType));
    m_currentDpi = step.dpi;
    // A byte of 0 means no earlier report: the first step read is no change.
    if (step.index != m_dpiIndex && m_lastDpiByte != 0) {
        // The main window is told through a queued call by method name, so it updates on its own
        // thread. With no main window, the change goes unreported.
        if (QObject* window = AppHelper::instance()->mainWindow())
            QMetaObject::invokeMethod(window, "setCurrentDpi", Qt::QueuedConnection,
                                      Q_ARG(int, step.index), Q_ARG(int, step.dpi));
    }
    // Stored after the comparison, so the next report is compared with this one.
    m_dpiIndex = step.index;
    m_lastDpiByte = dpiByte;
}

// Service UUIDs count only for Bluetooth devices, while manufacturer names count on any transport.
// The open-URL-only maker counts only when forOpenUrl is true, so its light switch is read from
// the older byte.
bool MouseDevice::speaksNewerProtocol(bool forOpenUrl) const {
    const DeviceHardwareInfo* hardware = m_context ? m_context->device : nullptr;
    if (!hardware)
        return false;
    if (hardware->isBluetooth()) {
        for (const char* uuid : kNewerProtocolUuids) {
            if (hardware->serviceUuid.compare(QLatin1String(uuid), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    for (const char* maker : kNewerProtocolMakers) {
        if (hardware->manufacturer.compare(QLatin1String(maker), Qt::CaseInsensitive) == 0)
            return true;
    }
    return forOpenUrl && hardware->manufacturer.compare(QLatin1String(kOpenUrlOnlyMaker),
                                                        Qt::CaseInsensitive) == 0;
}

// Under the newer protocol a feature byte of 0x04 turns open-URL on; under the older one, bit 0 of
// byte 9 decides.
void MouseDevice::updateOpenUrlSwitch(uchar oldBits, uchar newBits) {
    m_enableOpenUrl =
        speaksNewerProtocol(true) ? (newBits & kOpenUrlBit) != 0 : (oldBits & kOldSwitchBit) != 0;
}

void MouseDevice::updateLightSwitch(uchar oldBits, uchar newBits) {
    m_enableLight =
        speaksNewerProtocol(false) ? (newBits & kLightBit) != 0 : (oldBits & kOldSwitchBit) != 0;
}

// Finds the code for exactly this DPI in the row of the current type. With row 4, 1200 DPI gives
// code 2, and the command is the three prefix bytes followed by 0x02. A DPI that is not in the
// row, or an empty row, gives an empty array and the error log.
QByteArray MouseDevice::dpiCommand(int dpi) {
    const int code = MouseDpiTable::instance().codeForDpi(dpi, rowOf(m_dpiType));
    if (code != MouseDpiTable::NoCode) {
        QByteArray bytes = QByteArray::fromHex("0a0322");
        bytes.append(char(code));
        QLOG_DEBUG() << "DPI buff data = 0x" + QString::fromLatin1(bytes.toHex());
        return bytes;
    }
    QLOG_ERROR_STAT("The optical IC is not in list, please check!"
                    " 光电ic不存在或者无法找到对应的dpi数据");
    return {};
}

// Without a context or listener the bytes are dropped without a log.
void MouseDevice::writeToDevice(const QByteArray& bytes) {
    if (m_context && m_context->listener)
        m_context->listener->write(bytes);
}

// Once a status report has been read, the command is written at once. Otherwise the method asks
// for a fresh report and writes a single time after kDelayedDpiMSecs, provided the context is
// still alive and a report came by then.
void MouseDevice::setDpi(int dpi) {
    try {
        qDebug() << "设置dpi" << dpi;
        if (m_statusReady) {
            writeToDevice(dpiCommand(dpi));
            return;
        }
        // The row is not known before the first status report: ask for one and write when
        // it came. The timer is started on the logic's own (GUI) thread, as query threads
        // run no event loop, and it goes with the logic.
        if (m_context && m_context->listener)
            m_context->listener->refresh();
        // AutoConnection runs the lambda directly when the caller is already on this object's
        // thread; otherwise it is queued to that thread.
        QMetaObject::invokeMethod(
            this,
            [this, dpi] {
                // With this as the context object, the timer's call is dropped if the object is
                // destroyed before it fires.
                QTimer::singleShot(kDelayedDpiMSecs, this, [this, dpi] {
                    // Retired meanwhile: its listener is stopped and the write reaches nothing.
                    if (!RunEnv::pin(m_context)) {
                        QLOG_DEBUG() << "The device went away; DPI" << dpi << "not written";
                        return;
                    }
                    if (!m_statusReady) {
                        QLOG_DEBUG() << "No status report came; DPI" << dpi << "not written";
                        return;
                    }
                    writeToDevice(dpiCommand(dpi));
                });
            },
            Qt::AutoConnection);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

// The DPI of the last reported step: -1 after a report for an empty row, and 0 when no step fits.
int MouseDevice::currentDpi() {
    return m_currentDpi;
}

// Returns a copy taken under the mutex, so callers never read while calculateDpis appends.
QStringList MouseDevice::dpis() {
    std::lock_guard<std::mutex> lock(m_dpisMutex);
    return m_dpis;
}

MouseStatus MouseDevice::status() const {
    MouseStatus status;
    // The raw type byte becomes a one-character string, so 0x41 gives "A".
    status.iC = QString(QChar(ushort(m_dpiType.load())));
    status.dpi = m_currentDpi;
    status.dpiIndex = m_dpiIndex;
    status.enableOpenUrl = m_enableOpenUrl ? 1 : 0;
    status.enableLight = m_enableLight ? 1 : 0;
    status.isBlueTooth =
        m_context && m_context->deviceIdent && m_context->deviceIdent->isBluetooth();
    if (m_context && m_context->device)
        status.battery = m_context->device->currentStatus().battery;
    return status;
}

// A DPI of 0 or less, or a negative switch value, leaves that setting alone. For the switches, 0
// means off and 1 or more means on. Each setting that changes sends its own report.
void MouseDevice::applyStatus(const MouseStatus& status) {
    if (status.dpi > 0)
        setDpi(status.dpi);
    if (status.enableOpenUrl >= 0)
        setOpenUrlEnabled(status.enableOpenUrl >= 1);
    if (status.enableLight >= 0)
        setLightEnabled(status.enableLight >= 1);
}

void MouseDevice::setLightEnabled(bool enabled) {
    writeToDevice(switchReport("0a0321", enabled));
}

void MouseDevice::setOpenUrlEnabled(bool enabled) {
    writeToDevice(switchReport("0a0323", enabled));
}

// The typing mode is switched by one of two fixed hex reports, decoded at each call.
void MouseDevice::setDeviceMode(bool enabled) {
    writeToDevice(QByteArray::fromHex(enabled ? kTypingOnReport : kTypingOffReport));
}
