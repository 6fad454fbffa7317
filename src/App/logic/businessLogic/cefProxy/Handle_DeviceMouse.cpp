// The smart mouse's settings pages: DPI choices, hardware switches and the M-key functions.
#include "Handle_DeviceSettings.h"

#include "GuiThread.h"
#include "LangHelper.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Error text shared by hardwareSetting, setHardwareSetting and setFunctions.
const QString kNotAMouse = QStringLiteral("当前设备不是鼠标设备!");
const QString kNoValidParameter = QStringLiteral("请求中没有带有效参数");
// The pinned context's mouse logic; null (with the answer set) when there is no mouse.
MouseDevice* mouseOf(const DeviceContext* context, RestfulResult& result,
                     const QString& notMouseText, bool statistics = false) {
    // No context means the no-device answer, with its statistics event only when asked. The caller
    // just returns the result already filled in.
    if (!context) {
        Handle_DeviceSettings::answerNoSettingsDevice(result, statistics);
        return nullptr;
    }
    // Both checks must hold: device type 1 and mouse logic. A type-1 context whose logic is
    // something else still gets error code 1.
    auto* mouse = context->deviceType == 1 ? dynamic_cast<MouseDevice*>(context->logic) : nullptr;
    if (!mouse)
        result.error(1, notMouseText);
    return mouse;
}
} // namespace

// Only this query logs the missing-device case as a statistics event. Its not-a-mouse text is
// localised, with a fallback text.
RestfulResult Handle_DeviceSettings::mouseDpiConfig(const Params*) {
    RestfulResult result(QStringLiteral("device/mouse/dpiConfig"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    MouseDevice* mouse = mouseOf(
        pinned.get(), result,
        LangHelper::getUIString(QStringLiteral("i18n_cannot_get_dpi"),
                                QStringLiteral("当前设备不是鼠标设备!获取不到灵敏度设置选项")),
        true);
    if (!mouse)
        return result;
    // The DPI choices go out as a JSON array of strings, in the order the mouse gives them.
    result.success(QStringLiteral("成功获取"), QJsonArray::fromStringList(mouse->dpis()));
    return result;
}

RestfulResult Handle_DeviceSettings::mouseHardwareSetting(const Params*) {
    RestfulResult result(QStringLiteral("device/mouse/hardwareSetting"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    MouseDevice* mouse = mouseOf(pinned.get(), result, kNotAMouse);
    if (!mouse)
        return result;
    // The status goes out as JSON text and is parsed back into an object; text that does not parse
    // becomes an empty object.
    const QJsonObject status = QJsonDocument::fromJson(mouse->status().toJson().toUtf8()).object();
    result.success(QStringLiteral("成功获取"), status);
    return result;
}

// Only the keys present are copied into a fresh MouseStatus. Fields whose keys are absent keep
// whatever a default MouseStatus holds, and those are passed to applyStatus too.
RestfulResult Handle_DeviceSettings::mouseSetHardwareSetting(const Params* params) {
    RestfulResult result(QStringLiteral("device/mouse/setHardwareSetting"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    MouseDevice* mouse = mouseOf(pinned.get(), result, kNotAMouse);
    if (!mouse)
        return result;
    if (!params || params->isEmpty()) {
        result.error(1, QStringLiteral("请求没有参数"));
        return result;
    }
    MouseStatus asked;
    bool any = false;
    if (params->contains(QStringLiteral("dpi"))) {
        // A dpi that is not a decimal number, for example "high", is sent as 0.
        asked.dpi = numberParameter(params->value(QStringLiteral("dpi")));
        any = true;
    }
    if (params->contains(QStringLiteral("enableOpenUrl"))) {
        asked.enableOpenUrl = boolParameter(params->value(QStringLiteral("enableOpenUrl"))) ? 1 : 0;
        any = true;
    }
    if (params->contains(QStringLiteral("enableLight"))) {
        asked.enableLight = boolParameter(params->value(QStringLiteral("enableLight"))) ? 1 : 0;
        any = true;
    }
    // Parameters that hold none of the three keys, such as only "foo", are refused before anything
    // reaches the mouse.
    if (!any) {
        result.error(1, kNoValidParameter);
        return result;
    }
    mouse->applyStatus(asked);
    // What was asked for, not the device's new state: the writes are not confirmed.
    result.success(QStringLiteral("设置成功"),
                   QJsonDocument::fromJson(asked.toJson().toUtf8()).object());
    return result;
}

RestfulResult Handle_DeviceSettings::mouseSetFunctions(const Params* params) {
    RestfulResult result(QStringLiteral("device/mouse/setFunctions"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    DeviceContext* context = pinned.get();
    // The mouse is only checked here; the functions go to the context's settings record, not to
    // the mouse logic.
    if (!mouseOf(context, result, kNotAMouse))
        return result;
    // Without the key the user's M-key list would be wiped; an explicit empty value clears it.
    if (!params || !params->contains(QStringLiteral("functions"))) {
        result.error(1, kNoValidParameter);
        return result;
    }
    const QString functions = params->value(QStringLiteral("functions")).toString();
    QString json;
    // The GUI thread uses the same record: the change and the read happen there.
    const bool ran = runOnGuiThread([context, &functions, &json] {
        // Without a record the lambda leaves json empty, yet ran is true, so the answer is a
        // success with empty text.
        if (!context->setting)
            return;
        context->setting->setValue(QStringLiteral("mKey_functions"), functions);
        json = QString::fromUtf8(context->setting->toJson(true));
    });
    // Failure here means the GUI-thread call did not run; nothing was stored.
    if (!ran) {
        result.error(1, QStringLiteral("执行失败"));
        return result;
    }
    result.success(QStringLiteral("成功获取"), json);
    return result;
}

// A QVariant holding bool false converts to "false" and an invalid one to "", so both read as off.
// Any other text, such as "no" or "0.0", reads as on.
bool Handle_DeviceSettings::boolParameter(const QVariant& value) {
    const QString text = value.toString();
    return !(text.isEmpty() || text == QLatin1String("0") ||
             text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Text that is not a whole decimal number, such as "1.5" or a value beyond int range, gives 0.
int Handle_DeviceSettings::numberParameter(const QVariant& value) {
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}
