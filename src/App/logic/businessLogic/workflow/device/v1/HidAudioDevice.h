#pragma once

#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"

#include <QAudioFormat>

#include <memory>

class AudioFile;
class QAudioInput;

/// The microphone of one device context: 16 kHz mono 16-bit PCM from the input the device's
/// logic chooses, written to a PCM file and emitted chunk by chunk on the GUI thread.
class HidAudioDevice : public IAudioDevice {
    Q_OBJECT
public:
    explicit HidAudioDevice(DeviceContext* context, QObject* parent = nullptr);
    ~HidAudioDevice() override;

    /// Builds the input and the file once; later calls keep them.
    void init() override;
    /// Starts capture into "<data root>/record/temp/<name>.pcm".
    void start(QString name) override;
    void stop() override;
    QString filePath() override;

    QAudioInput* input() const { return m_input.get(); }
    AudioFile* file() const { return m_file.get(); }

    /// 16000 Hz, one channel, 16-bit signed little-endian PCM.
    static QAudioFormat captureFormat();
    /// The notify interval of the input.
    static constexpr int kNotifyIntervalMs = 80;

private:
    // Deleted by the destructor, the input before the file it writes to.
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<AudioFile> m_file;
};
