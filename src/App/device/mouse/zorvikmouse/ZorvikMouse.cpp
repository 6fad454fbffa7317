/*
 * Turns the Zorvik mouse's key events and status reports into function requests and main-window
 * calls. resolveKey filters each key through the category held in the settings record.
 * statusChanged copies that category from a report byte only while m_readCategory is set;
 * toggleMKeyFunction consumes the same flag, so whichever runs first after setReadCategory(true)
 * clears it. statusChanged also maps the report's DPI byte through kDpiTable to a step, and setDpi
 * writes a table step back to the device. Main-window calls are queued invocations by method name,
 * and key-action data is read under ProductInfo's data lock.
 */
#include "device/mouse/zorvikmouse/ZorvikMouse.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/Pointer.h"
#include "form/dialog/WebWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QReadLocker>
#include <QReadWriteLock>

#include <algorithm>

namespace {

// Byte offsets inside a status report; statusChanged requires at least kZorvikStatusLength bytes,
// so both offsets are in range.
constexpr int kZorvikDpiByte = 4;
constexpr int kCategoryByte = 7;
constexpr int kZorvikStatusLength = 8;

// Key codes compared against KeyEvent::key in resolveKey and keyPassesCategory.
constexpr int kTypingOnKey = 0x21;
constexpr int kTypingOffKey = 0x22;
constexpr int kAiKey = 0x41;
constexpr int kRecordKey = 0x42;
constexpr int kMKey = 0x51;

// Categories 1 and 2 are the reduced models: only their keys act, and the pages hide the
// menus of what they cannot do.
bool keyPassesCategory(int key, int category) {
    if (category == 1)
        return key == kMKey;
    if (category == 2)
        return key == kMKey || key == kAiKey || key == kRecordKey;
    // Any other category lets every key through, including 0 (no Zorvik record) and the record's
    // default of 5.
    return true;
}

// Returns a compact JSON array of the menu names to hide; category 2, for example, gives a
// one-element array. Other categories give an empty string, which applyCategory still stores,
// replacing any earlier list.
QString hiddenMenuOf(int category) {
    QJsonArray menus;
    if (category == 1)
        menus = {QStringLiteral("语音设置"), QStringLiteral("录音记录")};
    else if (category == 2)
        menus = {QStringLiteral("语音设置")};
    else
        return QString();
    return QString::fromUtf8(QJsonDocument(menus).toJson(QJsonDocument::Compact));
}

QString hex2(int value) {
    // Two zero-padded lowercase hex digits of the low byte: 10 becomes "0a" and 0x1B becomes "1b".
    return QStringLiteral("%1").arg(uint(value) & 0xFFu, 2, 16, QLatin1Char('0'));
}

} // namespace

// Level bytes must stay in ascending order, because dpiIndexOf returns the first entry whose level
// is at or above the reported byte.
const ZorvikMouseDevice::DpiStep ZorvikMouseDevice::kDpiTable[kDpiSteps] = {
    {0x1B, 800}, {0x28, 1200}, {0x35, 1600}, {0x43, 2000}, {0x50, 2400},
};

// Fills m_dpis, under m_dpisMutex, with the table's DPI values as text in table order; stepCount
// later bounds every table index by this list's size.
ZorvikMouseDevice::ZorvikMouseDevice(DeviceContext* context) : MouseDevice(context) {
    std::lock_guard<std::mutex> lock(m_dpisMutex);
    m_dpis.clear();
    for (const DpiStep& step : kDpiTable)
        m_dpis << QString::number(step.dpi);
}

ZorvikMouseDevice::~ZorvikMouseDevice() {
    stopPressWaits();
}

ZorvikMouseSetting* ZorvikMouseDevice::zorvikSetting() const {
    // Null when there is no context or the context's setting is not a ZorvikMouseSetting; callers
    // then treat the category as 0 and GPT mode as off.
    return dynamic_cast<ZorvikMouseSetting*>(m_context ? m_context->setting : nullptr);
}

void ZorvikMouseDevice::preloadPage() {
    PointerDevice::preloadSearchPage(m_context);
}

BaseSetting* ZorvikMouseDevice::createSetting() {
    QLOG_DEBUG() << "createSeting";
    auto* setting = new ZorvikMouseSetting;
    setting->asr_typingOutputMode = 4;
    return setting;
}

void ZorvikMouseDevice::unbindDispatcher() {
    // Without a context or a FunctionImpl there is no connection to remove, so nothing happens.
    if (m_context && m_context->functionImpl)
        disconnect(this, &IDeviceLogic::invokeFunction, m_context->functionImpl,
                   &FunctionImpl::invokeFunction);
}

int ZorvikMouseDevice::stepCount() const {
    std::lock_guard<std::mutex> lock(m_dpisMutex);
    // Takes the smaller of the list size and the table size, so m_dpiTable is never indexed past
    // its five entries even if m_dpis grows.
    return std::min(int(m_dpis.size()), kDpiSteps);
}

int ZorvikMouseDevice::dpiIndexOf(int level) const {
    // Example: level 0x30 passes 0x1B and 0x28 and stops at 0x35, index 2, 1600 DPI. Level 0x1B
    // itself, or any byte below it, gives index 0.
    const int count = stepCount();
    for (int i = 0; i < count; ++i) {
        if (m_dpiTable[i].level >= level)
            return i;
    }
    // Faster than the top step is still the top step, never the slowest.
    return count > 0 ? count - 1 : 0;
}

void ZorvikMouseDevice::setReadCategory(bool read) {
    m_readCategory = read;
}

bool ZorvikMouseDevice::isRecording() const {
    return m_context && m_context->messageType == HM_Record && m_context->flags.testFlag(Flag_On);
}

KeyAction* ZorvikMouseDevice::searchAction() const {
    ProductInfo* product = m_context ? m_context->productInfo : nullptr;
    if (!product)
        return nullptr;
    // Shared read lock: other readers may look up actions at the same time, while
    // preloadSearchPage takes the write lock to replace an action's window.
    QReadLocker lock(&ProductInfo::dataLock());
    return product->findKeyAction(QStringLiteral("searchClick"));
}

void ZorvikMouseDevice::showGptDialog(KeyAction* action) {
    if (!action)
        return;
    WebWindow* window = nullptr;
    QString url;
    {
        QReadLocker lock(&ProductInfo::dataLock());
        window = action->window;
        url = action->url;
    }
    QObject* mainWindow = AppHelper::instance()->mainWindow();
    if (!mainWindow)
        return;
    // Registers WebWindow* once, through a function-local static, so it can be carried as an
    // argument of a queued call.
    static const int registered = qRegisterMetaType<WebWindow*>("WebWindow*");
    Q_UNUSED(registered);
    QMetaObject::invokeMethod(mainWindow, "showGptDialog", Qt::QueuedConnection,
                              Q_ARG(WebWindow*, window), Q_ARG(QString, url));
}

bool ZorvikMouseDevice::resolveKey(const KeyEvent& event) {
    QLOG_DEBUG() << "resolveKey value = " + keyStatusText(event);
    // Events with a click count of 0 are ignored; every branch below needs at least one click.
    if (event.clickCount < 1)
        return false;
    const ZorvikMouseSetting* setting = zorvikSetting();
    const int category = setting ? setting->m_category : 0;
    if (!keyPassesCategory(event.key, category))
        return false;

    // The typing keys act only on the first click, while the switch below runs for every click
    // count from 1 up.
    if (event.clickCount == 1) {
        if (event.key == kTypingOnKey) {
            // A non-null setting implies a non-null m_context, since zorvikSetting reads it from
            // the context. In GPT mode the search action is selected and its dialog queued before
            // typing starts.
            if (setting && setting->m_gptMode) {
                KeyAction* action = searchAction();
                m_context->selectedAction = action;
                showGptDialog(action);
            }
            emitFunction(HM_Typing, Flag_On, QStringLiteral("Start Typing"));
        } else if (event.key == kTypingOffKey) {
            emitFunction(HM_Typing, Flag_Off, QStringLiteral("Stop  Typing"));
        }
    }

    switch (event.key) {
    case kAiKey:
        // A press during a recording stops it; otherwise any category but 2 opens the AI dialog.
        // Category 1 never reaches this case, because keyPassesCategory lets only the M key
        // through for it.
        if (isRecording()) {
            emitFunction(HM_Record, Flag_Off, QStringLiteral("Stop Recording"));
        } else if (category != 2) {
            if (KeyAction* action = searchAction()) {
                QLOG_DEBUG() << "showgpt Dialog!";
                showGptDialog(action);
            }
        }
        break;
    case kRecordKey:
        // Presses while a recording already runs emit nothing.
        if (!isRecording())
            emitFunction(HM_Record, Flag_On, QStringLiteral("Start Recording"));
        break;
    case kMKey:
        // Only a frame of this device's own Bluetooth LE link says the M key is meant.
        if (m_context && m_context->bleFrameFlag)
            nextMKeyFunction();
        break;
    default:
        break;
    }
    return false;
}

void ZorvikMouseDevice::nextMKeyFunction() {
    const ZorvikMouseSetting* setting = zorvikSetting();
    // An empty or missing list still splits into one empty entry, which reads as 0. So
    // entries.size() is at least 1 and the modulo below is defined.
    const QStringList entries =
        (setting ? setting->mKey_functions : QString()).split(QLatin1Char(','), Qt::KeepEmptyParts);
    int position = 0;
    // Finds where the last started function sits; if it is not in the list, position stays 0.
    // Example with "-1,4": current -1 gives position 0 and next 4, then current 4 gives position 1
    // and next entry (1+1)%2 = 0, which is -1.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).trimmed().toInt() == m_currentMFunction) {
            position = i;
            break;
        }
    }
    const int oldFunction = m_currentMFunction;
    const int next = entries.at((position + 1) % entries.size()).trimmed().toInt();
    m_currentMFunction = next;
    QLOG_DEBUG() << "funcIx " << oldFunction << "nextIx " << next;
    // The old function is switched off before the new one is switched on, even on the first call
    // when the old value is -1.
    emitFunction(PelorinActionType(oldFunction), Flag_Off, QStringLiteral("M Start"));
    emitFunction(PelorinActionType(next), Flag_On, QStringLiteral("M Start"));
}

void ZorvikMouseDevice::statusChanged(const uchar* report, int length) {
    // Null or short reports are logged and dropped without touching m_statusReady or the DPI
    // state.
    if (!report || length < kZorvikStatusLength) {
        QLOG_WARN() << "Zorvik status report too short:" << length;
        return;
    }
    const uchar dpiByte = report[kZorvikDpiByte];
    QLOG_DEBUG() << "handstatus dpi: " + QStringLiteral("0x%1").arg(hex2(dpiByte));
    m_statusReady = true;
    const int index = dpiIndexOf(dpiByte);
    // No notice is sent when the step is unchanged, nor while the previously stored DPI byte is 0;
    // the stored byte is updated below either way.
    const bool changed = index != m_dpiIndex && m_lastDpiByte != 0;
    // Example: byte 0x43 gives index 3 and 2000 DPI. With no steps the index is 0 and the DPI 0,
    // and the table is not read.
    const int dpi = stepCount() > 0 ? m_dpiTable[index].dpi : 0;
    m_dpiIndex = index;
    m_lastDpiByte = dpiByte;
    m_currentDpi = dpi;
    if (changed) {
        if (QObject* window = AppHelper::instance()->mainWindow())
            QMetaObject::invokeMethod(window, "setCurrentDpi", Qt::QueuedConnection,
                                      Q_ARG(int, index), Q_ARG(int, dpi));
    }
    // exchange reads and clears the flag in one step. The category byte is therefore applied once
    // per setReadCategory(true), unless toggleMKeyFunction clears the flag first.
    if (m_readCategory.exchange(false))
        applyCategory(report[kCategoryByte]);
}

void ZorvikMouseDevice::applyCategory(int category) {
    QLOG_DEBUG() << "zorvikmouse category : " << category;
    ZorvikMouseSetting* setting = zorvikSetting();
    if (!setting)
        return;
    // The names passed to setValue are the ones ZorvikMouseSetting::reflection registers; the
    // hidden-menu list is set before the category.
    setting->setValue(QStringLiteral("m_hiddenMenu"), QVariant(hiddenMenuOf(category)));
    setting->setValue(QStringLiteral("m_category"), QVariant(category));
}

void ZorvikMouseDevice::setDpi(int dpi) {
    const int count = stepCount();
    // Only an exact DPI match writes. The write is the three fixed bytes followed by that step's
    // level byte, so 1600 gives 0a032235.
    for (int i = 0; i < count; ++i) {
        if (m_dpiTable[i].dpi != dpi)
            continue;
        QByteArray bytes = QByteArray::fromHex("0a0322");
        bytes.append(char(m_dpiTable[i].level));
        QLOG_DEBUG() << "DPI buff data = 0x" + QString::fromLatin1(bytes.toHex());
        writeToDevice(bytes);
        return;
    }
}

int ZorvikMouseDevice::nextInCycle(int function) {
    // HM_Spotlight leads to HM_Laser, HM_Laser to -1, and -1 or any other value back to
    // HM_Spotlight.
    switch (function) {
    case HM_Spotlight:
        return HM_Laser;
    case HM_Laser:
        return -1;
    default:
        return HM_Spotlight;
    }
}

int ZorvikMouseDevice::cycleMKeyFunction() {
    ZorvikMouseSetting* setting = zorvikSetting();
    if (!setting)
        return -1;
    const int next = nextInCycle(setting->mKey_function);
    // Stores the new function in the record and returns it; without a Zorvik record nothing is
    // stored and -1 is returned.
    setting->setValue(QStringLiteral("mKey_function"), QVariant(next));
    return next;
}

void ZorvikMouseDevice::toggleMKeyFunction() {
    ZorvikMouseSetting* setting = zorvikSetting();
    if (!setting)
        return;
    int next = setting->mKey_function;
    // If the category flag was still set, it is cleared and the stored function is restarted
    // unchanged; otherwise the stored function advances one place in the cycle.
    if (!m_readCategory.exchange(false))
        next = cycleMKeyFunction();
    m_mKeyFunction = next;
    // The previously started function is stopped first; -1 on either side means there is nothing
    // to stop or start.
    if (m_lastMKeyFunction != -1)
        emitFunction(PelorinActionType(m_lastMKeyFunction), Flag_Off, QStringLiteral("M Start"));
    if (next != -1)
        emitFunction(PelorinActionType(next), Flag_On, QStringLiteral("M Start"));
    m_lastMKeyFunction = next;
    // No main window has offered this method yet; asking one that lacks it only warns.
    QObject* window = AppHelper::instance()->mainWindow();
    // indexOfMethod takes the normalized signature, so the queued call is made only when the main
    // window declares changeH5Light(int).
    if (window && window->metaObject()->indexOfMethod("changeH5Light(int)") >= 0)
        QMetaObject::invokeMethod(window, "changeH5Light", Qt::QueuedConnection, Q_ARG(int, next));
}
