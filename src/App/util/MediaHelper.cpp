#include "MediaHelper.h"

#include "QsLog.h"
#include "util/LogStat.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

namespace {
// The RIFF sizes are 32-bit: the whole file (data + 44 header bytes) must stay below 4 GiB.
constexpr qint64 kMaxPcmBytes = (qint64(1) << 32) - 44;
constexpr qint64 kChunk = 1024;

// The conversion error the maker's statistics count, for every path that loses a recording.
void reportFailure(const QString& pcmPath, const QString& wavPath)
{
    try {
        QLOG_ERROR_STAT("转成Wav出错: "
                        << ": pcm file - " << pcmPath << "; wave file - " << wavPath);
    } catch (...) {
        // The result already tells the caller; reporting never throws out of the conversion.
    }
}
} // namespace

int MediaHelper::pcmLevelDb(const char* data, unsigned int size)
{
    const unsigned int samples = size / 2;
    if (!data || samples == 0)
        return 0;
    double sum = 0.0;
    for (unsigned int i = 0; i < samples; ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(data + 2 * i);
        sum += std::fabs(double(sample));
    }
    const double mean = sum / samples;
    if (mean <= 0.0)
        return 0;
    return int(20.0 * std::log10(mean));
}

bool MediaHelper::pcmToWav(WavHeader& header, const QString& pcmPath, const QString& wavPath)
{
    try {
        header.blockAlign = quint16((header.channels * header.bitsPerSample) / 8);
        header.byteRate = quint32(header.blockAlign) * header.sampleRate;

        QFile pcm(pcmPath);
        if (!pcm.open(QIODevice::ReadOnly)) {
            QLOG_TRACE() << "文件打开失败" << pcmPath;
            return false;
        }
        const qint64 size = pcm.size();
        if (size > kMaxPcmBytes) {
            QLOG_ERROR() << "PCM file too large for a WAV header:" << pcmPath << size;
            reportFailure(pcmPath, wavPath);
            return false;
        }
        header.dataSize = quint32(size);
        header.chunkSize = quint32(size + 36);
        if (size == 0)
            return false;

        QFile wav(wavPath);
        if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QLOG_TRACE() << "文件打开失败" << wavPath;
            return false;
        }
        const QByteArray head = header.toBytes();
        bool ok = wav.write(head) == head.size();
        char buffer[kChunk];
        while (ok) {
            const qint64 got = pcm.read(buffer, kChunk);
            if (got <= 0)
                break;
            ok = wav.write(buffer, got) == got;
        }
        // Buffered bytes may only fail to reach the disk here.
        ok = ok && wav.flush();
        wav.close();
        ok = ok && wav.error() == QFileDevice::NoError;
        if (!ok) {
            QLOG_ERROR() << "WAV write failed:" << wavPath << wav.errorString();
            // A truncated WAV would claim samples it does not hold; only a regular file we
            // wrote is removed, never a device node given as the target.
            if (QFileInfo(wavPath).isFile() && !QFile::remove(wavPath))
                QLOG_WARN() << "Could not remove the partial WAV file:" << wavPath;
            reportFailure(pcmPath, wavPath);
        }
        return ok;
    } catch (...) {
        reportFailure(pcmPath, wavPath);
        return false;
    }
}
