#pragma once

#include "qui/zwidgets/IDataContainer.h"

/// Base of the containers of bound widgets: hands its data objects to the widgets it feeds and
/// to its nested containers. Owns neither list's members.
class IZContainer : public IDataContainer {
public:
    IZContainer() = default;
    ~IZContainer() override;

    /// Adds as the base does, then rebinds the children, also when data is null.
    void addData(DataCore* data, bool clearFirst) override;
    /// Nested containers first, then the widgets.
    void setValidation(const QString& key) override;
    /// Widgets first, then the nested containers.
    void refresh() override;
    virtual void bindData(QVector<DataCore*> list, bool replace);
    /// Each widget gets this list; each nested container passes on its own.
    virtual void bindChildren(bool replace);
    virtual void clearChildData();

    /// Null is ignored.
    void addBoundWidget(IDataContainer* widget);
    QVector<IDataContainer*>& boundWidgets() { return widgets; }
    QVector<IZContainer*>& nestedContainers() { return containers; }

protected:
    QVector<IDataContainer*> widgets;
    QVector<IZContainer*> containers;
};
