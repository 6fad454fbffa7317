#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioInput;
class QIODevice;

/// Records the default input device into a Qt I/O device in blocks of a set size and reports
/// its state as Qt's audio inputs do. Nothing in the program constructs it: the voice
/// functions' microphone goes through the record-device adapter and its capture sources.
class WinAudioInput : public QObject {
    Q_OBJECT
public:
    /// The PCM wave-format record the input describes its format with.
    struct WaveInFormat {
        int formatTag = 1; ///< PCM
        int channels = 0;
        int samplesPerSec = 0;
        int avgBytesPerSec = 0;
        int blockAlign = 0;
        int bitsPerSample = 0;
        int cbSize = 0;
    };

    explicit WinAudioInput(const QAudioFormat& format, QObject* parent = nullptr);
    ~WinAudioInput() override;

    /// Bytes per block written to the sink; applies from the next start.
    void setBufferSize(int bytes);
    int bufferSize() const { return m_bufferSize; }
    QAudio::State state() const { return m_state; }
    const WaveInFormat& waveFormat() const { return m_wave; }

    /// Opens the input device with the format; true when that succeeds.
    bool open();
    void close();
    void start(QIODevice* sink);
    /// Stops recording (the device stays open), writing the block begun so far.
    void stop();
    /// Writes the bytes to the sink; the sink's result.
    qint64 processAudioData(const char* data, int length);

    /// The device `open` uses instead of the system's default input (tests).
    void setDevice(const QAudioDeviceInfo& device);

signals:
    void stateChanged(QAudio::State newState);

private:
    void onCaptured();
    /// Writes every whole block collected so far; with `all`, the partial one too.
    void writeBlocks(bool all);

    QAudioFormat m_format;
    WaveInFormat m_wave;
    std::unique_ptr<QAudioInput> m_input;
    QIODevice* m_capture = nullptr; ///< the audio input's own device while recording
    QIODevice* m_sink = nullptr;
    QByteArray m_block;
    int m_blockSize = 0; ///< the buffer size of the running start
    int m_bufferSize = 4096;
    QAudio::State m_state = QAudio::IdleState;
    bool m_deviceSet = false;
    QAudioDeviceInfo m_device;
};
