/*
 * Base of the per-device listener threads. It turns a device's reply report into a model code and
 * serial, then finds the first factory whose products fit and has it create the device. Every
 * report is copied and zero-padded to 32 bytes before any byte is read, so fixed offsets also work
 * on short frames. matchDevice writes the model code before asking the factories, because
 * matchProduct tests it. After a match the context is registered under its device key, a system
 * message listener may be started, and newDevice is emitted.
 */
#include "device/IDeviceListener.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/monitor/SystemMsgListener.h"
#include "util/LogStat.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>

namespace {

// Replies are read up to byte 15 and logged up to byte 31. Listeners pass 32-byte reports,
// Bluetooth LE frames have their own length: every read goes through a copy padded with zeros,
// so bytes past the end of a short frame read as 0.
constexpr int kPaddedLength = 32;

QByteArray padded(const uchar* report, int length) {
    QByteArray bytes;
    // A null report or a non-positive length gives 32 zero bytes. A 20-byte frame gets 12 zeros
    // appended, and a frame longer than 32 bytes is kept whole.
    if (report && length > 0)
        bytes = QByteArray(reinterpret_cast<const char*>(report), length);
    if (bytes.size() < kPaddedLength)
        bytes.append(QByteArray(kPaddedLength - bytes.size(), '\0'));
    return bytes;
}

inline uint at(const QByteArray& bytes, int index) {
    // The byte goes through uchar, so values of 0x80 and above read as 128..255 rather than as
    // negative numbers.
    return uchar(bytes.at(index));
}

bool isNewProtocolUuid(const QString& uuid) {
    static const char* const uuids[] = {
        "{0000fff1-0000-1000-8000-00805f9b34fb}", "{0783fff1-8535-b5a0-7140-a304d2495cb8}",
        "{0000fff2-0000-1000-8000-00805f9b34fb}", "{00010203-0405-0607-0809-0a0b0c0dff01}"};
    for (const char* known : uuids) {
        // The whole string is compared, ignoring case and including the braces, so a uuid without
        // braces does not match.
        if (uuid.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isNewProtocolMaker(const QString& manufacturer) {
    // This first name must match with its exact case; the listed ones ignore case, and the two
    // prefixes accept any name that starts with them.
    if (manufacturer == QLatin1String("Ombry.AI"))
        return true;
    static const char* const makers[] = {"vuxa.Ltd", "Ombry.usbAudio", "Ombry.TL.USB",
                                         "Ombry.TL.Mouse", "ULVARN"};
    for (const char* maker : makers) {
        if (manufacturer.compare(QLatin1String(maker), Qt::CaseInsensitive) == 0)
            return true;
    }
    return manufacturer.startsWith(QLatin1String("Zorvik"), Qt::CaseInsensitive) ||
           manufacturer.startsWith(QLatin1String("SELTRA"), Qt::CaseInsensitive);
}

QString hexByte(uint value) {
    // Gives two lowercase hex digits with a leading zero; for example, 10 gives "0a".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

IDeviceListener::IDeviceListener(DeviceContext* context, QObject* parent) : QThread(parent) {
    registerMetaTypes();
    setContext(context);
}

IDeviceListener::~IDeviceListener() = default;

void IDeviceListener::registerMetaTypes() {
    // A static initialised by a lambda runs once per process, so the first listener registers the
    // types and later constructions skip it.
    static const bool registered = [] {
        qRegisterMetaType<DeviceContext*>("DeviceContext*");
        qRegisterMetaType<StatusCodeType>("StatusCodeType");
        qRegisterMetaType<NotifyType>("NotifyType");
        DeiveStatus::registerMetaType();
        return true;
    }();
    Q_UNUSED(registered);
}

// The commands below ignore their arguments and do nothing at this level.
void IDeviceListener::write(QByteArray bytes) {
    Q_UNUSED(bytes);
}
void IDeviceListener::refresh() {}
void IDeviceListener::paste() {}
void IDeviceListener::enter() {}
void IDeviceListener::scale(int value) {
    Q_UNUSED(value);
}
void IDeviceListener::edge(int value) {
    Q_UNUSED(value);
}
void IDeviceListener::smooth(int value) {
    Q_UNUSED(value);
}
void IDeviceListener::fingerLeftSwing(int value) {
    Q_UNUSED(value);
}
void IDeviceListener::fingerRightSwing(int value) {
    Q_UNUSED(value);
}
void IDeviceListener::osReport() {}
void IDeviceListener::requestStatus() {}
void IDeviceListener::writeMode(int mode) {
    Q_UNUSED(mode);
}

bool IDeviceListener::matchDevice(const uchar* report, int length) {
    DeviceContext* ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "matchDevice without a device record";
        return false;
    }
    DeviceHardwareInfo* hardware = ctx->device;

    if (!report) {
        // With no report the model code is marked as unread, and matchProduct then rejects it
        // unless a product creates its device at once.
        hardware->setModelCode(DeviceHardwareInfo::NoModelRead);
    } else {
        QByteArray bytes = padded(report, length);
        QLOG_DEBUG() << "filter buf: " << bytes.left(kPaddedLength).toHex(' ');
        RunEnv::addDeviceMessage(ctx,
                                 LangHelper::getUIString(QStringLiteral("device_on_reply"),
                                                         QStringLiteral("设备收到刷新回应")),
                                 true, 1);
        if (length > 0) {
            // A report whose byte 1 is 0 has no data, and one starting 0A 9C is audio; neither
            // identifies the device.
            if (at(bytes, 1) == 0) {
                QLOG_TRACE() << "buf has no data!";
                return false;
            }
            if (length > 2 && at(bytes, 0) == 0x0A && at(bytes, 1) == 0x9C) {
                QLOG_DEBUG() << "audio data!";
                return false;
            }
            hardware->setModelCode(modelFromReply(hardware, report, length));
            // The serial is built only when it is not yet set; serialFromPadded writes it with the
            // "kvel" prefix.
            if (!hardware->serial().contains(QLatin1String("kvel")))
                serialFromPadded(bytes, length);
        }
        // This is read after serialFromPadded, which may have cleared byte 11 of this copy. With
        // bytes 10..15 = 12 34 56 78 9a bc the result is then "120056789abc" rather than
        // "123456789abc".
        if (ctx->replySerial.isEmpty()) {
            QString serial;
            for (int i = 10; i < 16; ++i)
                serial += hexByte(at(bytes, i));
            ctx->replySerial = serial;
        }
        RunEnv::addDeviceMessage(ctx,
                                 LangHelper::getUIString(QStringLiteral("reply_value_valid"),
                                                         QStringLiteral("设备回应值有效")),
                                 true, 2);
    }

    IDeviceFactory* matched = nullptr;
    // The first factory in registry order whose matchProduct succeeds gets the device.
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList()) {
        if (factory->matchProduct(ctx)) {
            matched = factory;
            break;
        }
    }
    if (!matched)
        return false;
    matched->createDevice(ctx);

    {
        // The context is registered only after createDevice has filled in its logic and setting,
        // and before newDevice is emitted.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(hardware->key, ctx);
    }

    startSystemListener();
    emit newDevice(ctx);
    return true;
}

void IDeviceListener::startSystemListener() {
    DeviceContext* ctx = context();
    auto start = [ctx] {
        ctx->systemListener = new SystemMsgListener(ctx);
        ctx->systemListener->startListen();
        QLOG_INFO() << "开启系统消息...";
    };
    // If the helper function is on, the listener starts outright; otherwise the product's listen
    // mode decides. An existing listener is never replaced.
    if (!ctx->systemListener && ctx->isFunctionEnabled(false, QStringLiteral("is_usbhelper")))
        start();
    if (ctx->systemListener || !ctx->productInfo)
        return;
    QString mode;
    {
        // The product record is read under the product lock, since the factories write records
        // under it.
        QReadLocker lock(&ProductInfo::dataLock());
        mode = ctx->productInfo->systemListenMode;
    }
    if (mode.contains(QLatin1String("system"), Qt::CaseInsensitive) ||
        mode.contains(QLatin1String("both"), Qt::CaseInsensitive))
        start();
}

int IDeviceListener::modelFromReply(DeviceHardwareInfo* info, const uchar* report, int length) {
    const int mock = Configurations::get()->appConfig.mockModel;
    // A positive configured mock model overrides the report.
    if (mock > 0)
        return mock;
    const QByteArray bytes = padded(report, length);
    // The old layout puts the high nibble of byte 7 in the low nibble and keeps the high nibble of
    // byte 9: bytes 0x35 and 0x20 give 0x23, which is 35. The new layout takes byte 6 with byte 9
    // as the high byte: 0x11 and 0x20 give 0x2011, which is 8209.
    int model = int((at(bytes, 7) >> 4) | (at(bytes, 9) & 0xF0));
    const int newModel = int(at(bytes, 6) | (at(bytes, 9) << 8));
    if (info && info->isBluetooth() && isNewProtocolUuid(info->serviceUuid)) {
        QLOG_DEBUG() << "新协议 uuid" << info->serviceUuid;
        model = newModel;
    }
    // Either a listed Bluetooth service uuid or a listed manufacturer selects the new layout.
    if (info && isNewProtocolMaker(info->manufacturer)) {
        QLOG_DEBUG() << "新协议 manufact : " << info->manufacturer;
        model = newModel;
    }
    QLOG_INFO() << "产品 型号编号: " << model;
    if (info && info->isBluetooth()) {
        QLOG_DEBUG() << "id: " << info->serviceUuid;
    }
    return model;
}

void IDeviceListener::serialFromReply(const uchar* report, int length) {
    if (!report)
        return;
    QByteArray bytes = padded(report, length);
    serialFromPadded(bytes, length);
}

void IDeviceListener::serialFromPadded(QByteArray& bytes, int length) {
    DeviceHardwareInfo* hardware = context() ? context()->device : nullptr;
    // Reports shorter than 10 bytes, and hardware with model code 2185, leave the serial
    // untouched.
    if (!hardware || length < 10 || hardware->modelCode() == 2185)
        return;
    // Byte 11 is no part of the serial; the caller's report stays as it came.
    bytes[11] = '\0';
    if (at(bytes, 10) == 0) {
        // A mouse asks again with every report while its serial is empty; one line and one
        // statistics event per device say all there is to say.
        if (!context()->serialErrorReported.exchange(true))
            QLOG_ERROR_STAT("buf[10] == 0, serial Number is empty");
        return;
    }
    const QString pattern = QStringLiteral("kvel%1%2%3%4%5%6");
    // Bytes 10..15 are written as hex after "kvel", with byte 11 always 00. The second serial also
    // sets byte 14 to 08. For example, 12 00 56 78 9a bc gives kvel120056789abc and
    // kvel1200567808bc.
    hardware->setSerial(pattern.arg(hexByte(at(bytes, 10)), hexByte(at(bytes, 11)),
                                    hexByte(at(bytes, 12)), hexByte(at(bytes, 13)),
                                    hexByte(at(bytes, 14)), hexByte(at(bytes, 15))));
    hardware->secondSerialNumber =
        pattern.arg(hexByte(at(bytes, 10)), QStringLiteral("00"), hexByte(at(bytes, 12)),
                    hexByte(at(bytes, 13)), QStringLiteral("08"), hexByte(at(bytes, 15)));
    QLOG_INFO() << "serialNumber:" << hardware->serial();
}
