/*
 * Streams PCM samples into a WAV file. The constructor fills the derived header fields and the
 * byte limit; open creates the file and writes a header with zero sizes; write appends samples up
 * to the limit; finish rewrites the header with the real sizes and closes. Any failure, and a
 * writer destroyed while its file is still open, ends in fail, which logs and deletes the file,
 * while discard deletes it without logging.
 */
#include "util/WavWriter.h"

#include "QsLog.h"

#include <QFileInfo>

#include <algorithm>

WavWriter::WavWriter(const WavHeader& format, const QString& path, qint64 maxDataBytes)
    : m_header(format), m_file(path) {
    // With 2 channels of 16 bits, blockAlign is 32 / 8 = 4 and byteRate is 4 × 16000 = 64000;
    // chunkSize starts at 36 because no data has been written yet.
    m_header.blockAlign = quint16((m_header.channels * m_header.bitsPerSample) / 8);
    m_header.byteRate = quint32(m_header.blockAlign) * m_header.sampleRate;
    m_header.dataSize = 0;
    m_header.chunkSize = 36;
    const qint64 frame = m_header.blockAlign ? m_header.blockAlign : 1;
    // The limit is rounded down to whole frames, and a zero blockAlign counts as 1 to avoid
    // dividing by zero: a limit of 10 with 4-byte frames gives 8.
    m_limit = std::min(maxDataBytes, kMaxDataBytes) / frame * frame;
}

// A writer whose file is still open, because neither finish nor discard ran, treats the file as
// failed.
WavWriter::~WavWriter() {
    if (m_file.isOpen())
        fail();
}

bool WavWriter::open() {
    // Created, never replaced: a file of that name may be another recording.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QLOG_TRACE() << "文件打开失败" << m_file.fileName();
        QLOG_WARN() << "WAV file not created:" << m_file.fileName() << m_file.errorString();
        return false;
    }
    const QByteArray head = m_header.toBytes();
    // m_ok gates every later write and finish, so a short header write makes them all return
    // false.
    m_ok = m_file.write(head) == head.size();
    return m_ok;
}

bool WavWriter::write(const char* data, qint64 size) {
    if (!m_ok)
        return false;
    qint64 take = size;
    // With 6 bytes written, a limit of 8 and 4 bytes offered, take becomes 2; later calls get take
    // 0, write nothing and still return true. The warning is logged once per writer.
    if (m_data + take > m_limit) {
        take = m_limit - m_data;
        if (!m_truncated)
            QLOG_WARN() << "WAV file full at" << m_limit
                        << "bytes of samples (the RIFF sizes are 32-bit); the rest is left out:"
                        << m_file.fileName();
        m_truncated = true;
    }
    if (take > 0 && m_file.write(data, take) != take) {
        m_ok = false;
        return false;
    }
    m_data += take;
    return true;
}

bool WavWriter::finish() {
    if (!m_file.isOpen())
        return false;
    // m_data never passes m_limit, which is at most kMaxDataBytes, so both values fit in 32 bits.
    m_header.dataSize = quint32(m_data);
    m_header.chunkSize = quint32(m_data + 36);
    if (m_ok) {
        const QByteArray head = m_header.toBytes();
        // Buffered bytes may only fail to reach the disk here.
        m_ok =
            m_file.flush() && m_file.seek(0) && m_file.write(head) == head.size() && m_file.flush();
    }
    if (!m_ok) {
        fail();
        return false;
    }
    m_file.close();
    // Closing can still report an error from the last flush, so the result is read after close.
    m_ok = m_file.error() == QFileDevice::NoError;
    if (!m_ok)
        fail();
    return m_ok;
}

void WavWriter::fail() {
    QLOG_ERROR() << "WAV write failed:" << m_file.fileName() << m_file.errorString();
    removeFile();
}

// After finish the file is closed, so discard leaves a finished file in place.
void WavWriter::discard() {
    if (m_file.isOpen())
        removeFile();
}

void WavWriter::removeFile() {
    const QString path = m_file.fileName();
    m_file.close();
    m_ok = false;
    // A truncated WAV would claim samples it does not hold; only a regular file we wrote is
    // removed, never a device node given as the target.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        QLOG_WARN() << "Could not remove the partial WAV file:" << path;
}
