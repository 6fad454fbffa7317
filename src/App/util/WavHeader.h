#pragma once

#include <QByteArray>
#include <QtGlobal>

/// The 44-byte canonical RIFF/WAVE PCM header; toBytes writes it little-endian, field by field.
struct WavHeader {
    char chunkId[4] = {'R', 'I', 'F', 'F'};
    quint32 chunkSize = 0;
    char format[4] = {'W', 'A', 'V', 'E'};
    char subChunkId[4] = {'f', 'm', 't', ' '};
    quint32 subChunkSize = 16;
    quint16 audioFormat = 1;
    quint16 channels = 1;
    quint32 sampleRate = 16000;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 16;
    char dataId[4] = {'d', 'a', 't', 'a'};
    quint32 dataSize = 0;

    static constexpr int kSize = 44;
    QByteArray toBytes() const;
};
