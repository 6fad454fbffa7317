#pragma once

#include "qui/zwidgets/IDataContainer.h"

#include <QStringList>
#include <QVariant>

class Meta_Field;

/// Base of every bound editor: the field it shows and edits in its first data object.
class IZWidget : public IDataContainer {
public:
    IZWidget() = default;
    ~IZWidget() override;

    /// As `setDataList`.
    virtual void bindData(QVector<DataCore*> list, bool replace);

    void setFieldNames(const QStringList& names) { fieldNames = names; }
    QStringList fieldNameList() const { return fieldNames; }
    /// Binds the one object (when not null) and names the fields.
    void bind(DataCore* data, const QStringList& names);
    void bind(const QVector<DataCore*>& list, const QStringList& names);

    /// Objects bound and a field named.
    bool isBound() const { return !datas.isEmpty() && !fieldNames.isEmpty(); }

protected:
    /// The first bound object; null when unbound.
    DataCore* object() const;
    /// The first field name; empty when none.
    QString fieldName() const;
    /// The bound field's descriptor; null when unbound or unknown (the lookup warns).
    Meta_Field* descriptor() const;
    /// The field's value; false when unbound, unknown or null.
    bool fieldValue(QVariant& out) const;
    /// Through the object's own setters, so it is marked modified and notifies.
    void writeText(const QString& text);
    void writeVariant(const QVariant& value);

    QStringList fieldNames;
};
