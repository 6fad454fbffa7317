/*
 * A text part with fixed UTF-8 plain-text headers, whose content is the text's UTF-8 bytes.
 */
#include "smtp/MimeText.h"

QByteArray MimeText::headers() const {
    return "Content-Type: text/plain; charset=utf-8\r\n";
}

QByteArray MimeText::content() const {
    return m_text.toUtf8();
}
