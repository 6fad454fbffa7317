#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "util/MediaHelper.h"

SpeakerCallback::SpeakerCallback(QSharedPointer<WorkNode> head,
                                 QSharedPointer<IRecordStatus> status, DeviceContext* context)
    : m_head(std::move(head)), m_status(std::move(status)) {
    m_context = context;
}

SpeakerCallback::~SpeakerCallback() = default;

void SpeakerCallback::setRecordStatus(QSharedPointer<IRecordStatus> status) {
    m_status = std::move(status);
}

void SpeakerCallback::onData(const QByteArray* data) {
    static const QByteArray none;
    const QByteArray& chunk = data ? *data : none;
    if (m_status)
        m_status->recordingVol(
            MediaHelper::pcmLevelDb(chunk.constData(), static_cast<unsigned>(chunk.size())));

    QSharedPointer<WorkData> message(new WorkData(m_context));
    message->type = NodeType_Device;
    message->payload = &chunk;
    if (m_head)
        m_head->passToNext(message);
}
