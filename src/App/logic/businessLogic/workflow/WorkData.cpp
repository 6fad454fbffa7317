/*
 * Builds the messages of a chain. chunk and asrResult check the type before casting the borrowed
 * payload, so a message of another type gives null rather than a misread pointer. The two shared
 * slots keep their QObjects alive for as long as the message holds them.
 */
#include "logic/businessLogic/workflow/WorkData.h"

#include "QsLog.h"

WorkData::WorkData(DeviceContext* context) : context(context) {}

bool WorkData::checkType(int expected) const {
    if (type == expected)
        return true;
    QLOG_DEBUG() << "Expected data type is:" << nodeTypeName(expected)
                 << ", but it is:" << nodeTypeName(type);
    return false;
}

void WorkData::setSharedSlots(const QSharedPointer<QObject>& first,
                              const QSharedPointer<QObject>& second) {
    sharedSlot1 = first;
    sharedSlot2 = second;
}

void WorkData::clearSharedSlots() {
    if (sharedSlot1)
        sharedSlot1.reset();
    if (sharedSlot2)
        sharedSlot2.reset();
}

const QByteArray* WorkData::chunk() const {
    return type == NodeType_Device ? static_cast<const QByteArray*>(payload) : nullptr;
}

const AsrResult* WorkData::asrResult() const {
    return type == NodeType_Asr ? static_cast<const AsrResult*>(payload) : nullptr;
}
