#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

class ISpeakerDevice;

/// Handler of the system-audio chain's head node: starting and stopping the chain starts and
/// stops the speaker capture. The audio itself bypasses it (see `SpeakerCallback`).
class SpeakerWorkHandler : public IWorkHandle {
public:
    /// The device is not owned: the meeting function keeps it across meetings.
    explicit SpeakerWorkHandler(ISpeakerDevice* device);
    ~SpeakerWorkHandler() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    ISpeakerDevice* device() const { return m_device; }

private:
    ISpeakerDevice* m_device;
};
