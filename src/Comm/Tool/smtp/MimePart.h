#pragma once

#include "KestleGlobal.h"

#include <QByteArray>
#include <QString>

/// One body part of a MIME message: its headers and its Base64-encoded content.
class KESTLE_EXPORT MimePart {
public:
    virtual ~MimePart() = default;

    /// Headers, an empty line, then the content in Base64 lines of 76 characters.
    QByteArray toBytes() const;

    /// "=?utf-8?B?…?=" for text that is not plain printable ASCII, else the text itself.
    static QByteArray encodedWord(const QString& text);
    /// Base64 in lines of 76 characters, each ended by CRLF.
    static QByteArray base64Lines(const QByteArray& bytes);

protected:
    /// The part's own header lines, each ended by CRLF.
    virtual QByteArray headers() const = 0;
    /// The raw (decoded) content.
    virtual QByteArray content() const = 0;
};
