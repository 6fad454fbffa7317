/*
 * Runs a thread that talks to the gaming mouse over its HID handle. It asks for the info report
 * (name and model) and then the settings report, and a settings reply registers the device through
 * the first factory that matches it. After that, the loop keeps parsing settings reports into a
 * mirror under m_lock and pushes DPI, rate, battery and lighting changes to the main window by
 * queued calls. The setters edit the last settings report and write it back. Query threads
 * (identify, parseReset) hold m_readLock for a whole request and reply, so the reading thread
 * cannot consume their answer.
 */
#include "logic/businessLogic/monitor/GameDevListener.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/GameDpiTables.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/HidBackend.h"
#include "logic/common/HidHelper.h"
#include "util/AppHelper.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <cstring>

namespace {

// Request codes; sendCommand appends one after a fixed three-byte prefix, and a settings reply
// echoes its code in byte 2.
constexpr uchar kInfoRequest = 0x00;
constexpr uchar kSettingsRequest = 0x01;
constexpr uchar kResetRequest = 0x04;
// Model code put on the device before the factories are asked to match it.
constexpr int kGameMouseModel = 100;
// The device name starts at byte 4 of the info report and runs to the first zero byte or the end
// of the report.
constexpr int kNameStart = 4;
// Seven effect parameter bytes, bytes 32 to 38 of the settings report.
constexpr int kEffectStart = 32;
constexpr int kEffectCount = 7;
// Button slots take two bytes each from byte 9, so slot n uses bytes 9+2n and 10+2n; slot 7 uses
// bytes 23 and 24.
constexpr int kSlotStart = 9;
constexpr int kButtonSlots = 8;
// Report rate by the two-bit index in byte 6; index 2 gives 250.
constexpr int kRates[4] = {1000, 500, 250, 125};

template <size_t N> QByteArray hexOf(const std::array<uchar, N>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(N)).toHex();
}

// The main window is reached only by queued calls, so its slots run on the GUI thread; without
// one nothing is pushed and the mirror still follows the mouse.
template <typename... Args> void pushToMainWindow(const char* slot, Args... args) {
    QObject* window = AppHelper::instance()->mainWindow();
    if (!window)
        return;
    // Every argument is packed as an int, so the named slot must take ints in the same order.
    QMetaObject::invokeMethod(window, slot, Qt::QueuedConnection, Q_ARG(int, args)...);
}

// The slot a button mask names: the position of its lowest set bit, 0 for an empty mask, -1 for
// a mask whose lowest bit names no slot.
int slotOf(int buttonMask) {
    if (buttonMask == 0)
        return 0;
    // Example: mask 0x0C has bits 2 and 3 set; the loop stops at n = 2, so slot 2 is chosen.
    int n = 0;
    while (!(buttonMask & (1 << n)))
        ++n;
    // Mask 0x100 stops at n = 8, past the eight slots, so it gives -1.
    return n < kButtonSlots ? n : -1;
}

} // namespace

GameDevListener::GameDevListener(DeviceContext* context) : IDeviceListener(context) {}

GameDevListener::~GameDevListener() = default;

void GameDevListener::startListen() {
    // The reading loop in run() executes on this thread.
    start(QThread::InheritPriority);
}

// A read waits at most the read timeout, so the thread sees the stop request soon after it.
void GameDevListener::stopListen() {
    requestInterruption();
    // A thread waiting on itself would never return, so a stop issued from inside run only sets
    // the interruption flag.
    if (QThread::currentThread() != this)
        wait();
    closeHandle();
}

void GameDevListener::closeHandle() {
    DeviceContext* ctx = context();
    // Not while a query thread's identify or parseReset still reads through the handle.
    QMutexLocker reading(&m_readLock);
    // Shares m_handleLock with write, and it runs after the reading thread has ended when
    // stopListen is the caller.
    HidHelper::closeHandle(ctx ? ctx->device : nullptr, m_handleLock);
}

void GameDevListener::write(QByteArray bytes) {
    DeviceContext* ctx = context();
    HidHelper::writeHandle(ctx ? ctx->device : nullptr, m_handleLock, bytes, QsLogging::DebugLevel,
                           true);
}

void GameDevListener::sendCommand(uchar command) {
    // fromRawData with an explicit length keeps the leading zero byte, which a plain C string
    // would treat as its end; each request is four bytes.
    write(QByteArray::fromRawData("\x00\x55\xAA", 3) + char(command));
}

void GameDevListener::refresh() {
    // Only the request is sent here; the reply is parsed by the reading loop in run.
    sendCommand(kSettingsRequest);
}

void GameDevListener::paste() {
    QLOG_DEBUG() << "GameDevListener::paste()";
    write(QByteArray::fromHex("0a05a1011910"));
}

void GameDevListener::enter() {
    QLOG_DEBUG() << "GameDevListener::enter()";
    write(QByteArray::fromHex("0a05a1002803"));
}

GameMouseSettings GameDevListener::copySettings() const {
    // The copy is made under m_lock, so a caller gets one report's values even while the reading
    // thread is parsing the next.
    QMutexLocker lock(&m_lock);
    return m_settings;
}

int GameDevListener::modelIndex() const {
    QMutexLocker lock(&m_lock);
    return m_model;
}

QString GameDevListener::deviceName() const {
    QMutexLocker lock(&m_lock);
    return m_deviceName;
}

GameDevListener::Report GameDevListener::toReport(const QByteArray& bytes) {
    Report report{};
    // At most 64 bytes are copied; a shorter array leaves the rest zero, so a 10-byte input gives
    // a report whose bytes 10 to 63 are 0.
    std::memcpy(report.data(), bytes.constData(), size_t(qMin(bytes.size(), kReportLength)));
    return report;
}

int GameDevListener::readOnceLocked(Report& report) {
    // Cleared first, so a short or failed read never leaves bytes of an earlier report behind.
    report.fill(0);
    DeviceContext* ctx = context();
    hid_device* handle = ctx && ctx->device ? ctx->device->handle : nullptr;
    if (!handle)
        return -1;
    // The backend's result is returned as is; callers take a positive value as a report, 0 as a
    // timeout and a negative value as failure.
    return HidBackend::current().read(handle, report.data(), report.size(), kReadTimeoutMs);
}

// The reading thread takes the read lock for one read at a time, so that an exchange of a
// query thread (identify, parseReset) can take the handle between two reads.
int GameDevListener::readReport(Report& report) {
    // Timeouts are retried until something arrives or a stop is requested.
    while (!isInterruptionRequested()) {
        int result = 0;
        {
            QMutexLocker reading(&m_readLock);
            result = readOnceLocked(report);
        }
        // Nothing within the timeout is no report; only a chance to see the stop request.
        if (result != 0)
            return result;
    }
    return 0;
}

int GameDevListener::readReportLocked(Report& report) {
    while (!isInterruptionRequested()) {
        const int result = readOnceLocked(report);
        if (result != 0)
            return result;
    }
    return 0;
}

void GameDevListener::parseInfo(const QByteArray& report) {
    QMutexLocker lock(&m_lock);
    // Pads or cuts the bytes to 64 and parses under m_lock.
    parseInfoLocked(toReport(report));
}

void GameDevListener::parseInfoLocked(const Report& report) {
    QLOG_DEBUG() << "info buf: " << hexOf(report);
    const auto* name = reinterpret_cast<const char*>(report.data() + kNameStart);
    // The search is bounded to the 60 bytes after the name start, so a name with no zero byte ends
    // at the end of the report; a zero at byte 12 gives an eight-character name.
    const auto* end = static_cast<const char*>(std::memchr(name, 0, kReportLength - kNameStart));
    m_deviceName = QString::fromLatin1(name, end ? int(end - name) : kReportLength - kNameStart);
    QLOG_DEBUG() << "devName : " << m_deviceName;
    // Little-endian across bytes 24 and 25: 0x34 then 0x12 gives 0x1234, that is 4660.
    m_model = report[24] + 256 * report[25];
    QLOG_DEBUG() << "devModel : " << m_model;
}

bool GameDevListener::filterReply(const QByteArray& report) {
    // Takes no lock itself; the locked version takes m_lock only around the settings parse.
    return filterReplyLocked(toReport(report));
}

bool GameDevListener::filterReplyLocked(const Report& report) {
    QLOG_DEBUG() << "filter buf: " << hexOf(report);
    // Only a reply whose byte 2 echoes the settings request counts; anything else is left for the
    // caller and returns false.
    if (report[2] != kSettingsRequest)
        return false;
    DeviceContext* ctx = context();
    // The model code is set before matching because the factories are asked about the context as
    // it now stands.
    ctx->device->setModelCode(kGameMouseModel);
    IDeviceFactory* matched = nullptr;
    // Factories are tried in list order, and the first match wins.
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList()) {
        if (factory->matchProduct(ctx)) {
            matched = factory;
            break;
        }
    }
    if (!matched)
        return true;
    matched->createDevice(ctx);
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // The context is registered only once per key under the global device lock; a key already
        // present keeps its old context.
        if (!RunEnv::deviceContexts.contains(ctx->device->key))
            RunEnv::deviceContexts.insert(ctx->device->key, ctx);
    }
    {
        QMutexLocker lock(&m_lock);
        // The identifying reply is parsed as the first settings report, so the setters are allowed
        // from here on.
        parseSettingsLocked(report);
    }
    // Emitted on every match, including when the key was already registered.
    emit newDevice(ctx);
    return true;
}

void GameDevListener::parseSettings(const QByteArray& report) {
    QMutexLocker lock(&m_lock);
    parseSettingsLocked(toReport(report));
}

void GameDevListener::parseSettingsLocked(const Report& report) {
    // Caller holds m_lock; this copy is what the setters later edit and send back.
    m_settingsReport = report;
    m_haveSettings = true;
    QLOG_DEBUG() << "set buf" << hexOf(report);
    GameMouseSettings& s = m_settings;
    // Byte 6 packs rate (bits 0-1), sleep timer (bits 2-4) and DPI step (bits 5-7); byte 6 = 0xA6
    // gives rate index 2, sleep timer 1 and step 5.
    s.sleepTmrIx = (report[6] >> 2) & 0x07;

    const int tableIx = report[25];
    const GameDpiTables::Table* table = GameDpiTables::instance().table(tableIx);
    const int step = (report[6] >> 5) & 0x07;
    if (!table) {
        // Five tables are all there are: a value for such a step would be made up.
        QLOG_WARN() << "GameDevListener: no DPI table" << tableIx << ", DPI left as it was";
    } else {
        s.dpiTableIx = tableIx;
        // No push for the first report (dpiGear still -1) or while a reset holds pushes back; only
        // a change in step is reported.
        if (step != s.dpiGear && s.dpiGear != -1 && !m_suppressNotify)
            pushToMainWindow("setCurrentDpi", step, (*table)[size_t(step)]);
        s.dpiGear = step;
    }

    const int rateIx = report[6] & 0x03;
    if (rateIx != s.rptRateIx && s.rptRateIx != -1 && !m_suppressNotify)
        pushToMainWindow("setRptRate", rateIx, kRates[rateIx]);
    s.rptRateIx = rateIx;

    const int battery = report[5];
    if (battery != s.battery && s.battery != -1 && !m_suppressNotify)
        pushToMainWindow("setBattery", battery);
    // The hold-back covers one report only and is cleared here, so the lighting push below is
    // never held back.
    m_suppressNotify = false;
    s.battery = battery;
    QLOG_DEBUG() << "dpiGear: " << s.dpiGear << "rptRateIx: " << s.rptRateIx;

    // Byte 7: idle index in bits 0-1, then lighting, sleep and game-mode flags in bits 2, 3 and 4.
    s.idleIx = report[7] & 0x03;
    s.lightingOnOff = report[7] & 0x04;
    s.sleepEn = report[7] & 0x08;
    s.gameModeEn = report[7] & 0x10;
    s.keyMask = report[8];
    s.dpiSelectMask = report[26];

    const int lighting = report[27];
    if (lighting != s.lightingEffect && s.lightingEffect != -1)
        pushToMainWindow("setLightingEffect", (lighting >> 4) & 0x01, lighting & 0x0F);
    s.lightingEffect = lighting;
    for (int i = 0; i < kEffectCount; ++i)
        s.effectParams[size_t(i)] = report[size_t(kEffectStart) + size_t(i)];
}

void GameDevListener::run() {
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "Device Context is invalid!";
        return;
    }
    // A context without a handle cannot be read, so no thread work is done.
    if (!ctx->device->handle) {
        QLOG_WARN() << "Device Context Handle is invalid or it is a virtual device!";
        return;
    }
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // Another listener has already registered this device, so this one stops before touching
        // the handle.
        if (RunEnv::deviceContexts.contains(ctx->device->key)) {
            QLOG_WARN() << "Device is created already!";
            return;
        }
    }

    Report report{};
    // Info first, then settings; the settings reply is what registers the device.
    sendCommand(kInfoRequest);
    int result = readReport(report);
    if (result > 0) {
        {
            QMutexLocker lock(&m_lock);
            parseInfoLocked(report);
        }
        sendCommand(kSettingsRequest);
        result = readReport(report);
        if (result > 0)
            filterReplyLocked(report);
    }
    // Zero means a stop was requested during a read, which ends quietly without reporting the
    // device gone.
    if (result == 0)
        return;

    if (result > 0) {
        QLOG_INFO() << "Hid消息开启...";
        while (!isInterruptionRequested()) {
            QLOG_DEBUG() << "wait for reading.....  4: " << ctx->device->handle;
            QLOG_DEBUG() << "read.....  6: ";
            result = readReport(report);
            if (result == 0)
                return;
            QLOG_DEBUG() << "read.....  5: " << hexOf(report);
            // A failed read leaves the loop so the device is reported gone below.
            if (result < 0)
                break;
            {
                QMutexLocker lock(&m_lock);
                parseSettingsLocked(report);
            }
            // Up to 50 ms between reports, checked every 10 ms so a stop request is not delayed by
            // the full pause.
            for (int waited = 0; waited < 50 && !isInterruptionRequested(); waited += 10)
                msleep(10);
        }
        // Leaving by interruption is a normal stop; only a negative read, here or during
        // identification, reaches deviceGone.
        if (result >= 0)
            return;
    }
    deviceGone(result);
}

void GameDevListener::deviceGone(int result) {
    DeviceContext* ctx = context();
    QLOG_INFO() << "GameDevListener: 设备读取失败(设备无效或者设备拔出) Result: " << result;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceListeners.remove(ctx->device->key);
        RunEnv::deviceMessages.remove(ctx->device->key);
    }
    emit deleteDevice(ctx);
    QLOG_INFO() << "GameDevListener: quit";
}

bool GameDevListener::resetDevice() {
    {
        QMutexLocker lock(&m_lock);
        // Set before the request is sent, so the next settings report parsed, whichever thread
        // reads it, pushes no DPI, rate or battery change.
        m_suppressNotify = true;
    }
    sendCommand(kResetRequest);
    // Always true; the outcome of the reset is not read here.
    return true;
}

// Query threads call this and identify while the reading thread may be reading: the read lock
// keeps that thread off the handle for the whole exchange, so the reply is read here and once.
void GameDevListener::parseReset() {
    // Taken before the request goes out, so the reading thread cannot take the reply between the
    // write and the read.
    QMutexLocker reading(&m_readLock);
    sendCommand(kSettingsRequest);
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device || !ctx->device->handle)
        return;
    Report report{};
    // On interruption or a failed read, the mirror is left unchanged.
    if (readReportLocked(report) <= 0)
        return;
    QMutexLocker lock(&m_lock);
    QLOG_DEBUG() << "reset buf: " << hexOf(report);
    parseSettingsLocked(report);
}

void GameDevListener::identify() {
    QMutexLocker reading(&m_readLock);
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device || !ctx->device->handle)
        return;
    Report report{};
    sendCommand(kInfoRequest);
    // Without an info reply, no settings request follows.
    if (readReportLocked(report) <= 0)
        return;
    {
        QMutexLocker lock(&m_lock);
        parseInfoLocked(report);
    }
    sendCommand(kSettingsRequest);
    // Same order and rules as the start of run, but under the read lock of a query thread.
    if (readReportLocked(report) > 0)
        filterReplyLocked(report);
}

QByteArray GameDevListener::settingsWrite() const {
    // Caller holds m_lock. Layout: four header bytes, byte 4 = report byte 3 minus 2, then report
    // bytes 6 to 63 at bytes 5 to 62, and byte 63 zeroed.
    QByteArray bytes(kReportLength, '\0');
    std::memcpy(bytes.data(), m_writeHeader.data(), m_writeHeader.size());
    // Example: a report byte 3 of 0x3A gives 0x38.
    bytes[4] = char(m_settingsReport[3] - 2);
    // Each report byte k from 6 up lands at write byte k-1, so byte 26 goes to byte 25.
    std::memcpy(bytes.data() + 5, m_settingsReport.data() + 6, kReportLength - 6);
    bytes[kReportLength - 1] = 0;
    return bytes;
}

// The write is built from the last settings report under the lock, so no report read
// meanwhile mixes in; before any settings report there is nothing true to send back.
template <typename Edit> void GameDevListener::editAndSend(const char* what, Edit edit) {
    QByteArray bytes;
    {
        QMutexLocker lock(&m_lock);
        if (!m_haveSettings) {
            QLOG_WARN() << "GameDevListener::" << what
                        << ": no settings report read yet, nothing written";
            return;
        }
        // An edit returning false sends nothing; every setter in this file returns true.
        if (!edit(m_settingsReport))
            return;
        // Only the stored report changes; m_settings catches up when the mouse sends its next
        // settings report.
        bytes = settingsWrite();
    }
    // Written after m_lock is released, so copySettings and the reading thread's parsing are not
    // held behind the device write.
    write(bytes);
}

namespace {
void setBits(uchar& byte, int shift, int width, int value) {
    // Bits of value beyond the width are dropped: width 2 and value 5 store 1; byte 0xA6 with
    // shift 0, width 2 and value 3 becomes 0xA7.
    const int mask = ((1 << width) - 1) << shift;
    byte = uchar((byte & ~mask) | ((unsigned(value) << shift) & unsigned(mask)));
}
} // namespace

void GameDevListener::setRptRate(int index) {
    QLOG_DEBUG() << "GameDevListener::setRptRate"
                 << "send! rptIx :" << index;
    // The comma expression stores the bits and then yields true for editAndSend.
    editAndSend("setRptRate", [&](Report& r) { return setBits(r[6], 0, 2, index), true; });
}

void GameDevListener::setSleepTmr(int index) {
    QLOG_DEBUG() << "GameDevListener::setSleepTmr"
                 << "send! sleepTmrIx :" << index;
    editAndSend("setSleepTmr", [&](Report& r) { return setBits(r[6], 2, 3, index), true; });
}

void GameDevListener::setCurrentDpiIndex(int step) {
    // Steps above 7 lose their high bits to the three-bit field.
    editAndSend("setCurrentDpiIndex", [&](Report& r) { return setBits(r[6], 5, 3, step), true; });
}

void GameDevListener::setidleTime(int index) {
    QLOG_DEBUG() << "GameDevListener::setidleTime"
                 << "send! idleIx :" << index;
    editAndSend("setidleTime", [&](Report& r) { return setBits(r[7], 0, 2, index), true; });
}

void GameDevListener::setLightingOnOff(bool on) {
    QLOG_DEBUG() << "GameDevListener::setLightingOnOff"
                 << "send! isOpen :" << on;
    editAndSend("setLightingOnOff", [&](Report& r) { return setBits(r[7], 2, 1, on), true; });
}

void GameDevListener::setSleepEn(bool on) {
    QLOG_DEBUG() << "GameDevListener::setSleepEn"
                 << "send! isOpen :" << on;
    editAndSend("setSleepEn", [&](Report& r) { return setBits(r[7], 3, 1, on), true; });
}

void GameDevListener::setGameModeEnOnOff(bool on) {
    QLOG_DEBUG() << "GameDevListener::setGameModeEnOnOff"
                 << "send! gameEn :" << on;
    editAndSend("setGameModeEnOnOff", [&](Report& r) { return setBits(r[7], 4, 1, on), true; });
}

void GameDevListener::setDpiList(int mask) {
    // Only the low eight bits of the mask fit in byte 26.
    editAndSend("setDpiList", [&](Report& r) { return r[26] = uchar(mask), true; });
}

void GameDevListener::setDpiIndexAndList(int step, int mask) {
    editAndSend("setDpiIndexAndList", [&](Report& r) {
        setBits(r[6], 5, 3, step);
        r[26] = uchar(mask);
        return true;
    });
}

void GameDevListener::setLightingEffect(int lightingByte) {
    editAndSend("setLightingEffect", [&](Report& r) { return r[27] = uchar(lightingByte), true; });
}

void GameDevListener::setLightingSpeed(int speed) {
    editAndSend("setLightingSpeed", [&](Report& r) {
        for (int i = 0; i < kEffectCount; ++i)
            setBits(r[size_t(kEffectStart) + size_t(i)], 4, 4, speed);
        return true;
    });
}

void GameDevListener::resetLightingEffect() {
    editAndSend("resetLightingEffect", [&](Report& r) {
        for (int i = 0; i < kEffectCount; ++i)
            r[size_t(kEffectStart) + size_t(i)] = 0x25;
        return true;
    });
}

void GameDevListener::setPendingSetting(int buttonMask, int byte1, int byte2) {
    const int n = slotOf(buttonMask);
    if (n < 0) {
        QLOG_WARN() << "GameDevListener::setPendingSetting: mask" << buttonMask
                    << "names no button slot, nothing written";
        return;
    }
    QLOG_DEBUG() << "zeroCnt : " << n;
    editAndSend("setPendingSetting", [&](Report& r) {
        // The whole mask is ORed into byte 8, but only the lowest bit's slot gets the two bytes:
        // mask 0x06 sets bits 1 and 2 and writes bytes 11 and 12.
        r[8] = uchar(r[8] | buttonMask);
        // An empty mask writes slot 0 (bytes 9 and 10) and leaves byte 8 as it was.
        r[size_t(kSlotStart) + 2 * size_t(n)] = uchar(byte1);
        r[size_t(kSlotStart) + 2 * size_t(n) + 1] = uchar(byte2);
        return true;
    });
}

void GameDevListener::clearPendingSetting(int buttonMask) {
    const int n = slotOf(buttonMask);
    if (n < 0) {
        QLOG_WARN() << "GameDevListener::clearPendingSetting: mask" << buttonMask
                    << "names no button slot, nothing written";
        return;
    }
    editAndSend("clearPendingSetting",
                [&](Report& r) { return r[8] = uchar(r[8] & ~(1 << n)), true; });
}
