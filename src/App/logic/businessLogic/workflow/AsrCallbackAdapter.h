#pragma once

#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"

/// The engine's receiver: each recognition result goes down the chain from the speech node, on
/// the thread the engine reports from. The speech node owns the engine through its handler and
/// the engine owns this callback, so the node is held weakly: a strong hold would keep every
/// chain, engine and socket alive for good once the dispatcher lets the chain go.
class AsrCallbackAdapter : public IAsrCallback {
public:
    AsrCallbackAdapter(AsynWorkNodePointer asrNode, DeviceContext* context);
    ~AsrCallbackAdapter() override;

    void onResult(IAsrEngine* engine, const AsrResult& result) override;

private:
    QWeakPointer<AsynWorkNode> m_asrNode;
};
