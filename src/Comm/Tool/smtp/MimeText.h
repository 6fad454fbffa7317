/*
 * Holds the text of a plain text part; content() turns it into UTF-8 only when the part is
 * written.
 */
#pragma once

#include "smtp/MimePart.h"

/// A plain text part in UTF-8.
class KESTLE_EXPORT MimeText : public MimePart {
public:
    explicit MimeText(const QString& text = QString()) : m_text(text) {}
    void setText(const QString& text) { m_text = text; }
    QString text() const { return m_text; }

protected:
    QByteArray headers() const override;
    QByteArray content() const override;

private:
    QString m_text;
};
