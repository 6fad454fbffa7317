/*
 * Runs a reading thread for a generic HID device. It first calls matchDevice with no report,
 * refreshing after a second if that fails, then chooses between system-message listening and HID
 * reading from function flags and the product's listen mode. While no logic is attached, each
 * report is used to match the device; once matched, reports are sorted by their leading bytes into
 * raw data, status reports or logic input. A negative read removes the device from the run
 * environment, closes the handle and emits deleteDevice.
 */
#include "logic/businessLogic/monitor/HidDeviceListener.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "logic/common/DeviceCommands.h"
#include "logic/common/HidBackend.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// Under the thread sanitizer, the end of run releases on the listener's address and waitForEnd
// acquires it; otherwise both only evaluate the address.
#define PELORIN_TSAN_RELEASE(address) __tsan_release(address)
#define PELORIN_TSAN_ACQUIRE(address) __tsan_acquire(address)
#else
#define PELORIN_TSAN_RELEASE(address) ((void)(address))
#define PELORIN_TSAN_ACQUIRE(address) ((void)(address))
#endif

#include <algorithm>
#include <cstring>

namespace {

// Matching and handleData look at only the first 32 bytes of a report.
constexpr int kMatchLength = 32;

QByteArray hexOf(const uchar* bytes, int length) {
    return QByteArray(reinterpret_cast<const char*>(bytes), length).toHex();
}

// Marks every way out of the reading loop, so a waiter's acquire pairs with it.
struct EndOfRun {
    void* self;
    ~EndOfRun() { PELORIN_TSAN_RELEASE(self); }
};

bool startsWith(const uchar* report, std::initializer_list<uchar> prefix) {
    // Compares only as many bytes as the prefix has; reports here are always 64 bytes, longer than
    // any prefix used.
    int i = 0;
    for (uchar byte : prefix) {
        if (report[i++] != byte)
            return false;
    }
    return true;
}

} // namespace

HidDeviceListener::HidDeviceListener(DeviceContext* context) : IDeviceListener(context) {}

HidDeviceListener::~HidDeviceListener() = default;

void HidDeviceListener::startListen() {
    start(QThread::InheritPriority);
}

void HidDeviceListener::stopListen() {
    requestInterruption();
    // Waiting on its own thread would never return, so a stop from inside run skips the wait.
    if (QThread::currentThread() != this)
        waitForEnd();
    closeHandle();
}

bool HidDeviceListener::waitForEnd(unsigned long ms) {
    const bool ended = wait(ms);
    // The acquire is made only when the thread really ended, pairing with EndOfRun's release.
    if (ended)
        PELORIN_TSAN_ACQUIRE(this);
    return ended;
}

void HidDeviceListener::closeHandle() {
    DeviceContext* ctx = context();
    HidHelper::closeHandle(ctx ? ctx->device : nullptr, m_handleLock);
}

void HidDeviceListener::write(QByteArray bytes) {
    DeviceContext* ctx = context();
    HidHelper::writeHandle(ctx ? ctx->device : nullptr, m_handleLock, bytes, QsLogging::TraceLevel);
}

void HidDeviceListener::refresh() {
    QLOG_DEBUG() << "HidDeviceListener Refresh Device: "
                 << "给设备发送更新请求, 设备收到请求后会发消息, 程序根据消息判断设备类型";
    QLOG_DEBUG() << "HidDeviceListener Refresh Data: "
                 << DeviceCommands::bytes(DeviceCommands::Refresh).toHex();
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device)
        return;
    // Nothing is written without a device, since the refresh bytes depend on its vendor and
    // product ids.
    write(DeviceCommands::refreshFor(ctx->device->vendorId, ctx->device->productId));
}

void HidDeviceListener::paste() {
    QLOG_DEBUG() << "HidDeviceListener::paste()";
    write(DeviceCommands::bytes(DeviceCommands::Paste));
}

void HidDeviceListener::enter() {
    QLOG_DEBUG() << "HidDeviceListener::enter()";
    write(DeviceCommands::bytes(DeviceCommands::Enter));
}

void HidDeviceListener::requestStatus() {
    DeviceContext* ctx = context();
    // A device that already holds a status report is answered from it at once, with nothing
    // written.
    if (ctx && ctx->device && ctx->device->hasStatusReport()) {
        emit statusCodeChanged(ctx, Status_ReportChanged);
        return;
    }
    const QByteArray bytes = DeviceCommands::bytes(DeviceCommands::RequestStatus);
    QLOG_DEBUG() << "write buf: " << bytes.toHex();
    write(bytes);
}

void HidDeviceListener::writeMode(int mode) {
    const QByteArray bytes = DeviceCommands::bytes(DeviceCommands::WriteMode, mode);
    QLOG_DEBUG() << "write buf: " << bytes.toHex();
    write(bytes);
}

bool HidDeviceListener::pause(int ms) {
    constexpr int kSlice = 20;
    // Sleeps in 20 ms slices: 50 ms runs as 20, 20 and 10.
    for (int left = ms; left > 0; left -= kSlice) {
        if (isInterruptionRequested())
            return false;
        msleep(unsigned(qMin(left, kSlice)));
    }
    // The last check makes a stop during the final slice count as interrupted.
    return !isInterruptionRequested();
}

void HidDeviceListener::startSystemMsgListener() {
    DeviceContext* ctx = context();
    // One system listener per context; later calls keep the first.
    if (ctx->systemListener)
        return;
    ctx->systemListener = new SystemMsgListener(ctx);
    ctx->systemListener->startListen();
    QLOG_INFO() << "系统消息模式开启...";
}

bool HidDeviceListener::decideKeyboardMode() {
    DeviceContext* ctx = context();
    if (ctx->isFunctionEnabled(false, QStringLiteral("enable_systemListen")) ||
        ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper"))) {
        startSystemMsgListener();
        // With system listening on and HID not enabled, false tells run to stop after starting the
        // system listener.
        if (!ctx->isFunctionEnabled(false, QStringLiteral("enable_hid")))
            return false;
        QLOG_INFO() << "同时开启系统消息和Hid模式...";
    }
    if (ctx->productInfo) {
        QString mode;
        {
            QReadLocker lock(&ProductInfo::dataLock());
            mode = ctx->productInfo->systemListenMode;
        }
        const bool both = mode.contains(QLatin1String("both"));
        // "system" alone starts the system listener and ends HID reading; "both" starts it and
        // carries on reading.
        if (mode.contains(QLatin1String("system")) || both) {
            startSystemMsgListener();
            if (!both)
                return false;
            QLOG_INFO() << "同时开启系统消息和Hid模式...";
        }
    }
    return true;
}

void HidDeviceListener::run() {
    // Its destructor runs on every return from run, including the early ones.
    const EndOfRun end{this};
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "Device Context is invalid!";
        return;
    }
    DeviceHardwareInfo* hardware = ctx->device;
    if (!hardware->handle) {
        QLOG_WARN() << "Device Context Handle is invalid or it is a virtual device!";
        return;
    }
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        if (RunEnv::deviceContexts.contains(hardware->key)) {
            QLOG_WARN() << "Device is created already!";
            return;
        }
    }

    if (!matchDevice(nullptr, 0)) {
        // A stop during the one-second wait ends the thread before any refresh.
        if (!pause(1000))
            return;
        refresh();
    }
    // These devices get a refresh even when the first match succeeded.
    if (DeviceCommands::isCode66(hardware->vendorId, hardware->productId))
        refresh();

    if (!decideKeyboardMode())
        return;

    QLOG_INFO() << "Hid消息开启...";
    HidBackend& backend = HidBackend::current();
    uchar report[kReportLength];
    while (!isInterruptionRequested()) {
        std::memset(report, 0, sizeof report);
        const int result = backend.read(hardware->handle, report, sizeof report, kReadTimeoutMs);
        // Nothing within the timeout: no report at all, only a chance to see the stop request.
        if (result == 0)
            continue;

        // Matching happens only while no logic is attached to the context.
        if (!ctx->logic) {
            if (!matchDevice(report, kMatchLength)) {
                const bool allZero = std::all_of(report, report + kMatchLength,
                                                 [](uchar byte) { return byte == 0; });
                // Checked before the count rises, so the third failed match with an all-zero first
                // 32 bytes resets the listener and ends the thread.
                if (m_failedMatchCount > 1 && allZero) {
                    QLOG_WARN() << "Reset Listner since buf is invalid" << hardware->toText()
                                << "  - " << hexOf(report, kMatchLength);
                    emit resetListener(ctx);
                    return;
                }
                // Logged at failure counts 0, 20, 40 and so on, to keep the log small.
                if (m_failedMatchCount % 20 == 0) {
                    QLOG_WARN() << "Cannot to match device: " << hardware->toText() << "  - "
                                << hexOf(report, kMatchLength);
                }
                ++m_failedMatchCount;
                // Reports starting 0A 9C are retried at once; others wait 500 ms, and a stop
                // during that wait ends the thread.
                if (!startsWith(report, {0x0A, 0x9C}) && !pause(500))
                    return;
                continue;
            }
            // Byte 8 of the matching report is taken as the firmware, and the same report is then
            // sorted below.
            hardware->setFirmware(report[8]);
            emit notifyFirmware(hardware->modelCode(), report[8]);
        }
        if (sortReport(report, result) == Sorted::Quit)
            return;
    }
}

HidDeviceListener::Sorted HidDeviceListener::sortReport(const uchar* report, int result) {
    DeviceContext* ctx = context();
    DeviceHardwareInfo* hardware = ctx->device;
    const char* bytes = reinterpret_cast<const char*>(report);
    // The read result is looked at only after every prefix test fails.
    if (report[0] == 0x9C) {
        emit notifyRowdata(QByteArray(bytes, 32));
    } else if (startsWith(report, {0x0A, 0x9C})) {
        // The same 32 bytes, shifted past the leading 0x0A.
        emit notifyRowdata(QByteArray(bytes + 1, 32));
    } else if (startsWith(report, {0x0A, 0x01, 0x39})) {
        // The 57 bytes after the three-byte prefix, bytes 3 to 59.
        emit notifyRowdata(QByteArray(bytes + 3, 57));
    } else if (startsWith(report, {0x0A, 0xFF})) {
        QLOG_DEBUG() << "MultiCode value" << hexOf(report, kReportLength);
        // All 64 bytes are kept, so requestStatus can answer later without writing.
        hardware->setStatusReport(QByteArray(bytes, kReportLength));
        emit statusCodeChanged(ctx, Status_ReportChanged);
    } else if (startsWith(report, {0x0A, 0, 0, 0, 0, 0})) {
        // an empty report
    } else if (result < 0) {
        deviceGone(result);
        return Sorted::Quit;
    } else if (DeviceCommands::isCode66(hardware->vendorId, hardware->productId)) {
        hardware->setSerial(AppHelper::formatDeviceId(report));
        return Sorted::Quit;
    } else {
        if (ctx->logic)
            ctx->logic->handleData(report, kMatchLength);
        // A stop during the 50 ms pause ends the thread.
        if (!pause(50))
            return Sorted::Quit;
    }
    return Sorted::Done;
}

void HidDeviceListener::deviceGone(int result) {
    DeviceContext* ctx = context();
    QLOG_INFO() << "HidDeviceListener: 设备读取失败(设备无效或者设备拔出) Result: " << result;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceListeners.remove(ctx->device->key);
        RunEnv::deviceMessages.remove(ctx->device->key);
    }
    // The handle of a device that is gone is of no further use; the context may live on until
    // the main window drops it.
    closeHandle();
    emit deleteDevice(ctx);
    QLOG_INFO() << "HidDeviceListener: quit";
}
