/*
 * A one-line editor bound to a single field: refresh reloads the field's value with signals
 * blocked, setValidation fits the validator and maximum length to the field's type code, and each
 * user edit is handed to writeText. On losing the focus, the text is clamped to the bounds from
 * setRange and written again. setTextValue is the programmatic path, and it writes the text
 * itself.
 */
#include "qui/zwidgets/ZTextBox.h"

#include "orm/Meta_Field.h"
#include "orm/data/DataCore.h"
#include "qui/zwidgets/ZDoubleValidator.h"
#include "qui/zwidgets/ZIntValidator.h"

#include <QSignalBlocker>

ZTextBox::ZTextBox(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires only for user edits, not for setText, so the loads in refresh never reach
    // writeText through this connection.
    connect(this, &QLineEdit::textEdited, this, &ZTextBox::TextBox_textEdited);
}

ZTextBox::~ZTextBox() = default;

void ZTextBox::setRange(const QVariant& minimum, const QVariant& maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void ZTextBox::setTextValue(const QString& text) {
    setText(text);
    writeText(text);
}

void ZTextBox::refresh() {
    const QSignalBlocker blocker(this);
    clear();
    if (!isBound())
        return;
    Meta_Field* field = descriptor();
    if (!field)
        return;
    setValidation(validationKey);
    if (field->isNull(object()))
        return;
    QString text = field->get(object()).toString();
    // Digits are cut, not rounded. With m_decimals 2, "3.14159" has its dot at 1 and is truncated
    // to 1+1+2 = 4 characters, giving "3.14". When m_decimals is -1 or there is no dot, the text
    // stays whole.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (m_decimals > 0 && dot >= 0)
        text.truncate(dot + 1 + m_decimals);
    setText(text);
}

void ZTextBox::setValidation(const QString& key) {
    // m_constraintsApplied turns true only once a bound field was found, so a call made while
    // unbound is fitted again on a later call with the same key.
    if (key == validationKey && m_constraintsApplied)
        return;
    validationKey = key;
    if (!isBound())
        return;
    Meta_Field* field = descriptor();
    if (!field)
        return;
    switch (field->typeCode()) {
    case 0:
        setValidator(new ZIntValidator(this));
        setMaxLength(11);
        break;
    case 1:
        setValidator(new ZDoubleValidator(this));
        setMaxLength(15);
        break;
    default:
        setMaxLength(40);
        break;
    }
    m_constraintsApplied = true;
}

void ZTextBox::TextBox_textEdited(const QString& text) {
    writeText(text);
}

void ZTextBox::focusOutEvent(QFocusEvent* event) {
    if (m_minimum.isValid() && !text().isEmpty()) {
        const int type = m_minimum.userType();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
            type == QMetaType::ULongLong) {
            // Integer bounds only lift the value, and an equal value is rewritten too. With
            // minimum 1, "0" becomes "1" and is written. Unparsable text reads as 0.
            const qlonglong value = text().toLongLong(nullptr, 10);
            if (value <= m_minimum.toLongLong()) {
                setText(QString::number(m_minimum.toLongLong()));
                writeText(text());
            }
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            QString shown = text();
            // Trailing zeros are trimmed before comparing: "2.500" shows as "2.5", and "3.0" as
            // "3". A single character is left alone.
            if (shown.size() > 1 && shown.contains(QLatin1Char('.'))) {
                while (shown.endsWith(QLatin1Char('0')))
                    shown.chop(1);
                if (shown.endsWith(QLatin1Char('.')))
                    shown.chop(1);
                setText(shown);
            }
            const double value = shown.toDouble();
            // With minimum 0.5, "0.2" becomes "0.5" and is written. 'g' with 6 significant digits
            // formats both bounds.
            if (value < m_minimum.toDouble()) {
                setText(QString::number(m_minimum.toDouble(), 'g', 6));
                writeText(text());
            } else if (m_maximum.isValid() && value > m_maximum.toDouble()) {
                setText(QString::number(m_maximum.toDouble(), 'g', 6));
                writeText(text());
            }
        }
    }
    QLineEdit::focusOutEvent(event);
}
