#pragma once

#include "smtp/MimePart.h"

class QFile;

/// A file attached to the message; the file is read when the message is written.
class KESTLE_EXPORT MimeAttachment : public MimePart {
public:
    /// The file is not owned.
    explicit MimeAttachment(QFile* file) : m_file(file) {}

protected:
    QByteArray headers() const override;
    /// The file's bytes; an unreadable file is attached empty, with a warning in the log.
    QByteArray content() const override;

private:
    QFile* m_file;
};
