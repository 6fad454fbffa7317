/*
 * Keeps page views as the pages of a tab widget whose bar is hidden, so only one view shows at a
 * time. New tabs start with no address and the zh-CN language setting. When the last tab closes,
 * closeTab replaces it with a new blank one. Switching tabs gives focus only to views that have an
 * address, and the context menu's actions call the same slots with the index under the pointer.
 */
#include "form/webview/TabWidget.h"

#include "form/dialog/WebviewWidget.h"
#include "form/webview/QCefSetting.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTabBar>

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent) {
    QTabBar* bar = tabBar();
    bar->setTabsClosable(true);
    // After a close, the tab selected before the closed one becomes current.
    bar->setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    bar->setMovable(true);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QTabBar::tabCloseRequested, this, &TabWidget::closeTab);
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::handleCurrentChanged);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setStyleSheet(
        QStringLiteral("QTabBar::tab{height:20}QTabWidget::tab-bar {    visibility: hidden;}"));
    bar->hide();
}

CefViewWidget* TabWidget::viewAt(int index) const {
    return qobject_cast<CefViewWidget*>(widget(index));
}

CefViewWidget* TabWidget::currentView() const {
    return viewAt(currentIndex());
}

void TabWidget::setUrl(const QString& url) {
    if (CefViewWidget* view = currentView()) {
        view->navigateToUrl(url);
        view->setFocus(Qt::OtherFocusReason);
    }
}

CefViewWidget* TabWidget::createBackgroundTab() {
    QCefSetting setting;
    setting.setAcceptLanguageList(QStringLiteral("zh-CN"));
    auto* view = new WebviewWidget(QString(), &setting, this);
    addTab(view, tr("(Untitled)"));
    // The new view takes the current tab's size before it is shown, so it starts at the size it
    // will have.
    if (QWidget* current = currentWidget())
        view->resize(current->size());
    view->show();
    return view;
}

CefViewWidget* TabWidget::createTab() {
    CefViewWidget* view = createBackgroundTab();
    setCurrentWidget(view);
    return view;
}

void TabWidget::closeTab(int index) {
    CefViewWidget* view = viewAt(index);
    if (!view)
        return;
    // Checked before removal, since removing changes the current tab; a focused descendant of the
    // view counts too.
    const bool hadFocus = view->hasFocus() || view->isAncestorOf(QApplication::focusWidget());
    removeTab(index);
    if (hadFocus && count() > 0) {
        if (CefViewWidget* current = currentView())
            current->setFocus(Qt::OtherFocusReason);
    }
    // Keeps the widget from going empty.
    if (count() == 0)
        createTab();
    // Deletion waits for the event loop, so the view outlives this call.
    view->deleteLater();
}

void TabWidget::closeOtherTabs(int index) {
    // The higher tabs close first, from the end down, so the kept tab's index still holds for the
    // second loop. Keeping 1 of 4 closes tab 3, then 2, then 0.
    for (int i = count() - 1; i > index; --i)
        closeTab(i);
    for (int i = index - 1; i >= 0; --i)
        closeTab(i);
}

void TabWidget::cloneTab(int index) {
    if (CefViewWidget* view = viewAt(index)) {
        const QString url = view->url();
        createTab()->navigateToUrl(url);
    }
}

void TabWidget::reloadTab(int index) {
    if (CefViewWidget* view = viewAt(index))
        view->browserReload();
}

void TabWidget::reloadAllTabs() {
    for (int i = 0; i < count(); ++i)
        reloadTab(i);
}

void TabWidget::nextTab() {
    if (count() == 0)
        return;
    // Wraps around: with 3 tabs, next from 2 goes to 0, and previous from 0 goes to 2.
    setCurrentIndex(currentIndex() == count() - 1 ? 0 : currentIndex() + 1);
}

void TabWidget::previousTab() {
    if (count() == 0)
        return;
    setCurrentIndex(currentIndex() == 0 ? count() - 1 : currentIndex() - 1);
}

void TabWidget::handleCurrentChanged(int index) {
    // Index -1 comes when the last tab is removed. A view without an address is not given focus.
    if (index == -1)
        return;
    CefViewWidget* view = viewAt(index);
    if (view && !view->url().isEmpty())
        view->setFocus(Qt::OtherFocusReason);
}

QMenu* TabWidget::contextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once it closes after exec.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* newTab = menu->addAction(tr("New &Tab"), this, &TabWidget::createTab);
    newTab->setShortcut(QKeySequence::AddTab);
    // -1 off every tab, and then only New Tab and Reload All Tabs are offered. The lambdas keep
    // the index as it was when the menu was built.
    const int index = tabBar()->tabAt(pos);
    if (index != -1) {
        menu->addAction(tr("Clone Tab"), this, [this, index] { cloneTab(index); });
        menu->addSeparator();
        menu->addAction(tr("&Close Tab"), this, [this, index] { closeTab(index); })
            ->setShortcut(QKeySequence::Close);
        menu->addAction(tr("Close &Other Tabs"), this, [this, index] { closeOtherTabs(index); });
        menu->addSeparator();
        menu->addAction(tr("Reload Tab"), this, [this, index] { reloadTab(index); })
            ->setShortcut(QKeySequence::Refresh);
    } else {
        menu->addSeparator();
    }
    menu->addAction(tr("Reload All Tabs"), this, &TabWidget::reloadAllTabs)
        ->setShortcut(QKeySequence());
    return menu;
}

void TabWidget::handleContextMenuRequested(const QPoint& pos) {
    contextMenu(pos)->exec(QCursor::pos());
}
