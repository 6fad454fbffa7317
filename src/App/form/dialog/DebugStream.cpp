/*
 * Writes each text into the wrapped plain-text view at its current cursor, unformatted.
 */
#include "form/dialog/DebugStream.h"

#include <QPlainTextEdit>

DebugStream::DebugStream(QPlainTextEdit* view) : m_view(view) {}

void DebugStream::write(const QString& text) {
    m_view->insertPlainText(text);
}
