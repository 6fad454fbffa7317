#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "util/AppHelper.h"

#include <QMetaMethod>

namespace {

/// Connects the signal to the window's slot of the same signature when the window has one.
void connectByName(TypeImp* typing, const char* signal, QObject* window, const char* slot) {
    const QMetaObject* meta = window->metaObject();
    const int index = meta->indexOfSlot(QMetaObject::normalizedSignature(slot).constData());
    if (index < 0)
        return;
    const QMetaObject* source = typing->metaObject();
    const int signalIndex =
        source->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
    QObject::connect(typing, source->method(signalIndex), window, meta->method(index),
                     Qt::QueuedConnection);
}

} // namespace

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

TypeImp* FunctionImpl::createTypingNode() {
    if (m_typing)
        return m_typing.data();
    m_typing.reset(new TypeImp(context()));
    m_typingNode.reset(new WorkNode(QStringLiteral("Typing"), m_typing));
    if (QObject* window = AppHelper::instance()->mainWindow()) {
        connectByName(m_typing.data(), "typingSignal(QString,QString,QString,QString,int)",
                      window, "typingSlot(QString,QString,QString,QString,int)");
        connectByName(m_typing.data(), "typingEnterSignal(QString)", window,
                      "typingEnterSlot(QString)");
        connectByName(m_typing.data(), "clipboard(QString)", window, "setClipboard(QString)");
        connectByName(m_typing.data(), "vkPasteSignal()", window, "vkPasteSlot()");
    }
    return m_typing.data();
}

QByteArray FunctionImpl::recordedData() const {
    return QByteArray();
}

void FunctionImpl::registerMetaTypes() {
    static const bool registered = [] {
        qRegisterMetaType<PelorinActionType>("PelorinActionType");
        qRegisterMetaType<PelorinActionType>("Pelorin_Action_Type");
        qRegisterMetaType<OperationType>("OperationType");
        qRegisterMetaType<OperationType>("Operation_Type");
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
