// The row adders of the form builder.
#include "qui/zwidgets/ZGroupBox.h"

#include "qui/zwidgets/ZCheckBox.h"
#include "qui/zwidgets/ZComboBox.h"
#include "qui/zwidgets/ZTextBox.h"
#include "qui/zwidgets/ZTextEdit.h"

#include <QLabel>
#include <QPushButton>

// The button is placed but not registered, so binding never touches it.
QPushButton* ZGroupBox::addButtonRow(const QString& labelText, const QString& buttonText) {
    auto* button = new QPushButton(buttonText, this);
    placeRow(makeLabel(labelText), button, 1, 1, nullptr);
    return button;
}

ZCheckBox* ZGroupBox::addCheckBoxRow(const QString& fieldName, const QString& labelText) {
    auto* box = new ZCheckBox(this);
    // With an empty name, the box is placed but stays out of binding.
    if (!fieldName.isEmpty())
        registerNamed(box, fieldName);
    placeRow(makeLabel(labelText), box, 1, 1, nullptr);
    return box;
}

ZComboBox* ZGroupBox::addComboRow(const QString& fieldName, const QString& labelText,
                                  const QStringList& texts, const QVariantList& data,
                                  int columnSpan) {
    auto* box = new ZComboBox(this, false, -1);
    // Items go in before registration, and the default of -1 leaves nothing selected.
    if (!texts.isEmpty())
        box->addItems(texts, data);
    if (!fieldName.isEmpty())
        registerNamed(box, fieldName);
    placeRow(makeLabel(labelText), box, 1, columnSpan, nullptr);
    return box;
}

ZComboBox* ZGroupBox::addComboRow(const QString& fieldName, const QString& labelText,
                                  const QString& texts, const QString& values, int columnSpan) {
    // With no texts, the box is empty and spans one column whatever span was asked for.
    if (texts.isEmpty())
        return addComboRow(fieldName, labelText, QStringList(), QVariantList(), 1);
    QVariantList data;
    // Values become string data: texts Yes,No with values 1,0 give Yes→"1" and No→"0". A count
    // mismatch makes each text its own data.
    for (const QString& value : values.split(QLatin1Char(',')))
        data << QVariant(value);
    return addComboRow(fieldName, labelText, texts.split(QLatin1Char(',')), data, columnSpan);
}

ZComboBox* ZGroupBox::addObjectComboRow(const QString& fieldName, const QString& labelText,
                                        const QVector<DataCore*>& objects, const QString& dataField,
                                        const QString& textField) {
    auto* box = new ZComboBox(this, false, -1);
    box->addObjectItems(objects, dataField, textField);
    // The box is registered even when the field name is empty.
    registerNamed(box, fieldName);
    placeRow(makeLabel(labelText), box, 1, 1, nullptr);
    return box;
}

ZTextBox* ZGroupBox::addTextRow(const QString& fieldName, const QString& labelText, int rows,
                                int columnSpan, bool registerWidget, QLabel** outLabel) {
    auto* box = new ZTextBox(this);
    // The name is set even when the box is not registered; an unregistered box takes no index in
    // setTextAt.
    box->setFieldNames({fieldName});
    if (registerWidget)
        addBoundWidget(box);
    QLabel* label = makeLabel(labelText);
    if (outLabel)
        *outLabel = label;
    placeRow(label, box, rows, columnSpan, nullptr);
    return box;
}

void ZGroupBox::addTextComboRow(const QString& fieldName, const QString& labelText, int rows,
                                int columnSpan, bool flag, ZTextBox** outText,
                                ZComboBox** outCombo) {
    Q_UNUSED(flag);
    auto* box = new ZTextBox(this);
    registerNamed(box, fieldName);
    // The combo is unbound and empty, and it fills the cell that would otherwise hold the spacer.
    auto* combo = new ZComboBox(this, false, -1);
    placeRow(makeLabel(labelText), box, rows, columnSpan, combo);
    if (outText)
        *outText = box;
    if (outCombo)
        *outCombo = combo;
}

ZTextEdit* ZGroupBox::addTextEditRow(const QString& fieldName, const QString& labelText, int rows,
                                     int columnSpan) {
    auto* edit = new ZTextEdit(this);
    registerNamed(edit, fieldName);
    placeRow(makeLabel(labelText), edit, rows, columnSpan, nullptr);
    return edit;
}

void ZGroupBox::addTextRows(const QString& labels) {
    addTextRows(labels.split(QLatin1Char(',')));
}

void ZGroupBox::addTextRows(const QStringList& labels) {
    for (const QString& labelText : labels) {
        // Boxes here have no field names; they are registered so that setTexts can fill them by
        // position.
        if (labelText.isEmpty())
            continue;
        auto* box = new ZTextBox(this);
        addBoundWidget(box);
        placeRow(makeLabel(labelText), box, 1, 1, nullptr);
    }
}

void ZGroupBox::addHiddenRows(int n) {
    for (int i = 0; i < n; ++i) {
        auto* box = new ZTextBox(this);
        box->hide();
        addBoundWidget(box);
        // Each hidden row still takes a grid cell, a row count and an index among the registered
        // widgets; its label is blank and has no colon.
        placeRow(new QLabel(this), box, 1, 1, nullptr);
    }
}
