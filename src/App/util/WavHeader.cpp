/*
 * Turns the header into its byte layout. The four-character tags are copied as raw bytes and each
 * number is appended little-endian, in field order, which gives 16 tag bytes plus 28 number bytes,
 * so 44.
 */
#include "WavHeader.h"

#include <QtEndian>

namespace {

// The stack buffer holds exactly sizeof(T) bytes, so a quint16 adds 2 bytes and a quint32 adds 4,
// whatever the host's byte order.
template <typename T> void putLittleEndian(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

} // namespace

QByteArray WavHeader::toBytes() const {
    QByteArray out;
    out.reserve(kSize);
    out.append(chunkId, 4);
    putLittleEndian(out, chunkSize);
    out.append(format, 4);
    out.append(subChunkId, 4);
    putLittleEndian(out, subChunkSize);
    putLittleEndian(out, audioFormat);
    putLittleEndian(out, channels);
    putLittleEndian(out, sampleRate);
    putLittleEndian(out, byteRate);
    putLittleEndian(out, blockAlign);
    putLittleEndian(out, bitsPerSample);
    out.append(dataId, 4);
    putLittleEndian(out, dataSize);
    return out;
}
