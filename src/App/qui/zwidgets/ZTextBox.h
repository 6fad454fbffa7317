#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QLineEdit>

/// A one-line editor bound to one field; its validator and length follow the field's type.
class ZTextBox : public QLineEdit, public IZWidget {
    Q_OBJECT
public:
    explicit ZTextBox(QWidget* parent = nullptr);
    ~ZTextBox() override;

    /// Digits kept after the point when a value is shown; -1 keeps them all.
    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }
    /// Bounds applied when the box loses the focus: an int minimum lifts integers to it, a
    /// double pair clamps decimals. Invalid bounds switch the step off.
    void setRange(const QVariant& minimum, const QVariant& maximum);
    QVariant minimum() const { return m_minimum; }
    QVariant maximum() const { return m_maximum; }
    /// Shows the text and, when bound, writes it.
    void setTextValue(const QString& text);

    void refresh() override;
    /// Fits validator and length to the field on the first call and whenever the key changes.
    void setValidation(const QString& key) override;

public slots:
    void TextBox_textEdited(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_decimals = -1;
    QVariant m_minimum;
    QVariant m_maximum;
    bool m_constraintsApplied = false;
};
