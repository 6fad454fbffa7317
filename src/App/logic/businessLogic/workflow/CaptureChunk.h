#pragma once

#include <functional>

class DeviceContext;
class IRecordStatus;
class QByteArray;
class WorkNode;

/// What every capture receiver does with a chunk of PCM.
namespace CaptureChunk {

/// Reports the chunk's level to the volume listener (when there is one), runs the tap (when
/// given) and then hands the chunk, as a device message of the context, to the head's next
/// nodes (when there is a head). The message only points at the chunk: the nodes use it during
/// this call.
void deliver(const QByteArray& chunk, IRecordStatus* status, DeviceContext* context, WorkNode* head,
             const std::function<void(const QByteArray&)>& tap = nullptr);

} // namespace CaptureChunk
