/*
 * Passes a container's data objects down to the widgets it feeds and walks its nested containers
 * recursively. bindChildren gives each widget this container's whole list. Each nested container
 * instead rebinds its own widgets from its own list. Validation keys, refreshes and clearing of
 * child data travel the same two lists, skipping null entries.
 */
#include "qui/zwidgets/IZContainer.h"

IZContainer::~IZContainer() = default;

void IZContainer::addData(DataCore* data, bool clearFirst) {
    IDataContainer::addData(data, clearFirst);
    // clearFirst doubles as the replace flag: when true, each widget's list is replaced by this
    // container's list. When false, the whole list is appended to what each widget already holds.
    bindChildren(clearFirst);
}

void IZContainer::setValidation(const QString& key) {
    // The key is also stored on this container, so validation() reports it.
    validationKey = key;
    for (IZContainer* container : qAsConst(containers)) {
        if (container)
            container->setValidation(key);
    }
    for (IDataContainer* widget : qAsConst(widgets)) {
        if (widget)
            widget->setValidation(key);
    }
}

void IZContainer::refresh() {
    for (IDataContainer* widget : qAsConst(widgets)) {
        if (widget)
            widget->refresh();
    }
    for (IZContainer* container : qAsConst(containers)) {
        if (container)
            container->refresh();
    }
}

// The rebind uses this container's list after setDataList, so with replace false the widgets get
// the combined list.
void IZContainer::bindData(QVector<DataCore*> list, bool replace) {
    setDataList(list, replace);
    bindChildren(replace);
}

void IZContainer::bindChildren(bool replace) {
    for (IDataContainer* widget : qAsConst(widgets)) {
        if (widget)
            widget->setDataList(datas, replace);
    }
    for (IZContainer* container : qAsConst(containers)) {
        // A nested container passes on its own list, not this one's, so data reaches it only
        // through its own addData or bindData.
        if (container)
            container->bindChildren(replace);
    }
}

// Only the children's lists are cleared, deleting objects only where the child owns them; this
// container's own list is left as it is.
void IZContainer::clearChildData() {
    for (IDataContainer* widget : qAsConst(widgets)) {
        if (widget)
            widget->clearData();
    }
    for (IZContainer* container : qAsConst(containers)) {
        if (container)
            container->clearChildData();
    }
}

void IZContainer::addBoundWidget(IDataContainer* widget) {
    if (widget)
        widgets.append(widget);
}
