/*
 * Turns one device's reports into key events, status updates and function requests, and supplies
 * the shared helpers device kinds build on: tab icon painting, M-key and mouse-key function
 * lookup, and audio input choice. The listener feeds each report to handleData. handleData pads
 * the report, then either hands keys to an SDK client (key mode 1) or settles a still-unknown USB
 * model code, calls statusChanged, builds a KeyEvent with makeKeyEvent and passes it to
 * resolveKey. Key counting lives in the KeyEventState that keyEventState() returns, or in
 * m_keyState when that is null. Product fields are read under ProductInfo::dataLock() read locks
 * because a reload can rewrite them.
 */
#include "device/IDeviceLogic.h"

#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/TabBarScales.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <memory>

namespace {

// Reports are read up to byte 31; listeners hand over 32 bytes, Bluetooth LE frames their own
// length. Every read goes through a copy padded with zeros, so a short frame carries no key.
constexpr int kPaddedLength = 32;
// Index of the report byte read as the key code; a zero there is treated as no key.
constexpr int kKeyByte = 5;

// Keeps only the low 8 bits as two lowercase hex digits, e.g. 0x1A5 gives "a5" and -1 gives "ff".
QString hex2(int value) {
    return QStringLiteral("%1").arg(uint(value) & 0xFFu, 2, 16, QLatin1Char('0'));
}

// The first section of an M-key list: "long;short" lists keep their long-press part here.
QStringList firstSectionParts(const QString& list) {
    // "16;11" gives ["16"] and "3,4;11" gives ["3","4"]; an empty list gives one empty part, not
    // an empty list.
    return list.section(QLatin1Char(';'), 0, 0).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// Unlike firstSectionParts, a missing or empty section gives no parts: "16" asked for section 1
// gives {}, while "16;11" gives ["11"].
QStringList sectionParts(const QString& list, int section) {
    const QStringList sections = list.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (section >= sections.size() || sections.at(section).isEmpty())
        return {};
    return sections.at(section).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// Case-insensitive substring search where the first hit wins; callers skip empty needles, since an
// empty needle is contained in every name.
int firstIndexContaining(const QStringList& names, const QString& needle) {
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).contains(needle, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

IDeviceLogic::IDeviceLogic(DeviceContext* context) : QObject(nullptr), m_context(context) {}

IDeviceLogic::~IDeviceLogic() = default;

bool IDeviceLogic::statusIcon(QStyle::ControlElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget, QVariant tabIndex) {
    // Only the drawing of a whole tab, with an option and a painter, is handled here; anything
    // else goes back to the normal style.
    if (element != QStyle::CE_TabBarTab || !option || !painter)
        return false;
    if (option->version < 3 || option->type != QStyleOption::SO_Tab)
        return false;
    // Only the main window's tab bar gives both the tab texts and the scale factors.
    const auto* bar = qobject_cast<const QTabBar*>(widget);
    // The widget must be both a QTabBar and a TabBarScales, and the hardware record must exist, or
    // the default drawing is kept.
    const auto* scales = dynamic_cast<const TabBarScales*>(widget);
    if (!bar || !scales || !m_context || !m_context->device)
        return false;

    const double u = scales->uiScaleFactor();
    const double s = scales->scaleFactor();
    const QString text = bar->tabText(tabIndex.toInt());
    const int w = bar->fontMetrics().horizontalAdvance(text);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    // a is the product icon size and b the width of one status icon slot, both scaled by u/s; with
    // u=1 and s=1.5, a=20 and b=13.
    const int a = int(u * 30 / s);
    const int b = int(u * 20 / s);
    const QRect r = option->rect;
    const int h = (r.bottom() - r.top() + 1) / 2;
    // m is a quarter of the tab width not taken by the text. For left 0, right 199 and text width
    // 100, m=25, productLeft=25-10=15 (a=20) and statusLeft=199-13-25+1=162 (b=13).
    const int m = (r.right() - r.left() - w + 1) / 4;
    const int productLeft = r.left() + m - a / 2;
    const int statusLeft = r.right() - b - m + 1;

    QString iconPath;
    if (m_context->product) {
        // The icon path is copied under the read lock because reloadCloudConfig rewrites product
        // fields under the write lock.
        QReadLocker lock(&ProductInfo::dataLock());
        iconPath = m_context->product->icon;
    }
    QPixmap productIcon;
    if (!iconPath.isEmpty() && productIcon.load(iconPath)) {
        productIcon = productIcon.scaled(a, a, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter->drawPixmap(productLeft, h - productIcon.height() / 2, productIcon);
    }

    // The scale divisor is capped at 1.5, so for u=1 the status icons keep full size at s=1 and
    // shrink to about 0.67 at s=2.
    const double statusScale = u / std::min(1.5, s);
    auto drawStatus = [&](const QString& path, int left) {
        QPixmap icon(path);
        if (icon.isNull())
            return;
        icon =
            icon.scaled(icon.size() * statusScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter->drawPixmap(left, h - icon.height() / 2, icon);
    };
    // The link icon follows how the device identified, not the report contents.
    const bool ble = m_context->deviceIdent && m_context->deviceIdent->isBluetooth();
    drawStatus(ble ? QStringLiteral(":/resource/image/status/1.5x/bluetooth_searching.png")
                   : QStringLiteral(":/resource/image/status/1.5x/usb.png"),
               statusLeft);
    const QString battery = batteryIconPath(m_context->device->currentStatus().battery);
    if (!battery.isEmpty())
        drawStatus(battery, statusLeft + b);
    // True even when an icon failed to load, so the style does not also draw this tab.
    return true;
}

// Thresholds are checked in ascending order: 45 gives battery40, 85 gives battery80, and 90 or
// above gives battery100.
QString IDeviceLogic::batteryIconPath(int battery) {
    if (battery < 0)
        return QString();
    if (battery < 20)
        return QStringLiteral(":/resource/image/status/2x/battery20.png");
    if (battery < 50)
        return QStringLiteral(":/resource/image/status/2x/battery40.png");
    if (battery < 80)
        return QStringLiteral(":/resource/image/status/2x/battery60.png");
    if (battery < 90)
        return QStringLiteral(":/resource/image/status/2x/battery80.png");
    return QStringLiteral(":/resource/image/status/2x/battery100.png");
}

bool IDeviceLogic::typeName(int kind, AudioRecordVO* record) {
    Q_UNUSED(kind);
    Q_UNUSED(record);
    return true;
}

void IDeviceLogic::preloadPage() {}

BaseSetting* IDeviceLogic::createSetting() {
    return new BaseSetting;
}

// The record is built through the virtual createSetting and freed on return; a null record yields
// an empty kind.
QString IDeviceLogic::settingKind() {
    const std::unique_ptr<BaseSetting> record(createSetting());
    return record ? record->deviceName : QString();
}

void IDeviceLogic::handleData(const uchar* report, int length) {
    QByteArray bytes;
    if (report && length > 0)
        bytes = QByteArray(reinterpret_cast<const char*>(report), length);
    // Padding to 32 bytes keeps the key byte and reads up to byte 31 inside the buffer; a null
    // report becomes 32 zeros, so its key is 0.
    if (bytes.size() < kPaddedLength)
        bytes.append(QByteArray(kPaddedLength - bytes.size(), '\0'));
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // The device classes judge a report by its real length; the padding only keeps their
    // reads inside the buffer.
    const int size = report ? std::max(length, 0) : 0;
    const int key = data[kKeyByte];

    KeyEventState* state = keyEventState();
    // In SDK mode a nonzero key goes out as JSON through dataKey and to handleSdkKey only; model
    // detection, statusChanged and resolveKey are all skipped.
    if (state && state->keyMode == 1) {
        if (key == 0)
            return;
        const KeyEvent event = makeKeyEvent(key);
        emit dataKey(keyEventJson(event));
        handleSdkKey(event);
        return;
    }

    DeviceHardwareInfo* hardware = m_context ? m_context->device : nullptr;
    const int oldModel = hardware ? hardware->modelCode() : -1;
    // The model is read from the report only for a non-Bluetooth device whose model code is still
    // 0. When it changes, the product is matched again before the change is announced.
    if (hardware && !hardware->isBluetooth() && oldModel == 0) {
        const int newModel = IDeviceListener::modelFromReply(hardware, data, kPaddedLength);
        if (newModel != oldModel) {
            hardware->setModelCode(newModel);
            if (m_context->factory)
                m_context->factory->matchProduct(m_context);
            emit notifyChange(Notify_ModelChanged, QVariant(oldModel), QVariant(newModel));
        }
    }

    // statusChanged receives the real length together with the padded buffer.
    statusChanged(data, size);

    if (key == 0)
        return;
    const KeyEvent event = makeKeyEvent(key);
    QLOG_DEBUG() << "handleData handleKey" << key;
    // When resolveKey reports the key handled, the count drops to 0, so the next report of the
    // same key counts as 1 in makeKeyEvent.
    if (resolveKey(event) && state)
        state->clickCount = 0;
}

void IDeviceLogic::unbindDispatcher() {}

bool IDeviceLogic::resolveKey(const KeyEvent& event) {
    Q_UNUSED(event);
    return true;
}

bool IDeviceLogic::handleSdkKey(const KeyEvent& event) {
    Q_UNUSED(event);
    return true;
}

bool IDeviceLogic::handleShortcut(const KeyEvent& event) {
    Q_UNUSED(event);
    return true;
}

bool IDeviceLogic::handleKeyValue(const KeyEvent& event) {
    Q_UNUSED(event);
    return true;
}

bool IDeviceLogic::handleCombineKey(const KeyEvent& event) {
    Q_UNUSED(event);
    return true;
}

void IDeviceLogic::statusChanged(const uchar* report, int length) {
    Q_UNUSED(report);
    Q_UNUSED(length);
}

int IDeviceLogic::currentMKeyFunction() {
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return -1;
    const int index = setting->mKey_functionIndex;
    if (index < 0)
        return setting->mKey_function;
    // "long;short" lists: the index points into the long-press section. Indexing the whole
    // text would read "16;11" as one part.
    const QString list = setting->mKey_functions;
    const QStringList parts = firstSectionParts(list);
    // The empty-list check matters because firstSectionParts("") yields one empty part, which
    // would read as function 0.
    if (!list.isEmpty() && index < parts.size()) {
        int result = parts.at(index).trimmed().toInt();
        const int model = m_context->device ? m_context->device->modelCode() : 0;
        // For model codes 52 and 56 the result is always 11, whatever the list holds.
        if (model == 52 || model == 56)
            result = 11;
        return result;
    }
    return setting->mKey_function;
}

int IDeviceLogic::mKeyFunctions(bool isShort) {
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return -1;
    const QString list = setting->mKey_functions;
    // With an index, the long press reads section 0 at that index and the short press reads the
    // first part of section 1. For "16,17;11" with index 1, long gives 17 and short gives 11; an
    // out-of-range index falls through to the cached fields.
    if (setting->mKey_functionIndex >= 0) {
        const QStringList parts = sectionParts(list, isShort ? 1 : 0);
        const int index = isShort ? 0 : setting->mKey_functionIndex;
        if (index < parts.size())
            return parts.at(index).trimmed().toInt();
    }
    // Filled once from the list without a change notice: the list stays the stored truth.
    if (setting->mKeyLong_function == -1) {
        const QStringList parts = sectionParts(list, 0);
        if (!parts.isEmpty())
            setting->mKeyLong_function = parts.first().trimmed().toInt();
    }
    if (setting->mKeyShort_function == -1) {
        const QStringList parts = sectionParts(list, 1);
        if (!parts.isEmpty())
            setting->mKeyShort_function = parts.first().trimmed().toInt();
    }
    // The cached values are filled only while they are -1, so a later change of the list does not
    // reach them.
    return isShort ? setting->mKeyShort_function : setting->mKeyLong_function;
}

int IDeviceLogic::trKeyFunction(bool isShort) {
    // dynamic_cast yields null for records that are not mouse records, giving -1.
    auto* mouse = dynamic_cast<MouseSetting*>(m_context ? m_context->setting : nullptr);
    if (!mouse)
        return -1;
    return isShort ? mouse->trKeyShort_function : mouse->trKeyLong_function;
}

int IDeviceLogic::aiKeyFunction(bool isShort) {
    auto* mouse = dynamic_cast<MouseSetting*>(m_context ? m_context->setting : nullptr);
    if (!mouse)
        return -1;
    return isShort ? mouse->aiKeyShort_function : mouse->aiKeyLong_function;
}

int IDeviceLogic::voiceKeyFunction(bool isShort) {
    auto* mouse = dynamic_cast<MouseSetting*>(m_context ? m_context->setting : nullptr);
    if (!mouse)
        return -1;
    return isShort ? mouse->voiceKeyShort_function : mouse->voiceKeyLong_function;
}

void IDeviceLogic::emitFunction(PelorinActionType action, PelorinFunctionFlags flags,
                                const QString& text) {
    // Every other action, and any request without Flag_Off, is always passed on.
    const bool voiceFlow =
        action == HM_Typing || action == HM_TransTyping || action == HM_VoiceSearch;
    // Such products end the flow when the device stops sending audio, not on key release.
    if (voiceFlow && flags.testFlag(Flag_Off) && m_context &&
        m_context->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata")))
        return;
    emit invokeFunction(action, flags, text);
}

QAudioDeviceInfo IDeviceLogic::getAudioDevice() {
    DeviceServices& services = DeviceServices::instance();
    QList<QAudioDeviceInfo> devices;
    // An exception from enumerating the inputs falls back to the default input instead of
    // propagating.
    try {
        devices = services.audioInputs();
    } catch (...) {
        QLOG_FATAL() << "Crash in QAudioDeviceInfo::availableDevices(QAudio::AudioInput), Use "
                        "defaultInputDevice instead!";
        return services.defaultAudioInput();
    }
    QStringList names;
    for (const QAudioDeviceInfo& device : devices) {
        names.append(device.deviceName());
        QLOG_TRACE() << "getAudioDevice - audio input: " << device.deviceName();
    }
    const QString configured =
        m_context && m_context->setting ? m_context->setting->audio_input_device : QString();
    const QString product = m_context && m_context->device ? m_context->device->name : QString();
    QLOG_DEBUG() << "getAudioDevice - context->productInfo->inputDevice: " << configured
                 << ", context->device->product:" << product;
    // names was filled in the same order as devices, so the index found in names selects the
    // matching device.
    const int index = pickAudioInput(names, configured, product);
    if (index >= 0)
        return devices.at(index);
    return services.defaultAudioInput();
}

// The configured name is tried first. For names ["Line In","Mic (Pen)"], no configured name and
// product "pen", the result is 1.
int IDeviceLogic::pickAudioInput(const QStringList& names, const QString& configured,
                                 const QString& productName) {
    int index = -1;
    if (!configured.isEmpty())
        index = firstIndexContaining(names, configured);
    if (index < 0 && !productName.isEmpty())
        index = firstIndexContaining(names, productName);
    return index;
}

QString IDeviceLogic::productName() const {
    // Read under the lock because a cloud reload can replace displayName.
    if (!m_context || !m_context->productInfo)
        return QString();
    QReadLocker lock(&ProductInfo::dataLock());
    return m_context->productInfo->displayName;
}

KeyEvent IDeviceLogic::makeKeyEvent(int keyCode) {
    const qint64 now = DeviceServices::instance().currentMSecs();
    KeyEventState* state = keyEventState();
    if (!state)
        state = &m_keyState;
    const QString device = m_context && m_context->device ? m_context->device->name : QString();
    // A repeat of the last key raises the count and measures the interval on the low 32 bits of
    // the times, e.g. 1000 then 1250 gives 250. A different key restarts the count at 1 and keeps
    // the old interval.
    if (keyCode == state->lastKeyCode) {
        QLOG_TRACE() << device + QStringLiteral(":[无变化] Typing Key : 0x") + hex2(keyCode);
        state->lastRepeatTime = now;
        ++state->clickCount;
        state->clickIntervel = int(quint32(now) - quint32(state->lastPressTime));
    } else {
        QLOG_TRACE() << device + QStringLiteral(":[变化] Typing Key: 0x") + hex2(keyCode);
        state->clickCount = 1;
    }
    state->lastPressTime = now;
    state->lastKeyCode = keyCode;
    KeyEvent event;
    event.clickCount = state->clickCount;
    event.clickIntervel = state->clickIntervel;
    event.key = keyCode;
    return event;
}

// Key 0x21, count 2, interval 150 and status 1 give "key : 0x21 , clickCount : 2 , clickIntervel :
// 150 KeyPressStatus : 1 ".
QString IDeviceLogic::keyStatusText(const KeyEvent& event) {
    return QStringLiteral("%1 : 0x%2 , ").arg(QStringLiteral("key"), hex2(event.key)) +
           QStringLiteral("%1 : %2 , ")
               .arg(QStringLiteral("clickCount"), QString::number(event.clickCount)) +
           QStringLiteral("%1 : %2 ")
               .arg(QStringLiteral("clickIntervel"), QString::number(event.clickIntervel)) +
           QStringLiteral("%1 : %2 ")
               .arg(QStringLiteral("KeyPressStatus"), QString::number(event.KeyPressStatus));
}

QString IDeviceLogic::keyEventJson(const KeyEvent& event) {
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("mouseEvent"));
    object.insert(QStringLiteral("key"), event.key);
    // The hex code is not zero-padded: key 5 gives "0x5" and key 33 gives "0x21".
    object.insert(QStringLiteral("code"), QStringLiteral("0x") + QString::number(event.key, 16));
    object.insert(QStringLiteral("message"), QStringLiteral("鼠标消息"));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void IDeviceLogic::setKeyMode(int mode) {
    // Writes the same state handleData reads, so mode 1 takes effect on the next report.
    KeyEventState* state = keyEventState();
    (state ? state : &m_keyState)->keyMode = mode;
}

void IDeviceLogic::announceStatus(int battery) {
    DeviceHardwareInfo* hardware = m_context ? m_context->device : nullptr;
    if (!hardware)
        return;
    const DeiveStatus oldStatus = hardware->currentStatus();
    DeiveStatus newStatus;
    newStatus.battery = battery;
    const bool ble = m_context->deviceIdent && m_context->deviceIdent->isBluetooth();
    newStatus.bleLink = ble ? 1 : -1;
    newStatus.usbLink = ble ? -1 : 1;
    // Nothing is logged or emitted unless updateStatus reports a change.
    if (!hardware->updateStatus(oldStatus, newStatus))
        return;
    QLOG_TRACE() << QStringLiteral(" 设备(%1)状态变化: 新 %2 , 老 %3")
                        .arg(hardware->name, DeviceHardwareInfo::batteryText(newStatus),
                             DeviceHardwareInfo::batteryText(oldStatus));
    emit notifyChange(Notify_StatusChanged, QVariant::fromValue(oldStatus),
                      QVariant::fromValue(newStatus));
}
