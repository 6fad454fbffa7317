#pragma once

#include "qui/zwidgets/IZContainer.h"

#include <QStackedWidget>

/// A stack of container pages; binding and refresh go to the page shown.
class ZStackedWidget : public QStackedWidget, public IZContainer {
    Q_OBJECT
public:
    explicit ZStackedWidget(QWidget* parent = nullptr);
    ~ZStackedWidget() override;

    /// Adds the page, makes it current and returns its index.
    int addPage(QWidget* page);
    /// A new page's bound widgets lose their data when it is switched to.
    void setCurrentPage(int index);
    IZContainer* currentContainer() const { return currentPage; }

    void addData(DataCore* data, bool clearFirst) override;
    void bindData(QVector<DataCore*> list, bool replace) override;
    void refresh() override;
    void bindChildren(bool replace) override;

private:
    IZContainer* currentPage = nullptr;
};
