#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

class QFile;

/// One capture stream of 16-bit PCM appended to a temporary file as it arrives, so a recording
/// of any length costs no memory for its length: chunks gather in one fixed piece that is
/// written when full, at a stop and before a read, so a crash loses at most that piece (about
/// two seconds of 16 kHz audio) and the capture thread makes no system call per block. Shared: the
/// capture source holds the stream it writes, a save holds the one it saves; the file goes with the
/// last holder unless it was kept. Appends and reads may come from any thread.
class PcmSpool {
public:
    PcmSpool();
    ~PcmSpool();
    PcmSpool(const PcmSpool&) = delete;
    PcmSpool& operator=(const PcmSpool&) = delete;

    /// Appends a chunk; the file is made at the first one. A failed write is reported once,
    /// the file is kept for what it holds, and the rest of this stream is dropped.
    bool append(const char* data, qint64 size);
    bool append(const QByteArray& data) { return append(data.constData(), data.size()); }
    /// Writes the piece gathered so far (at a stop of the capture); false once a write failed.
    bool flush();
    /// Bytes appended so far (after a failed write: what the file holds).
    qint64 size() const;
    /// Whether a write failed: the stream lacks what came after.
    bool failed() const;
    /// The file, empty before the first chunk.
    QString path() const;

    /// A reader from the start of what was appended so far (the gathered piece written first); null
    /// for an empty stream or when the file cannot be opened.
    std::unique_ptr<QFile> reader() const;
    /// The whole stream in memory; for short recordings only.
    QByteArray readAll() const;

    /// The file stays when the last holder goes (a save that could not use it).
    void keep();
    bool kept() const;
    /// The file goes now; later chunks are dropped (the stream was saved).
    void discard();

    /// Where new streams put their files: the data root's "/record/stream" unless set.
    static QString folder();
    /// Tests: another folder; empty restores the default.
    static void setFolder(const QString& folder);

    /// Chunks gather up to this many bytes before they are written.
    static constexpr int kPieceBytes = 64 * 1024;

private:
    bool openLocked();
    bool writePieceLocked() const;

    mutable QMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    /// Appended but not yet written: the first `m_pieceFill` bytes of one piece, taken at the
    /// first chunk and kept for the whole stream.
    mutable std::vector<char> m_piece;
    mutable qint64 m_pieceFill = 0;
    mutable qint64 m_size = 0;
    mutable bool m_failed = false;
    mutable bool m_kept = false;
    bool m_discarded = false;
};

/// The stream a capture source is writing now: swapped for a fresh one at each start while
/// the source's own thread may still append; whoever took the previous one keeps it.
class PcmSpoolSlot {
public:
    PcmSpoolSlot();
    /// Never null.
    std::shared_ptr<PcmSpool> current() const;
    /// A fresh, empty stream from now on; the previous one's last piece is written.
    void renew();
    void append(const char* data, qint64 size);
    /// Writes the current stream's gathered piece: the capture stopped.
    void flush();

private:
    std::shared_ptr<PcmSpool> m_spool;
};
