#pragma once

#include <QString>
#include <QVector>

class DataCore;

/// Common base of the data-bound widgets and their containers: the bound data objects, of
/// which every read and write uses the first.
class IDataContainer {
public:
    IDataContainer() = default;
    virtual ~IDataContainer();
    IDataContainer(const IDataContainer&) = delete;
    IDataContainer& operator=(const IDataContainer&) = delete;

    /// Appends the list when replace is false and objects are bound already; else assigns it.
    virtual void setDataList(const QVector<DataCore*>& list, bool replace);
    /// A null data does nothing; clearFirst empties the list first (nothing is deleted).
    virtual void addData(DataCore* data, bool clearFirst);
    /// Only owned objects count: true when one of them is modified.
    virtual bool isModified();
    virtual void setValidation(const QString& key);
    /// Object to widget; nothing in the base.
    virtual void refresh();

    /// Deletes the objects when owned, then empties the list.
    void clearData();
    /// Removes one object, deleting it when destroy is set and the objects are owned.
    void removeData(DataCore* data, bool destroy);
    void setOwnsData(bool owns) { ownsData = owns; }
    QVector<DataCore*>& dataList() { return datas; }
    bool isEmpty() const { return datas.isEmpty(); }
    QString validation() const { return validationKey; }

protected:
    /// Marks the object destroyed, then deletes it through its base.
    static void destroyData(DataCore* data);

    QVector<DataCore*> datas;
    bool ownsData = false;
    QString validationKey = QStringLiteral("Validation");
};
