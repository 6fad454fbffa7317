/*
 * Gives a bound editor access to one named field of its first data object. Every read and write
 * first checks isBound, which needs at least one object and one field name. Reads and writes then
 * go through that object's reflection and value accessors using the first field name; an unbound
 * editor reads nothing and writes nothing.
 */
#include "qui/zwidgets/IZWidget.h"

#include "orm/Reflection.h"
#include "orm/data/DataCore.h"

IZWidget::~IZWidget() = default;

void IZWidget::bindData(QVector<DataCore*> list, bool replace) {
    setDataList(list, replace);
}

// A null data keeps the previously bound objects but still replaces the field names.
void IZWidget::bind(DataCore* data, const QStringList& names) {
    if (data) {
        datas.clear();
        datas.append(data);
    }
    fieldNames = names;
}

// An empty list is assigned as given, which unbinds the editor.
void IZWidget::bind(const QVector<DataCore*>& list, const QStringList& names) {
    datas = list;
    fieldNames = names;
}

DataCore* IZWidget::object() const {
    return datas.isEmpty() ? nullptr : datas.first();
}

QString IZWidget::fieldName() const {
    return fieldNames.isEmpty() ? QString() : fieldNames.first();
}

Meta_Field* IZWidget::descriptor() const {
    DataCore* data = isBound() ? object() : nullptr;
    if (!data || !data->reflection())
        return nullptr;
    // The lookup uses only the first field name; any later names are ignored here.
    return data->reflection()->field(fieldName());
}

bool IZWidget::fieldValue(QVariant& out) const {
    DataCore* data = isBound() ? object() : nullptr;
    // Short-circuits on an unbound editor, so out is untouched whenever false comes from that
    // case.
    return data && data->getValue(fieldName(), out);
}

void IZWidget::writeText(const QString& text) {
    if (DataCore* data = isBound() ? object() : nullptr)
        data->setValue(fieldName(), text);
}

void IZWidget::writeVariant(const QVariant& value) {
    if (DataCore* data = isBound() ? object() : nullptr)
        data->setValue(fieldName(), value);
}
