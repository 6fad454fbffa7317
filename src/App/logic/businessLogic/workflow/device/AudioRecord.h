#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QDateTime>
#include <QIODevice>

#include <memory>

class QAudioInput;

/// Capture source of the computer's microphone: a Qt audio input pushes 16 kHz mono 16-bit
/// PCM into this device, which hands each block on without copying.
class AudioRecord : public QIODevice, public IRecordDevice, public ContextContainer {
    Q_OBJECT
public:
    explicit AudioRecord(DeviceContext* context);
    ~AudioRecord() override;

    /// Looks the input up on a worker thread, then opens and starts it on this object's thread.
    /// A replaced or deleted `AudioRecord` drops the second step.
    void init();
    /// Capture already runs from `init`.
    void start() override;
    /// Ends capture for good.
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    /// Called by the audio input with each captured block, on this object's thread.
    qint64 writeData(const char* data, qint64 len) override;
    qint64 readData(char* data, qint64 maxlen) override;

    /// The audio input once the set-up has run; null before or without an input device.
    QAudioInput* input() const { return m_input.get(); }

private:
    void openInput(const QAudioFormat& format, const QAudioDeviceInfo& device, int bufferSize);
    void closeFlow();

    QDateTime m_startTime;
    /// Owned: a set-up that runs again replaces the input it opened before.
    std::unique_ptr<QAudioInput> m_input;
    IRecordCallback* m_callback = nullptr;
    /// Lives on this object's thread and outlives it while the set-up's worker still runs, so
    /// the worker always has a valid object to queue its second step to.
    std::shared_ptr<QObject> m_anchor;
};
