/*
 * Makes a file an attachment part: its name, as an encoded word, fills both header parameters, and
 * its bytes are read whole each time the part is written.
 */
#include "smtp/MimeAttachment.h"

#include "QsLog.h"

#include <QFile>
#include <QFileInfo>

QByteArray MimeAttachment::headers() const {
    const QByteArray name = encodedWord(m_file ? QFileInfo(*m_file).fileName() : QString());
    return "Content-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n";
}

QByteArray MimeAttachment::content() const {
    if (!m_file)
        return QByteArray();
    if (!m_file->isOpen() && !m_file->open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "Attachment not readable, sent empty:" << m_file->fileName();
        return QByteArray();
    }
    // Reads from the start even when the file was already open; the file is closed afterwards
    // either way.
    m_file->seek(0);
    const QByteArray bytes = m_file->readAll();
    m_file->close();
    return bytes;
}
