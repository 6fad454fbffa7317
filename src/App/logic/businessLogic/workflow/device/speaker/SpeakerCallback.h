#pragma once

#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerCallback.h"

#include <QSharedPointer>

class IRecordStatus;

/// The speaker capture's receiver: each chunk's level goes to the volume listener and the chunk
/// itself to the next nodes of the system-audio chain's head. Used on the converting thread,
/// where the meeting also sets and clears the listener.
class SpeakerCallback : public ISpeakerCallback {
public:
    SpeakerCallback(QSharedPointer<WorkNode> head, QSharedPointer<IRecordStatus> status,
                    DeviceContext* context);
    ~SpeakerCallback() override;

    /// Sets or, with an empty pointer, clears the volume listener.
    void setRecordStatus(QSharedPointer<IRecordStatus> status);
    void onData(const QByteArray* data) override;

private:
    QSharedPointer<WorkNode> m_head;
    QSharedPointer<IRecordStatus> m_status;
};
