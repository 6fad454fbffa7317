/*
 * Resamples interleaved stereo float audio with libsamplerate and downmixes it to mono 16-bit
 * little-endian PCM. One converter state carries the stream across successive `convert` calls, and
 * `finish` drains it with end-of-input set. Both go through `process`, which calls `src_process`
 * repeatedly into a fixed 4096-frame output buffer and appends each converted part.
 */
#include "logic/businessLogic/workflow/device/speaker/LoopbackResampler.h"

#include <QtEndian>

#include <samplerate.h>

#include <cmath>

namespace {
constexpr long kOutFrames = 4096; // converter output per call; a chunk takes a few calls
} // namespace

const int LoopbackResampler::kConverter = SRC_SINC_FASTEST;

QString LoopbackResampler::converterName() {
    return QString::fromUtf8(src_get_name(kConverter));
}

LoopbackResampler::LoopbackResampler(int sampleRate)
    : m_ratio(sampleRate > 0 ? double(kOutputRate) / sampleRate : 0.0),
      m_out(static_cast<size_t>(kOutFrames * kChannels)) {
    // If creation fails, the state stays null and the error code is kept for `process` to report.
    m_state = src_new(kConverter, kChannels, &m_createError);
}

LoopbackResampler::~LoopbackResampler() {
    if (m_state)
        src_delete(m_state);
}

bool LoopbackResampler::convert(const float* stereo, long frames, QByteArray* pcm, QString* error) {
    return process(stereo, frames, false, pcm, error);
}

bool LoopbackResampler::finish(QByteArray* pcm, QString* error) {
    // The converter stops draining early when the final calls carry no input pointer at all.
    static const float none[kChannels] = {0.0f, 0.0f};
    return process(none, 0, true, pcm, error);
}

qint16 LoopbackResampler::downmix(float left, float right) {
    // For example, channels at 0.5 and 1.0 average to 0.75, and 0.75 * 32767 truncates to 24575.
    // Out-of-range sums are clamped, and NaN becomes silence.
    float s = (right + left) * 0.5f * 32767.0f;
    if (std::isnan(s))
        return 0;
    if (s > 32767.0f)
        s = 32767.0f;
    else if (s < -32768.0f)
        s = -32768.0f;
    return static_cast<qint16>(s);
}

bool LoopbackResampler::process(const float* stereo, long frames, bool last, QByteArray* pcm,
                                QString* error) {
    if (!m_state) {
        *error = QString::fromUtf8(src_strerror(m_createError));
        return false;
    }
    if (m_ratio <= 0.0 || !src_is_valid_ratio(m_ratio)) {
        *error = QStringLiteral("no valid sample rate");
        return false;
    }
    QByteArray out;
    out.reserve(static_cast<int>(static_cast<double>(frames) * m_ratio + 64) * 2);
    SRC_DATA data{};
    data.src_ratio = m_ratio;
    data.end_of_input = last ? 1 : 0;
    const float* in = stereo;
    long left = frames;
    for (;;) {
        data.data_in = in;
        data.input_frames = left;
        data.data_out = m_out.data();
        data.output_frames = kOutFrames;
        const int result = src_process(m_state, &data);
        if (result != 0) {
            *error = QString::fromUtf8(src_strerror(result));
            src_reset(m_state);
            return false;
        }
        const int at = out.size();
        out.resize(at + static_cast<int>(data.output_frames_gen) * 2);
        char* to = out.data() + at;
        for (long i = 0; i < data.output_frames_gen; ++i)
            qToLittleEndian<qint16>(downmix(m_out[2 * i], m_out[2 * i + 1]), to + 2 * i);
        in += data.input_frames_used * kChannels;
        left -= data.input_frames_used;
        const bool outputFull = data.output_frames_gen == kOutFrames;
        // For ordinary input, the loop stops once all input is used and the output buffer was not
        // full, since a full buffer may mean more output is waiting. On the last call, it drains
        // until a call generates nothing.
        if (last ? data.output_frames_gen == 0 : (left <= 0 && !outputFull))
            break;
        // A call that takes no input and gives no output would repeat forever, so it is treated as
        // an error.
        if (!last && data.input_frames_used == 0 && data.output_frames_gen == 0) {
            *error = QStringLiteral("the converter takes no more input");
            src_reset(m_state);
            return false;
        }
    }
    // Output is appended only on success, so a failure leaves `pcm` untouched.
    pcm->append(out);
    return true;
}
