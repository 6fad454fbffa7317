#pragma once

#include <QPoint>
#include <QTabWidget>

class CefViewWidget;
class QMenu;

/// A stack of page views, one per tab with the tab bar hidden: tabs are made, cloned, closed
/// and reloaded, the current one is sent addresses, and it never goes empty once it has a tab.
class TabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit TabWidget(QWidget* parent = nullptr);

    /// The page view of a tab, or null when it holds something else.
    CefViewWidget* viewAt(int index) const;
    CefViewWidget* currentView() const;

public slots:
    void setUrl(const QString& url);
    CefViewWidget* createTab();
    CefViewWidget* createBackgroundTab();
    void closeTab(int index);
    void nextTab();
    void previousTab();
    void handleCurrentChanged(int index);
    /// The tab menu for a point of the tab bar (in its coordinates).
    void handleContextMenuRequested(const QPoint& pos);
    void cloneTab(int index);
    void closeOtherTabs(int index);
    void reloadAllTabs();
    void reloadTab(int index);

protected:
    /// The menu for a point of the tab bar, unshown.
    QMenu* contextMenu(const QPoint& pos);
};
