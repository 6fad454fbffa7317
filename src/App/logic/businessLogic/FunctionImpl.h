#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/FunctionImplTypes.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class IMainWindow;
class TypeImp;
class WorkNode;

/// The function dispatcher of one device: receives the function requests of the device's logic
/// and starts, stops or performs the function asked for.
class FunctionImpl : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// Makes itself the context's dispatcher; the context deletes it.
    FunctionImpl(IMainWindow* mainWindow, DeviceContext* context, QObject* parent = nullptr);
    ~FunctionImpl() override;

    /// Ends the running functions and their widgets; this dispatcher starts none of its own.
    virtual void stopFunctions();
    /// The device's typing handler and its work node, made on first use; the dispatcher owns
    /// both. A main window with typing slots of the same names gets the handler's signals.
    TypeImp* createTypingNode();
    /// A copy of the PCM its record device has captured in the current or last run. This
    /// dispatcher has no record device of its own yet and gives none.
    virtual QByteArray recordedData() const;

    /// Registers "Pelorin_Action_Type", "Operation_Type" and "Pelorin_Function_Flags" for queued
    /// requests.
    static void registerMetaTypes();

public slots:
    /// Records the request on the context, which tells whether a voice function runs.
    virtual void invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                const QString& msg);

protected:
    IMainWindow* m_mainWindow = nullptr;
    QSharedPointer<TypeImp> m_typing;
    QSharedPointer<WorkNode> m_typingNode;
};
