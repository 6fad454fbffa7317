#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QObject>
#include <QSharedPointer>

class AudioRecord;
class FileDataRecordDevice;
class RowDataRecordDevice;

/// A device context's one capture source for its voice functions: forwards start, stop and the
/// receiver to the selected microphone, device-audio or test-file source.
class RecordDeviceAdapter : public QObject, public IRecordDevice, public ContextContainer {
public:
    explicit RecordDeviceAdapter(DeviceContext* context);
    ~RecordDeviceAdapter() override;

    /// 0 microphone (a fresh one each time), 1 device audio, 2 test file; any other value
    /// throws std::logic_error and leaves the previous source selected without receiver.
    void setRecordDevice(int type);
    /// Connects the device's audio frames to the packet source (once, however often it is
    /// called), clears the selected source's recording and starts it.
    void start() override;
    void stop() override;
    /// Reaches the source at the next `setRecordDevice`.
    void setCallback(IRecordCallback* callback) override;

    /// The receiver the sources get.
    IRecordCallback* callback() const { return m_callback; }
    int type() const { return m_type; }
    IRecordDevice* current() const { return m_current; }
    RowDataRecordDevice* rowData() const { return m_rowData.data(); }
    AudioRecord* audioRecord() const { return m_audioRecord.data(); }
    FileDataRecordDevice* fileData() const { return m_fileData.data(); }

private:
    IRecordDevice* m_current = nullptr;
    IRecordCallback* m_callback = nullptr;
    QSharedPointer<RowDataRecordDevice> m_rowData;
    QSharedPointer<AudioRecord> m_audioRecord;
    QSharedPointer<FileDataRecordDevice> m_fileData;
    int m_type = 3;
};
