/*
 * Turns voice key reports into a fixed SDK voice action: 0x21 and 0x31 (long and short press down
 * in MouseKeyTable) switch it on, 0x22 and 0x32 switch it off.
 */
#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"

namespace {

constexpr PelorinActionType kSdkVoice = PelorinActionType(10001);

} // namespace

bool MouseDevice::handleSdkKey(const KeyEvent& event) {
    try {
        QLOG_DEBUG() << "SDK Handle Key = " << keyStatusText(event);
        if (event.key == 0x21 || event.key == 0x31)
            emitFunction(kSdkVoice, Flag_On, QStringLiteral("SDK Voice"));
        else if (event.key == 0x22 || event.key == 0x32)
            emitFunction(kSdkVoice, Flag_Off, QStringLiteral("SDK Voice"));
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    // Returns false on every path, after a caught exception too; any other code emits nothing.
    return false;
}
