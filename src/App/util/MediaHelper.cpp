/*
 * Measures the loudness of raw 16-bit PCM and wraps a raw PCM file into a WAV file. pcmToWav
 * derives the header fields, checks the input size, then copies the data through WavWriter in 64
 * KiB chunks. Failures after the PCM file opens, except an empty file, are reported through
 * reportFailure, which both logs an ERROR line and sends a statistics event.
 */
#include "MediaHelper.h"

#include "QsLog.h"
#include "util/LogStat.h"
#include "util/WavWriter.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace {
constexpr qint64 kChunk = qint64{64} * 1024;

// The conversion error the maker's statistics count, for every path that loses a recording.
void reportFailure(const QString& pcmPath, const QString& wavPath) {
    try {
        QLOG_ERROR_STAT("转成Wav出错: "
                        << ": pcm file - " << pcmPath << "; wave file - " << wavPath);
    } catch (...) {
        // The result already tells the caller; reporting never throws out of the conversion.
    }
}
} // namespace

int MediaHelper::pcmLevelDb(const char* data, unsigned int size) {
    // An odd trailing byte is ignored: 5 bytes give 2 samples.
    const unsigned int samples = size / 2;
    if (!data || samples == 0)
        return 0;
    double sum = 0.0;
    for (unsigned int i = 0; i < samples; ++i) {
        // Samples are read as little-endian whatever the host byte order.
        const qint16 sample = qFromLittleEndian<qint16>(data + size_t{2} * i);
        sum += std::fabs(double(sample));
    }
    const double mean = sum / samples;
    if (mean <= 0.0)
        return 0;
    // Example: samples 1000, -500, 500 and -1000 sum to 3000 in absolute value, giving a mean of
    // 750. 20 × log10(750) ≈ 57.5, which truncates to 57.
    return int(20.0 * std::log10(mean));
}

bool MediaHelper::pcmToWav(WavHeader& header, const QString& pcmPath, const QString& wavPath) {
    try {
        // For 2 channels of 16 bits, blockAlign is 4, and at 44100 Hz byteRate is 176400.
        header.blockAlign = quint16((header.channels * header.bitsPerSample) / 8);
        header.byteRate = quint32(header.blockAlign) * header.sampleRate;

        QFile pcm(pcmPath);
        if (!pcm.open(QIODevice::ReadOnly)) {
            QLOG_TRACE() << "文件打开失败" << pcmPath;
            return false;
        }
        const qint64 size = pcm.size();
        // The size is checked before it is narrowed to 32 bits for the header fields.
        if (size > WavWriter::kMaxDataBytes) {
            QLOG_ERROR() << "PCM file too large for a WAV header:" << pcmPath << size;
            reportFailure(pcmPath, wavPath);
            return false;
        }
        header.dataSize = quint32(size);
        // 36 is the rest of a standard 44-byte WAV header after the 8-byte RIFF tag and size
        // field.
        header.chunkSize = quint32(size + 36);
        // An empty PCM file fails without a report, although the header fields are already filled.
        if (size == 0)
            return false;

        WavWriter wav(header, wavPath);
        if (!wav.open()) {
            reportFailure(pcmPath, wavPath);
            return false;
        }
        bool ok = true;
        QByteArray buffer(int(kChunk), Qt::Uninitialized);
        while (ok) {
            const qint64 got = pcm.read(buffer.data(), kChunk);
            if (got <= 0)
                break;
            ok = wav.write(buffer.constData(), got);
        }
        // finish runs even after a failed write, and its result counts as well.
        ok = wav.finish() && ok;
        if (!ok)
            reportFailure(pcmPath, wavPath);
        return ok;
    } catch (...) {
        reportFailure(pcmPath, wavPath);
        return false;
    }
}
