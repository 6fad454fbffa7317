/*
 * Inserts each streamed text at the log box's cursor and returns the stream, so writes can be
 * chained.
 */
#include "DebugStream.h"

#include <QPlainTextEdit>

DebugStream::DebugStream(QPlainTextEdit* box) : m_box(box) {}

DebugStream& DebugStream::operator<<(const QString& text) {
    m_box->insertPlainText(text);
    return *this;
}
