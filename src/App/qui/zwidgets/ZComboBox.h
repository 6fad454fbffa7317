#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QComboBox>
#include <QVariantList>

/// A combo box whose items carry data, bound to one field: it selects the item holding the
/// field's value and writes the chosen item's data back.
class ZComboBox : public QComboBox, public IZWidget {
    Q_OBJECT
public:
    explicit ZComboBox(QWidget* parent = nullptr, bool addEmptyItem = false, int defaultIndex = -1);
    ~ZComboBox() override;

    /// Appends the non-empty texts; the data are used only when there are as many as texts.
    /// Qt's signals fire, but filling never writes the bound field.
    void addItems(const QStringList& texts, const QVariantList& data = QVariantList());
    /// One item per object, text and data read from the two fields; signals blocked.
    void addObjectItems(const QVector<DataCore*>& objects, const QString& dataField,
                        const QString& textField);
    void insertEmptyItem();
    /// Removes every item with signals blocked and leaves nothing selected.
    void clearItems();
    /// Selects the first item holding exactly this data, with signals blocked.
    bool selectData(const QVariant& value);
    void showPopup() override;

    void setDefaultIndex(int index) { defaultIndex = index; }
    int defaultItemIndex() const { return defaultIndex; }
    void setAddEmptyItem(bool add) { addEmptyItem = add; }
    bool isEmptyItemAdded() const { return emptyItemAdded; }
    /// True while the box fills or empties.
    bool isFilling() const { return filling; }

    void refresh() override;

public slots:
    virtual void ComboBox_currentTextChanged(const QString& text);

protected:
    /// True while the box fills or empties: selection changes then are not user choices.
    bool filling = false;
    int defaultIndex;
    bool addEmptyItem;
    bool emptyItemAdded = false;
};
