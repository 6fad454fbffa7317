/*
 * Holds the removal steps shared by the device handlers. remove() pins the context, runs the
 * caller's steps and then retires the context. stopFunctions() silences and stops the context's
 * dispatcher. showUnplugToast() tells the user the device is gone.
 */
#include "logic/businessLogic/DeviceRemoval.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "qui/Toast.h"

namespace DeviceRemoval {

const char* const StoppingFunctions = "关闭功能!";
const char* const StopFailed = "删除设备时,关闭其功能时出现异常!";

void remove(DeviceContext* context, const std::function<void(DeviceContext*)>& steps) {
    if (!context)
        return;
    // The pin keeps the context alive while steps run; an empty pin means it was retired since the
    // removal was queued.
    const ContextPin held = RunEnv::pin(context);
    if (!held) {
        QLOG_DEBUG() << "removeDevice: the device is gone already";
        return;
    }
    steps(context);
    // Retiring comes after steps, so steps never see a retired context.
    RunEnv::retireContext(context);
}

void stopFunctions(DeviceContext* context) {
    FunctionImpl* dispatcher = context->functionImpl;
    if (!dispatcher)
        return;
    // Cutting the signal first means no new function request reaches the dispatcher while, or
    // after, it stops.
    if (context->logic)
        QObject::disconnect(context->logic, &IDeviceLogic::invokeFunction, dispatcher, nullptr);
    // At once: the context, and the dispatcher with it, may go before a delayed stop.
    dispatcher->stopNow();
}

void showUnplugToast() {
    Toast::instance()->show(0,
                            LangHelper::getUIString(QStringLiteral("sbbchwflj"),
                                                    QStringLiteral("设备拔出或无法连接! ")),
                            2000);
}

} // namespace DeviceRemoval
