#pragma once

#include "logic/businessLogic/workflow/IWorkHandle.h"

class IRecordDevice;

/// Handler of a chain's head node: starting and stopping the chain starts and stops capture.
class RecordWorkHandler : public IWorkHandle {
public:
    /// The device is not owned: the dispatcher keeps its adapter for the context's life.
    explicit RecordWorkHandler(IRecordDevice* device);
    ~RecordWorkHandler() override;

    bool startHandle() override;
    bool stopHandle() override;
    /// The head node produces messages; it takes none.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    IRecordDevice* device() const { return m_device; }

private:
    IRecordDevice* m_device;
};
