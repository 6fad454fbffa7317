#include "qui/zwidgets/ZTextEdit.h"

#include "orm/Meta_Field.h"

#include <QSignalBlocker>
#include <QTextCursor>

ZTextEdit::ZTextEdit(QWidget* parent) : QTextEdit(parent) {
    connect(this, &QTextEdit::textChanged, this, &ZTextEdit::TextEdit_textChanged);
}

ZTextEdit::~ZTextEdit() = default;

void ZTextEdit::refresh() {
    const QSignalBlocker blocker(this);
    clear();
    if (!isBound())
        return;
    Meta_Field* field = descriptor();
    if (!field || field->isNull(object()))
        return;
    // Plain text: a value holding markup is shown and written back as it is stored.
    setPlainText(field->get(object()).toString());
}

void ZTextEdit::TextEdit_textChanged() {
    const QString plain = toPlainText();
    if (plain.size() > m_maxLength) {
        // The characters just typed or pasted sit before the cursor; they are the ones cut.
        const int excess = plain.size() - m_maxLength;
        const int cursorAt = textCursor().position();
        const int start = qMax(0, cursorAt - excess);
        QString kept = plain;
        kept.remove(start, excess);
        setPlainText(kept);
        QTextCursor cursor = textCursor();
        cursor.setPosition(qMin(start, kept.size()));
        setTextCursor(cursor);
    }
    writeText(toPlainText());
}
