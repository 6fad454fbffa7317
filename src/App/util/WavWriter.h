#pragma once

#include "util/WavHeader.h"

#include <QFile>
#include <QString>

/// Writes a WAV file piece by piece: the 44-byte header first with empty sizes, the samples as
/// they come, the sizes patched at the end. Counts are 64-bit; the RIFF sizes are 32-bit, so a
/// file holds at most `kMaxDataBytes` of samples (about 18.6 hours of 16 kHz 16-bit stereo):
/// what comes past that is left out and `truncated` says so.
class WavWriter {
public:
    /// The largest data size for which the whole file (data + 44 header bytes) stays below
    /// 4 GiB, so the RIFF chunk size (data + 36) fits in 32 bits.
    static constexpr qint64 kMaxDataBytes = (qint64(1) << 32) - 44;

    /// The header's format fields (channels, rate, bits) are used; block align, byte rate and
    /// the sizes are computed. `maxDataBytes` lower than the RIFF limit is for tests.
    WavWriter(const WavHeader& format, const QString& path, qint64 maxDataBytes = kMaxDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Creates the file and writes the header; false when a file of that name exists (it is
    /// left as it is).
    bool open();
    /// Appends samples; false once a write failed. Whole frames past the size limit are
    /// dropped (true, `truncated`).
    bool write(const char* data, qint64 size);
    /// Patches the sizes and closes; false when any write failed. A failed file is removed.
    bool finish();
    /// Closes and removes the file, which holds only a part of what it was to hold; nothing
    /// failed.
    void discard();

    qint64 dataBytes() const { return m_data; }
    bool truncated() const { return m_truncated; }
    /// The header as written by `finish` (sizes filled).
    const WavHeader& header() const { return m_header; }
    QString errorString() const { return m_file.errorString(); }

private:
    void fail();
    void removeFile();

    WavHeader m_header;
    QFile m_file;
    qint64 m_limit;
    qint64 m_data = 0;
    bool m_ok = false;
    bool m_truncated = false;
};
