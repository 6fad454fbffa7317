/*
 * Implements the presentation pointer's device logic. resolveKey maps each key code straight to a
 * function request through emitFunction, and record starts take their flags from the
 * PointerSetting subtitle options. statusChanged forwards the battery byte. preloadSearchPage
 * builds the hidden window of the product's "searchClick" action: it reads the action under
 * ProductInfo's read lock and swaps the window in under the write lock, and the Zorvik mouse calls
 * it too.
 */
#include "device/pointer/common/Pointer.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/LocalPageScheme.h"
#include "logic/client/AudioRecordVO.h"
#include "util/AppHelper.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QScreen>
#include <QUrl>
#include <QWriteLocker>

namespace {

// The function names of the name table sit 1000 above the action numbers.
constexpr int kFunctionNameBase = 1000;

QString functionLabel(int function) {
    return RunEnv::functionName(kFunctionNameBase, function);
}

} // namespace

PointerDevice::PointerDevice(DeviceContext* context) : IDeviceLogic(context) {}

PointerDevice::~PointerDevice() = default;

KeyEventState* PointerDevice::keyEventState() {
    return &m_keyState;
}

// A null record returns false. Kind 0 sets the product name; any other kind leaves the record
// unchanged but still returns true.
bool PointerDevice::typeName(int kind, AudioRecordVO* record) {
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

QString PointerDevice::kindText() {
    return TNotify::tr("翻页笔");
}

BaseSetting* PointerDevice::createSetting() {
    return new PointerSetting;
}

void PointerDevice::unbindDispatcher() {}

int PointerDevice::recordStartFlags() const {
    // Without a PointerSetting both options read as off. The defaults give
    // Asr|On|Subtitle|Translate; subtitle_ui_disable replaces Subtitle with VolumeWindow, and
    // subtitle_ui_identify_disable leaves Translate out.
    const auto* setting =
        dynamic_cast<const PointerSetting*>(m_context ? m_context->setting : nullptr);
    const bool subtitleOff = setting && setting->subtitle_ui_disable;
    const bool identifyOff = setting && setting->subtitle_ui_identify_disable;
    int flags = Flag_Asr | Flag_On;
    flags |= int(subtitleOff ? Flag_VolumeWindow : Flag_Subtitle);
    if (!identifyOff)
        flags |= Flag_Translate;
    return flags;
}

// Acts on every event whatever its click count, so a held key repeats its request.
bool PointerDevice::resolveKey(const KeyEvent& event) {
    QLOG_DEBUG() << "resolveKey value = " +
                        QStringLiteral("%1").arg(uint(event.key) & 0xFFu, 2, 16, QLatin1Char('0')) +
                        QStringLiteral(", click count = ") + QString::number(event.clickCount);
    auto emitStart = [this](int flags) {
        QLOG_DEBUG() << "唤起功能: functionType - " << functionLabel(HM_Record) << ", flags -  "
                     << flags;
        emitFunction(HM_Record, PelorinFunctionFlags(flags), QStringLiteral("Start Record"));
    };
    switch (event.key) {
    // 0x20 stops HM_AudioRecord, while the stop keys further down stop HM_Record.
    case 0x20:
        emitFunction(HM_AudioRecord, Flag_Off, QStringLiteral("Stop Record"));
        break;
    case 0x29:
        emitFunction(HM_Magnifier, Flag_On, QStringLiteral("Open Magnifie"));
        break;
    case 0x30:
        emitFunction(HM_Magnifier, Flag_Off, QStringLiteral("Close Magnifie"));
        break;
    case 0x51:
    case 0x74:
    case 0x76:
        emitStart(recordStartFlags());
        break;
    case 0x52:
    case 0x75:
    case 0x77:
    case 0x7D:
        emitFunction(HM_Record, Flag_Off, QStringLiteral("Stop Record"));
        break;
    case 0x72: {
        // The function from the virtual currentMKeyFunction is used as the action type, here to
        // start and in the next case to stop.
        const int function = currentMKeyFunction();
        QLOG_DEBUG() << "唤起功能: functionType - " << functionLabel(function)
                     << "type: " << function;
        emitFunction(PelorinActionType(function), Flag_On, QStringLiteral("M Start"));
        break;
    }
    case 0x73: {
        const int function = currentMKeyFunction();
        QLOG_DEBUG() << "结束功能: functionType - " << functionLabel(function)
                     << "type: " << function;
        emitFunction(PelorinActionType(function), Flag_Off, QStringLiteral("M Stop"));
        break;
    }
    // 0x7C starts with fixed flags and ignores the subtitle settings.
    case 0x7C:
        emitFunction(HM_Record,
                     PelorinFunctionFlags(Flag_Asr | Flag_Translate | Flag_Subtitle | Flag_On),
                     QStringLiteral("Start Record"));
        break;
    default:
        break;
    }
    return false;
}

void PointerDevice::statusChanged(const uchar* report, int length) {
    // Reports shorter than four bytes are dropped without a log line.
    if (!report || length < 4)
        return;
    announceStatus(report[3]);
}

void PointerDevice::preloadPage() {
    preloadSearchPage(m_context);
}

void PointerDevice::preloadSearchPage(DeviceContext* context) {
    if (!context || !context->productInfo)
        return;
    QScreen* screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QSize available = screen->availableSize();
    // Example: an available area of 1920 by 1040 gives a 1152 by 624 window; fractions are
    // truncated.
    const QSize size(int(available.width() * 0.6), int(available.height() * 0.6));

    QString url;
    QString mark;
    {
        QReadLocker lock(&ProductInfo::dataLock());
        const KeyAction* action =
            context->productInfo->findKeyAction(QStringLiteral("searchClick"));
        // Only a searchClick action whose action field is "2" is preloaded. Its URL and mark are
        // copied, so the lock can be released before the window is built.
        if (!action || action->action != QLatin1String("2"))
            return;
        url = action->url;
        mark = action->mark;
    }
    QLOG_DEBUG() << "mark:" << mark;
    // The scheme check runs outside the lock on the copied URL.
    if (!LocalPageScheme::isPageUrl(QUrl(url))) {
        QLOG_WARN() << "Not preloading the search page: only http, https and the program's own "
                       "pages are loaded -"
                    << QUrl(url).scheme();
        return;
    }
    WebWindow* window = DeviceServices::instance().createPageWindow(url, mark, context, size);
    if (!window)
        return;
    window->resize(size);
    WebWindow* previous = nullptr;
    {
        QWriteLocker lock(&ProductInfo::dataLock());
        // The action is looked up again under the write lock, because the read lock was released
        // while the window was created.
        KeyAction* action = context->productInfo->findKeyAction(QStringLiteral("searchClick"));
        if (action) {
            previous = action->window;
            action->window = window;
        }
    }
    // The replaced window is deleted later through the event loop, and only when it differs from
    // the new one.
    if (previous && previous != window)
        previous->deleteLater();
    QLOG_INFO() << "预装载页面 - " << url;
}
