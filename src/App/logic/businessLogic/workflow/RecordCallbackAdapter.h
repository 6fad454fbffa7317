#pragma once

#include "logic/businessLogic/workflow/AsynWorkNode.h"
#include "logic/businessLogic/workflow/IRecordCallback.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"

#include <QSharedPointer>

/// The capture source's receiver: each chunk's level goes to the volume listener and the chunk
/// itself down the chain from the head node, to the live-data socket and to the raw dump.
class RecordCallbackAdapter : public IRecordCallback {
public:
    RecordCallbackAdapter(AsynWorkNodePointer head, DeviceContext* context);
    ~RecordCallbackAdapter() override;

    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    void onData(const QByteArray* data) override;

    /// The raw-dump channel of captured PCM.
    static constexpr int kRawDumpChannel = 1;

private:
    AsynWorkNodePointer m_head;
    QSharedPointer<IRecordStatus> m_status;
};
