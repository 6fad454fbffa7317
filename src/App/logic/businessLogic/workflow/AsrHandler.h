#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QSharedPointer>

class IAsrEngine;

/// Handler of a chain's speech node: runs the engine with the chain and feeds it the audio.
class AsrHandler : public IWorkHandle {
public:
    explicit AsrHandler(QSharedPointer<IAsrEngine> engine);
    ~AsrHandler() override;

    bool startHandle() override;
    bool stopHandle() override;
    /// Sends the chunk of a `NodeType_Device` message to the engine. The chunk may be a view of
    /// the capture source's buffer: an engine that keeps it past the call copies the bytes.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    QSharedPointer<IAsrEngine> engine() const { return m_engine; }

private:
    QSharedPointer<IAsrEngine> m_engine;
};
