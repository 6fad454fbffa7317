#pragma once

#include "logic/businessLogic/workflow/NodeType.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

class DeviceContext;
struct AsrResult;

/// One message travelling down a work-node chain: a chunk of captured PCM or one recognition
/// result. The payload is borrowed from the producer and valid only while its hand-over runs;
/// the message never copies, owns or frees it.
class WorkData {
public:
    explicit WorkData(DeviceContext* context);

    /// True when the message is of the expected type; otherwise logs both type names.
    bool checkType(int expected) const;

    void setSharedSlots(const QSharedPointer<QObject>& first,
                        const QSharedPointer<QObject>& second);
    void clearSharedSlots();

    /// The chunk of a `NodeType_Device` message, else null.
    const QByteArray* chunk() const;
    /// The result of a `NodeType_Asr` message, else null.
    const AsrResult* asrResult() const;

    int type = NodeType_Unknown;
    DeviceContext* context = nullptr;
    QSharedPointer<QObject> sharedSlot1;
    QSharedPointer<QObject> sharedSlot2;
    const void* payload = nullptr;
};

using WorkDataPointer = QSharedPointer<WorkData>;
