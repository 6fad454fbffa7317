/*
 * Delivers one captured chunk in a fixed order on the caller's thread: the volume level first,
 * then the tap, then the head's next nodes. The chunk is only pointed at, never copied, so
 * everything downstream runs before deliver returns.
 */
#include "logic/businessLogic/workflow/CaptureChunk.h"

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/NodeType.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/MediaHelper.h"

#include <QByteArray>
#include <QSharedPointer>

namespace CaptureChunk {

void deliver(const QByteArray& chunk, IRecordStatus* status, DeviceContext* context, WorkNode* head,
             const std::function<void(const QByteArray&)>& tap) {
    if (status)
        status->recordingVol(
            MediaHelper::pcmLevelDb(chunk.constData(), static_cast<unsigned>(chunk.size())));

    QSharedPointer<WorkData> message(new WorkData(context));
    message->type = NodeType_Device;
    message->payload = &chunk;

    if (tap)
        tap(chunk);

    if (head)
        head->passToNext(message);
}

} // namespace CaptureChunk
