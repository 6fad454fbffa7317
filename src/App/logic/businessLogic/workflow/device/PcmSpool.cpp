/*
 * Spools capture audio to disk. A PcmSpool makes its temporary file in the spool folder at the
 * first appended chunk and copies chunks into one 64 KiB piece. That piece is written unbuffered
 * whenever it fills, and also on flush, keep, reader and destruction of a kept stream. A mutex
 * guards the members, so appends and reads may come from different threads. A failed write marks
 * the stream failed and kept and refuses later appends, while discard removes the file and
 * silently drops later chunks. PcmSpoolSlot holds the current stream and swaps it atomically at
 * each restart.
 */
#include "logic/businessLogic/workflow/device/PcmSpool.h"

#include "QsLog.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

QMutex& spoolFolderLock() {
    static QMutex lock;
    return lock;
}

// Empty means the default folder under the data root; read and written only under spoolFolderLock.
QString& spoolFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

PcmSpool::PcmSpool() = default;

// A kept stream writes its last piece before closing; an unkept one deletes its file, so unsaved
// audio goes with the last holder.
PcmSpool::~PcmSpool() {
    if (!m_file)
        return;
    if (m_kept)
        writePieceLocked();
    const QString path = m_file->fileName();
    m_file->close();
    if (!m_kept)
        QFile::remove(path);
}

QString PcmSpool::folder() {
    {
        // The lock is held only to read the override; the default path is built outside it.
        QMutexLocker lock(&spoolFolderLock());
        if (!spoolFolderOverride().isEmpty())
            return spoolFolderOverride();
    }
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/stream");
}

void PcmSpool::setFolder(const QString& folder) {
    QMutexLocker lock(&spoolFolderLock());
    spoolFolderOverride() = folder;
}

bool PcmSpool::openLocked() {
    const QString dir = folder();
    const bool existed = QDir(dir).exists();
    if (!QDir().mkpath(dir)) {
        QLOG_ERROR_STAT("Recording stream: no folder" << dir << "; the audio is not kept");
        return false;
    }
    // Recordings are the user's alone.
    if (!existed)
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    // A unique name, made user-only (0600); removed by this object, not by the template.
    QTemporaryFile made(dir + QStringLiteral("/pcm-XXXXXX.pcm"));
    // The file is reopened below by name, so it must outlive `made`.
    made.setAutoRemove(false);
    if (!made.open()) {
        QLOG_ERROR_STAT("Recording stream: cannot make a file in" << dir << ":"
                                                                  << made.errorString());
        return false;
    }
    const QString name = made.fileName();
    made.close();
    // Unbuffered: the piece is what gathers; a written piece is on disk, or its failure known.
    auto file = std::make_unique<QFile>(name);
    // Unbuffered appends go straight to the file, leaving the piece as the only buffer.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        QLOG_ERROR_STAT("Recording stream: cannot write" << name << ":" << file->errorString());
        // A file that cannot be reopened is removed, so no empty stray stays in the folder.
        QFile::remove(name);
        return false;
    }
    m_file = std::move(file);
    return true;
}

bool PcmSpool::append(const char* data, qint64 size) {
    // Null or empty chunks succeed without making a file.
    if (!data || size <= 0)
        return true;
    QMutexLocker lock(&m_mutex);
    // After discard, chunks are accepted and dropped; after a failure they are refused.
    if (m_discarded)
        return true;
    if (m_failed)
        return false;
    if (!m_file) {
        if (!openLocked()) {
            m_failed = true;
            return false;
        }
        // Allocated once, at the first chunk, and reused until discard.
        m_piece.resize(kPieceBytes);
    }
    while (size > 0) {
        // Example: with 65000 bytes held, a 1000-byte chunk puts 536 in the piece, the full piece
        // is written, and the other 464 start the next one.
        const qint64 take = std::min(kPieceBytes - m_pieceFill, size);
        std::memcpy(m_piece.data() + m_pieceFill, data, size_t(take));
        m_pieceFill += take;
        m_size += take;
        data += take;
        size -= take;
        // On a failed write the loop stops mid-chunk; the bytes not yet copied were never added to
        // m_size.
        if (m_pieceFill == kPieceBytes && !writePieceLocked())
            return false;
    }
    return true;
}

// Const so that `reader` can write the gathered piece; the members it changes are mutable. It
// returns true when nothing is pending and no failure is known.
bool PcmSpool::writePieceLocked() const {
    if (m_failed || !m_file || m_pieceFill == 0)
        return !m_failed;
    // The fill is cleared before writing, so a failed piece is dropped, not retried.
    const qint64 size = std::exchange(m_pieceFill, 0);
    const qint64 written = m_file->write(m_piece.data(), size);
    if (written == size)
        return true;
    m_failed = true;
    m_kept = true;
    // Cuts m_size back to what reached the file: 65536 pending and 40000 written subtracts 25536.
    // A write error of -1 counts as 0 written.
    m_size -= size - std::max<qint64>(written, 0);
    QLOG_ERROR_STAT("Recording stream: write failed after" << m_size << "bytes,"
                                                           << m_file->errorString()
                                                           << "; kept:" << m_file->fileName());
    return false;
}

bool PcmSpool::flush() {
    QMutexLocker lock(&m_mutex);
    return writePieceLocked();
}

qint64 PcmSpool::size() const {
    QMutexLocker lock(&m_mutex);
    return m_size;
}

bool PcmSpool::failed() const {
    QMutexLocker lock(&m_mutex);
    return m_failed;
}

QString PcmSpool::path() const {
    QMutexLocker lock(&m_mutex);
    return m_file ? m_file->fileName() : QString();
}

std::unique_ptr<QFile> PcmSpool::reader() const {
    QMutexLocker lock(&m_mutex);
    // Written first so the reader sees every byte appended so far.
    writePieceLocked();
    if (!m_file || m_size == 0)
        return nullptr;
    // A second handle, opened by name, reads from the start while the writing handle keeps
    // appending.
    auto in = std::make_unique<QFile>(m_file->fileName());
    if (!in->open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "Recording stream: cannot read" << in->fileName() << in->errorString();
        return nullptr;
    }
    return in;
}

QByteArray PcmSpool::readAll() const {
    // The size is taken before the reader, so the result holds at most the bytes appended by then,
    // even if appends go on.
    const qint64 size = this->size();
    std::unique_ptr<QFile> in = reader();
    return in ? in->read(size) : QByteArray();
}

void PcmSpool::keep() {
    QMutexLocker lock(&m_mutex);
    m_kept = true;
    // The file then already holds everything appended so far.
    writePieceLocked();
}

bool PcmSpool::kept() const {
    QMutexLocker lock(&m_mutex);
    return m_kept;
}

void PcmSpool::discard() {
    QMutexLocker lock(&m_mutex);
    m_discarded = true;
    m_pieceFill = 0;
    // Swapping in an empty vector frees the piece's memory.
    m_piece = std::vector<char>();
    if (!m_file)
        return;
    const QString path = m_file->fileName();
    // The handle is closed before removal; a kept file stays where it is.
    m_file.reset();
    if (!m_kept)
        QFile::remove(path);
}

PcmSpoolSlot::PcmSpoolSlot() : m_spool(std::make_shared<PcmSpool>()) {}

std::shared_ptr<PcmSpool> PcmSpoolSlot::current() const {
    // Pairs with renew's atomic_exchange, so an append on the capture thread and a restart
    // elsewhere never see a torn pointer.
    return std::atomic_load(&m_spool);
}

void PcmSpoolSlot::renew() {
    const std::shared_ptr<PcmSpool> previous =
        std::atomic_exchange(&m_spool, std::make_shared<PcmSpool>());
    // The previous stream's last piece is written for whoever still holds it; an append that had
    // already taken it may still land in it.
    previous->flush();
}

void PcmSpoolSlot::flush() {
    current()->flush();
}

void PcmSpoolSlot::append(const char* data, qint64 size) {
    if (size > 0)
        current()->append(data, size);
}
