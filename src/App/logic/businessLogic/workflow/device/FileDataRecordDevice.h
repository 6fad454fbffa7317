#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QAudio>
#include <QByteArray>
#include <QObject>

#include <memory>

class FileAudioInput;

/// Capture source that replays the test-data files for automatic tests of the voice functions;
/// the end of a file ends the running function as a key release would.
class FileDataRecordDevice : public QObject, public IRecordDevice, public ContextContainer {
    Q_OBJECT
public:
    explicit FileDataRecordDevice(DeviceContext* context);
    ~FileDataRecordDevice() override;

    /// Makes and wires the input; once, before the first start.
    void init();
    void start() override;
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    FileAudioInput* input() const { return m_input.get(); }

    /// Bytes handed out per tick.
    static constexpr int kChunkBytes = 1024;

public slots:
    void onFileData(QByteArray& msg);

private:
    void onState(QAudio::State state);
    void onTick();

    std::unique_ptr<FileAudioInput> m_input;
    IRecordCallback* m_callback = nullptr;
};
