/*
 * Keeps a stack of pages and passes data binding and refresh on to the container page last made
 * current. Pages that are not containers are shown but receive none of it.
 */
#include "qui/zwidgets/ZStackedWidget.h"

ZStackedWidget::ZStackedWidget(QWidget* parent) : QStackedWidget(parent) {}

ZStackedWidget::~ZStackedWidget() = default;

int ZStackedWidget::addPage(QWidget* page) {
    const int index = addWidget(page);
    if (auto* container = dynamic_cast<IZContainer*>(page)) {
        containers.append(container);
        currentPage = container;
    }
    setCurrentIndex(index);
    if (page)
        page->show();
    return index;
}

void ZStackedWidget::setCurrentPage(int index) {
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    // The page index is looked up in the container list, so it names the same page only while
    // every page added was a container. Switching clears that page's bound data first.
    if (index < containers.size()) {
        currentPage = containers.at(index);
        if (currentPage)
            currentPage->clearChildData();
    }
    setCurrentIndex(index);
}

void ZStackedWidget::addData(DataCore* data, bool clearFirst) {
    if (currentPage)
        currentPage->addData(data, clearFirst);
}

void ZStackedWidget::bindData(QVector<DataCore*> list, bool replace) {
    if (currentPage)
        currentPage->bindData(list, replace);
}

void ZStackedWidget::refresh() {
    if (currentPage)
        currentPage->refresh();
}

void ZStackedWidget::bindChildren(bool replace) {
    Q_UNUSED(replace);
    if (currentPage)
        currentPage->bindChildren(true);
}
