/*
 * Wraps each recognition result in a NodeType_Asr message of the stored context and hands it to
 * the speech node's next nodes. When the node is already gone, the result is dropped.
 */
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"

#include "logic/businessLogic/AsrEngine/AsrResult.h"

AsrCallbackAdapter::AsrCallbackAdapter(AsynWorkNodePointer asrNode, DeviceContext* context)
    : m_asrNode(std::move(asrNode)) {
    m_context = context;
}

AsrCallbackAdapter::~AsrCallbackAdapter() = default;

void AsrCallbackAdapter::onResult(IAsrEngine*, const AsrResult& result) {
    QSharedPointer<WorkData> message(new WorkData(m_context));
    message->type = NodeType_Asr;
    message->payload = &result;
    if (const AsynWorkNodePointer node = m_asrNode.toStrongRef())
        node->passToNext(message);
}
