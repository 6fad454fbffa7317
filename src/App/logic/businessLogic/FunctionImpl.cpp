#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"
#include "device/DeviceContext.h"

FunctionImpl::FunctionImpl(IMainWindow* mainWindow, DeviceContext* context, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow) {
    registerMetaTypes();
    if (context)
        context->functionImpl = this;
    setContext(context);
    QLOG_DEBUG() << "leaving FunctionImpl ...";
}

FunctionImpl::~FunctionImpl() {
    // A dispatcher deleted by someone else than its context must not stay behind as a dangling
    // pointer there.
    if (context() && context()->functionImpl == this)
        context()->functionImpl = nullptr;
}

void FunctionImpl::stopFunctions() {
    QLOG_TRACE() << "FunctionImpl::stopFunctions";
}

void FunctionImpl::registerMetaTypes() {
    static const bool registered = [] {
        qRegisterMetaType<PelorinActionType>("PelorinActionType");
        qRegisterMetaType<PelorinActionType>("Pelorin_Action_Type");
        qRegisterMetaType<PelorinFunctionFlags>("PelorinFunctionFlags");
        qRegisterMetaType<PelorinFunctionFlags>("Pelorin_Function_Flags");
        return true;
    }();
    Q_UNUSED(registered);
}

void FunctionImpl::invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                  const QString& msg) {
    DeviceContext* ctx = context();
    if (!ctx)
        return;
    ctx->messageType = messageType;
    ctx->flags = flags;
    ctx->msg = msg;
    QLOG_DEBUG() << "invokeFunction" << int(messageType) << "flags" << int(flags) << msg;
}
