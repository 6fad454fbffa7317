#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct SRC_STATE_tag;

/// Turns one capture run's interleaved stereo float audio into 16 kHz mono 16-bit PCM through
/// a single sinc converter, so the run is resampled as one stream: chunk edges leave no trace,
/// and the converter's tail comes out when the run ends. The converter is libsamplerate's
/// fastest sinc: about 97 dB signal-to-noise with 80 % of the output band (up to 6.4 kHz),
/// speech quality for the recognisers at a fraction of the best converter's cost.
class LoopbackResampler {
public:
    explicit LoopbackResampler(int sampleRate);
    ~LoopbackResampler();
    LoopbackResampler(const LoopbackResampler&) = delete;
    LoopbackResampler& operator=(const LoopbackResampler&) = delete;

    /// Appends the mono PCM of `frames` stereo frames to `pcm`. On failure nothing is
    /// appended, `error` says why and the converter starts afresh with the next chunk.
    bool convert(const float* stereo, long frames, QByteArray* pcm, QString* error);
    /// Appends what the converter still holds at the end of the run.
    bool finish(QByteArray* pcm, QString* error);

    /// (right + left) × 0.5 × 32767 in single precision, clamped and truncated toward zero.
    static qint16 downmix(float left, float right);

    /// The libsamplerate converter every run uses (SRC_SINC_FASTEST).
    static const int kConverter;
    /// Its name as libsamplerate gives it.
    static QString converterName();

    static constexpr int kChannels = 2;
    static constexpr int kOutputRate = 16000;

private:
    bool process(const float* stereo, long frames, bool last, QByteArray* pcm, QString* error);

    SRC_STATE_tag* m_state = nullptr;
    int m_createError = 0;
    double m_ratio = 1.0;
    std::vector<float> m_out;
};
