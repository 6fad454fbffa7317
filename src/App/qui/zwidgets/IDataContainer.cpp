/*
 * Holds the data objects a widget or container is bound to. The ownsData flag decides whether
 * clearData, removeData and the destructor delete those objects or only drop the pointers.
 * Deleting goes through destroyData, which marks each object Destroyed first.
 */
#include "qui/zwidgets/IDataContainer.h"

#include "orm/data/DataCore.h"

// Unowned objects outlive the container; only the pointers are discarded.
IDataContainer::~IDataContainer() {
    if (ownsData)
        clearData();
}

void IDataContainer::setDataList(const QVector<DataCore*>& list, bool replace) {
    // With an empty current list, appending and assigning give the same result, so the list is
    // simply assigned.
    if (!replace && !datas.isEmpty())
        datas += list;
    else
        datas = list;
}

void IDataContainer::addData(DataCore* data, bool clearFirst) {
    if (!data)
        return;
    if (clearFirst)
        datas.clear();
    datas.append(data);
}

// An unowned list always reports false, even when one of its objects is modified.
bool IDataContainer::isModified() {
    if (!ownsData)
        return false;
    for (const DataCore* data : qAsConst(datas)) {
        if (data && data->state() == DataCore::Modified)
            return true;
    }
    return false;
}

void IDataContainer::setValidation(const QString& key) {
    validationKey = key;
}

void IDataContainer::refresh() {}

// The list is emptied in both cases; deletion happens only when the objects are owned.
void IDataContainer::clearData() {
    if (ownsData) {
        for (DataCore* data : qAsConst(datas))
            destroyData(data);
    }
    datas.clear();
}

void IDataContainer::removeData(DataCore* data, bool destroy) {
    // indexOf finds the first occurrence only, so a pointer bound twice keeps its second entry.
    const int index = datas.indexOf(data);
    if (index < 0)
        return;
    datas.remove(index);
    if (destroy && ownsData)
        destroyData(data);
}

void IDataContainer::destroyData(DataCore* data) {
    if (!data)
        return;
    data->setState(DataCore::Destroyed);
    delete data;
}
