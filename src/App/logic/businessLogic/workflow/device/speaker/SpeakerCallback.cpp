/*
 * Passes each speaker-capture chunk to CaptureChunk::deliver, together with the current volume
 * listener, the device context and the chain head. setRecordStatus can replace or clear the
 * listener between chunks.
 */
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"

#include "logic/businessLogic/workflow/CaptureChunk.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"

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
    // A null chunk is passed on as an empty array, so deliver always gets a valid reference.
    const QByteArray& chunk = data ? *data : none;
    CaptureChunk::deliver(chunk, m_status.data(), m_context, m_head.data());
}
