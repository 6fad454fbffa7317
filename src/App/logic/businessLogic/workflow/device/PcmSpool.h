#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

class QFile;

/// One capture stream of 16-bit PCM appended to a temporary file as it arrives (unbuffered), so
/// a recording of any length costs no memory for its length. Shared: the capture source
/// holds the stream it writes, a save holds the one it saves; the file goes with the last
/// holder unless it was kept. Appends and reads may come from any thread.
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
    /// Bytes appended so far.
    qint64 size() const;
    /// Whether a write failed: the stream lacks what came after.
    bool failed() const;
    /// The file, empty before the first chunk.
    QString path() const;

    /// A reader from the start of what was appended so far; null for an empty stream or when
    /// the file cannot be opened.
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

private:
    bool openLocked();

    mutable QMutex m_mutex;
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0;
    bool m_failed = false;
    bool m_kept = false;
    bool m_discarded = false;
};

/// The stream a capture source is writing now: swapped for a fresh one at each start while
/// the source's own thread may still append; whoever took the previous one keeps it.
class PcmSpoolSlot {
public:
    PcmSpoolSlot();
    /// Never null.
    std::shared_ptr<PcmSpool> current() const;
    /// A fresh, empty stream from now on.
    void renew();
    void append(const char* data, qint64 size);

private:
    std::shared_ptr<PcmSpool> m_spool;
};
