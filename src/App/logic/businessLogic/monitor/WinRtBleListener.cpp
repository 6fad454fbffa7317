/*
 * Connects one Bluetooth LE device to the app through the Bluetooth plug-in. Each control method
 * turns a fixed hex command, sometimes with one argument byte, into bytes and writes them to the
 * device id of the context. Notifications come in through onReceiveBleData, which keeps only this
 * device's and sorts them by their leading bytes or their length. Streaming frames go out as
 * notifyRowdata, and status reports are cached on the hardware info and announced. Remaining
 * replies drive device matching and the device logic, and the first reply of an unidentified
 * context also sets its firmware version.
 */
#include "logic/businessLogic/monitor/WinRtBleListener.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "RunEnvLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/PluginLoader.h"

#include <QTextStream>

namespace {

// Notifications whose first byte is 0x9C are cut into pieces of this many bytes before they are
// emitted.
constexpr int kSbcFrameLength = 32;
constexpr int kRawDumpChannel = 0;

bool startsWith(const QByteArray& data, const char* hex) {
    return data.startsWith(QByteArray::fromHex(hex));
}

} // namespace

WinRtBleListener::WinRtBleListener(DeviceContext* context) : IDeviceListener(context) {
    registerWinRtBleDeviceMetaTypes();
    // The command goes through write, which drops it when the context has no device yet.
    refresh();
}

WinRtBleListener::~WinRtBleListener() = default;

// Notifications are pushed by the plug-in; there is no reading to start or stop.
void WinRtBleListener::startListen() {}

void WinRtBleListener::stopListen() {}

void WinRtBleListener::write(QByteArray bytes) {
    DeviceContext* ctx = context();
    // Without a context or device there is no device id to address, so the bytes are dropped with
    // no log.
    if (!ctx || !ctx->device)
        return;
    // A missing plug-in must not escape a command (the constructor sends one): the write is
    // lost like any other failed Bluetooth write, but the reason is logged.
    try {
        PluginLoader::bluetoothHelper()->writeData(ctx->device->bleDevice.deviceId, bytes);
    } catch (const CommException& e) {
        QLOG_WARN() << "Bluetooth write dropped: " << e.what();
    }
}

QByteArray WinRtBleListener::send(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    write(bytes);
    return bytes;
}

QByteArray WinRtBleListener::send(const char* hex, int argument) {
    QByteArray bytes = QByteArray::fromHex(hex);
    // Only the low byte of the argument is sent: 300 becomes 300 & 0xFF = 44 (0x2C), and -1
    // becomes 0xFF.
    bytes.append(char(argument & 0xFF));
    write(bytes);
    return bytes;
}

void WinRtBleListener::refresh() {
    QLOG_DEBUG() << "BlueToothListener::refresh()";
    send("0a04a00000");
}

void WinRtBleListener::paste() {
    QLOG_DEBUG() << "BlueToothListener::paste()";
    send("0a04a10119");
}

void WinRtBleListener::enter() {
    QLOG_DEBUG() << "WinRtBleListener::enter()";
    send("0a04a10028");
}

void WinRtBleListener::scale(int value) {
    const QByteArray bytes = send("0a03c2", value);
    QLOG_DEBUG() << "BlueToothListener::scale() " << bytes.toHex();
}

void WinRtBleListener::edge(int value) {
    const QByteArray bytes = send("0a03c4", value);
    QLOG_DEBUG() << "BlueToothListener::edge() " << bytes.toHex();
}

void WinRtBleListener::smooth(int value) {
    const QByteArray bytes = send("0a03c3", value);
    QLOG_DEBUG() << "BlueToothListener::smooth() " << bytes.toHex();
}

void WinRtBleListener::fingerLeftSwing(int value) {
    const QByteArray bytes = send("0a03c0", value);
    QLOG_DEBUG() << "BlueToothListener::fingerLeftSwing() " << bytes.toHex();
}

void WinRtBleListener::fingerRightSwing(int value) {
    const QByteArray bytes = send("0a03c1", value);
    QLOG_DEBUG() << "BlueToothListener::fingerRightSwing() " << bytes.toHex();
}

void WinRtBleListener::osReport() {
    const QByteArray bytes = send("0a03c502");
    QLOG_DEBUG() << "BlueToothListener::osReport() " << bytes.toHex();
}

void WinRtBleListener::requestStatus() {
    DeviceContext* ctx = context();
    // A cached status report is announced at once instead of being queried again; sortNotification
    // fills that cache.
    if (ctx && ctx->device && !ctx->device->statusReport.isEmpty()) {
        emit statusCodeChanged(ctx, StatusCodeType(0));
        return;
    }
    const QByteArray bytes = QByteArray::fromHex("0a032700");
    QLOG_DEBUG() << "write buf: " << bytes.toHex();
    write(bytes);
}

void WinRtBleListener::writeMode(int mode) {
    const QByteArray bytes = send("0a0324", mode);
    QLOG_DEBUG() << "write buf: " << bytes.toHex();
}

void WinRtBleListener::onReceiveBleData(WinRtBleDevice device, QByteArray data) {
    try {
        // Empty notifications stop here, which sortNotification relies on when it reads the first
        // byte.
        if (data.isEmpty())
            return;
        // A notification queued before the device went: its context detached this listener
        // before handing it to deferred deletion.
        DeviceContext* ctx = context();
        if (!ctx || !ctx->device) {
            QLOG_DEBUG() << "Device Context is invalid!";
            return;
        }
        // The plug-in's signal reaches every Bluetooth listener; each serves its own device.
        if (device.deviceId != ctx->device->bleDevice.deviceId)
            return;
        sortNotification(data);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

// Expects a non-empty notification and a context with a device, as onReceiveBleData checks; the
// tests run in order and the first match wins.
void WinRtBleListener::sortNotification(const QByteArray& data) {
    DeviceContext* ctx = context();
    // This first-byte test comes first, so a 20-byte frame starting with 0x9C is only dumped,
    // because 20 < 32 yields no piece. A 100-byte frame gives pieces at 0, 32 and 64, and its
    // 4-byte tail is not emitted.
    if (uchar(data.at(0)) == 0x9C) {
        AppHelper::instance()->writeRawDump(kRawDumpChannel, data);
        for (int at = 0; at + kSbcFrameLength <= data.size(); at += kSbcFrameLength)
            emit notifyRowdata(data.mid(at, kSbcFrameLength));
        return;
    }
    // Checked before the size tests, so a status report of 20 or 128 bytes is cached and announced
    // rather than emitted as row data.
    if (startsWith(data, "0aff")) {
        QLOG_DEBUG() << "MultiCode value" << data.toHex();
        ctx->device->statusReport = data;
        emit statusCodeChanged(ctx, StatusCodeType(0));
        return;
    }
    if (startsWith(data, "ad0000")) {
        emit notifyRowdata(data);
        return;
    }
    if (data.size() == 20) {
        AppHelper::instance()->writeRawDump(kRawDumpChannel, data);
        emit notifyRowdata(data);
        return;
    }
    if (data.size() == 128) {
        QLOG_DEBUG() << "BlueToothListener::onCharacteristicChanged value = " << data.toHex();
        emit notifyRowdata(data);
        return;
    }
    if (startsWith(data, "0a0000000000"))
        return;
    handleReplyOrKey(data);
}

void WinRtBleListener::handleReplyOrKey(const QByteArray& data) {
    DeviceContext* ctx = context();
    DeviceHardwareInfo* hardware = ctx->device;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    QLOG_DEBUG() << "resolveKey value: blutooth value = " << data.toHex();

    if (RunEnv::isLogOpen()) {
        const int model = modelFromReply(hardware, bytes, data.size());
        // One pass: a device name holding "%2" must not take the model's place. A log closed
        // meanwhile takes nothing, and the reply is handled as outside a dump scan.
        if (RunEnvLog::writeBlueToothLog(
                QStringLiteral("\n (*)3-> 蓝牙设备响应： %1 model(型号) %2 \n ")
                    .arg(hardware->toText(), QString::number(model))))
            return;
    }

    // Decided before matching: only a reply that arrives while no logic is attached may match the
    // device and set its firmware.
    const bool identified = ctx->logic != nullptr;
    if (!identified) {
        if (RunEnv::findContext(hardware->key)) {
            QLOG_WARN() << "Device is created already!";
            return;
        }
        if (!matchDevice(bytes, data.size())) {
            QLOG_WARN() << "Failed to match device!";
            return;
        }
    }
    // The second byte sets the frame flag on every reply that got past identification, including
    // the matching one.
    if (data.size() > 1)
        ctx->bleFrameFlag = data.at(1) != 0;
    // The logic is read again here instead of using identified, so a logic present after matching
    // receives this same reply.
    if (ctx->logic)
        ctx->logic->handleData(bytes, data.size());
    // Replies of 8 bytes or fewer leave the firmware unchanged and trigger no firmware check.
    if (!identified && data.size() > 8) {
        // Unsigned, as the HID path reads it: versions from 0x80 up are no negative numbers.
        hardware->setFirmware(uchar(data.at(8)));
        FirmwareUpgradeHelper::instance()->checkFirmware(hardware->modelCode(),
                                                         hardware->firmware(), 0);
    }
}
