/*
 * Lets a combo box carry per-item data and keep one bound field in step with its selection.
 * Refresh selects, with signals blocked, the item whose data equals the field value, while the
 * text-change slot writes the current item's data back. The filling flag and signal blockers keep
 * programmatic fills and clears from counting as choices. An optional empty item is inserted once
 * at index 0 after a fill.
 */
#include "qui/zwidgets/ZComboBox.h"

#include "orm/data/DataCore.h"

#include <QListView>
#include <QSignalBlocker>

ZComboBox::ZComboBox(QWidget* parent, bool addEmptyItem, int defaultIndex)
    : QComboBox(parent), defaultIndex(defaultIndex), addEmptyItem(addEmptyItem) {
    // A plain list view lets the application stylesheet style the popup's rows.
    setView(new QListView());
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    connect(this, &QComboBox::currentTextChanged, this, &ZComboBox::ComboBox_currentTextChanged);
}

ZComboBox::~ZComboBox() = default;

void ZComboBox::addItems(const QStringList& texts, const QVariantList& data) {
    // The flag is restored rather than cleared, so a call nested in another fill keeps it up.
    const bool wasFilling = filling;
    filling = true;
    // Data line up with texts by position, and skipped empty texts skip their data too: texts a,
    // empty, b with data 1, 2, 3 give a→1 and b→3. Any size mismatch makes each text its own data.
    const bool useData = data.size() == texts.size();
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).isEmpty())
            continue;
        addItem(texts.at(i), useData ? data.at(i) : QVariant(texts.at(i)));
    }
    insertEmptyItem();
    setCurrentIndex(defaultIndex);
    filling = wasFilling;
}

void ZComboBox::addObjectItems(const QVector<DataCore*>& objects, const QString& dataField,
                               const QString& textField) {
    const QSignalBlocker blocker(this);
    for (const DataCore* object : objects) {
        if (!object)
            continue;
        addItem(object->value(textField).toString(), object->value(dataField));
    }
    insertEmptyItem();
    setCurrentIndex(defaultIndex);
}

void ZComboBox::insertEmptyItem() {
    if (!addEmptyItem || emptyItemAdded)
        return;
    insertItem(0, QString(), QString());
    emptyItemAdded = true;
}

void ZComboBox::clearItems() {
    // An empty box returns early, which also leaves emptyItemAdded as it was.
    if (count() == 0)
        return;
    const QSignalBlocker blocker(this);
    const bool wasFilling = filling;
    filling = true;
    emptyItemAdded = false;
    clear();
    setCurrentIndex(-1);
    filling = wasFilling;
}

bool ZComboBox::selectData(const QVariant& value) {
    const int index = findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    return true;
}

void ZComboBox::showPopup() {
    view()->setMinimumWidth(width());
    QComboBox::showPopup();
    update();
}

void ZComboBox::refresh() {
    QVariant value;
    if (isBound() && !fieldValue(value)) {
        // With no value the default item is a choice of its own and is written back.
        setCurrentIndex(defaultIndex);
        return;
    }
    const QSignalBlocker blocker(this);
    if (!isBound()) {
        setCurrentIndex(defaultIndex);
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemData(i) == value) {
            setCurrentIndex(i);
            return;
        }
    }
    // With no match the default is shown; an editable box also shows the raw value, which is not
    // written because signals are still blocked.
    setCurrentIndex(defaultIndex);
    if (isEditable())
        setEditText(value.toString());
}

void ZComboBox::ComboBox_currentTextChanged(const QString& text) {
    if (filling || !isBound())
        return;
    if (!isEditable()) {
        const int index = currentIndex();
        if (index >= 0 && index < count())
            writeVariant(itemData(index));
        return;
    }
    // Typed text is matched to an item's text ignoring case: typing ABC where item abc holds 3
    // selects that item and writes 3. Text that matches no item writes nothing.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            writeVariant(itemData(i));
            return;
        }
    }
}
