/*
 * Gives the Harlund pointer its own key table and M-key handling on top of PointerDevice.
 * currentMKeyFunction picks the M key's function from the record, preferring a fixed mKey_function
 * over the selected entry of mKey_functions. switchMKeyFunction changes that choice in place and
 * announces it with HM_MKey. resolveKey uses its key table on single clicks, on repeated clicks
 * acts only for the switch key, and handles the volume keys at every click count.
 */
#include "device/pointer/harlund/HarlundPointer.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/pointer/common/PointerSetting.h"
#include "logic/client/AudioRecordVO.h"

namespace {

constexpr int kSwitchKey = 0x71;
constexpr int kVolumeUpKey = 0x78;
constexpr int kVolumeDownKey = 0x79;

// Used by the single-click start keys 0x51, 0x74 and 0x76, which start HM_AudioRecord with a
// volume window instead of subtitles.
constexpr int kSubtitleRecordFlags = Flag_VolumeWindow | Flag_Translate | Flag_Asr | Flag_On;

} // namespace

HarlundPointerDevice::HarlundPointerDevice(DeviceContext* context) : PointerDevice(context) {}

HarlundPointerDevice::~HarlundPointerDevice() = default;

bool HarlundPointerDevice::typeName(int kind, AudioRecordVO* record) {
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("Harlund 翻页笔");
    return true;
}

int HarlundPointerDevice::currentMKeyFunction() {
    const BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return -1;
    int choice = setting->mKey_function;
    // A negative fixed function falls back to the list, and -2 marks no usable entry. Example:
    // "3,2,0,1" at index 1 gives 2, HM_Laser; index 0 gives 3, which maps to -1.
    if (choice < 0) {
        choice = -2;
        const QStringList entries =
            setting->mKey_functions.split(QLatin1Char(','), Qt::KeepEmptyParts);
        const int index = setting->mKey_functionIndex;
        if (!setting->mKey_functions.isEmpty() && index >= 0 && index < entries.size())
            choice = entries.at(index).trimmed().toInt();
    }
    // Only choices 0, 1 and 2 name a function. A non-numeric list entry reads as 0 through toInt
    // and so selects HM_Spotlight.
    switch (choice) {
    case 0:
        return HM_Spotlight;
    case 1:
        return HM_Magnifier;
    case 2:
        return HM_Laser;
    default:
        return -1;
    }
}

void HarlundPointerDevice::switchMKeyFunction() {
    BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return;
    // An empty list cannot be cycled, so a message request is sent instead and the record is left
    // unchanged.
    if (setting->mKey_functions.isEmpty()) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        emitFunction(HM_MKey, Flag_ShowMessage,
                     TNotify::tr("没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    // count is at least 1 because the list is not empty. A fixed function is first cleared back to
    // the list; otherwise the index advances and wraps, so index 3 of "3,2,0,1" becomes 0.
    const int count = setting->mKey_functions.split(QLatin1Char(','), Qt::KeepEmptyParts).size();
    // Written straight into the record: the dispatcher saves it when it announces the change.
    if (setting->mKey_function >= 0)
        setting->mKey_function = -1;
    else
        setting->mKey_functionIndex = (setting->mKey_functionIndex + 1) % count;
    emitFunction(HM_MKey, Flag_On, QStringLiteral("M Key clicked"));
}

bool HarlundPointerDevice::resolveKey(const KeyEvent& event) {
    if (event.clickCount < 1)
        return false;
    if (event.clickCount == 1) {
        switch (event.key) {
        case 0x51:
        case 0x74:
        case 0x76:
            emitFunction(HM_AudioRecord, PelorinFunctionFlags(kSubtitleRecordFlags),
                         QStringLiteral("Start Record"));
            break;
        case 0x52:
        case 0x75:
        case 0x77:
            emitFunction(HM_AudioRecord, Flag_Off, QStringLiteral("Stop Record"));
            break;
        case 0x72:
            emitFunction(PelorinActionType(currentMKeyFunction()), Flag_On,
                         QStringLiteral("M Start"));
            break;
        case 0x73:
            emitFunction(PelorinActionType(currentMKeyFunction()), Flag_Off,
                         QStringLiteral("M Stop"));
            break;
        case 0x7A:
        case 0x7C: {
            // Without a PointerSetting, subtitles stay on.
            const auto* setting =
                dynamic_cast<const PointerSetting*>(m_context ? m_context->setting : nullptr);
            const bool subtitleOff = setting && setting->subtitle_ui_disable;
            const int flags = int(Flag_Asr | Flag_Translate | Flag_On |
                                  (subtitleOff ? Flag_None : Flag_Subtitle));
            emitFunction(HM_Record, PelorinFunctionFlags(flags), QStringLiteral("Start Record"));
            break;
        }
        case 0x7B:
        case 0x7D:
            emitFunction(HM_Record, Flag_Off, QStringLiteral("Stop Record"));
            break;
        default:
            break;
        }
    } else {
        QLOG_TRACE() << "键值:" << keyStatusText(event);
        // On later clicks only the switch key acts, and only when the gap between clicks is below
        // kDoublePressMSecs.
        if (event.key == kSwitchKey && event.clickIntervel < kDoublePressMSecs)
            switchMKeyFunction();
    }
    // The volume keys act on every click count, so a held key keeps stepping the volume.
    if (event.key == kVolumeUpKey)
        emitFunction(HM_Volume, Flag_GearUp, QStringLiteral("Volume Up"));
    else if (event.key == kVolumeDownKey)
        emitFunction(HM_Volume, Flag_GearDown, QStringLiteral("Volume Down"));
    return false;
}
