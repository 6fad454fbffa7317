#pragma once

#include "device/TabBarScales.h"

#include <QTabBar>
#include <QVector>

class DeviceContext;
class QStyleOptionTab;
class TabButtons;

/// The main window's visible tab bar: per tab a type (1 = device tab) and the device context
/// it shows, tab sizes from the window's two scale factors, device status painted by the
/// device logic, the navigation strip on the current page tab, and presses and moves handed to
/// the main window so the frameless window can be dragged by its tabs.
class ZTabBar : public QTabBar, public TabBarScales {
    Q_OBJECT
public:
    explicit ZTabBar(QWidget* parent = nullptr);
    ~ZTabBar() override;

    void insertTabContext(int index, DeviceContext* context);
    void insertTabType(int index, int type);
    void removeTabContext(int index);
    void removeTabInfo(int index);
    const QVector<DeviceContext*>& tabContexts() const { return m_tabContexts; }
    const QVector<int>& tabTypes() const { return m_tabTypes; }
    /// The preferred index when its tab has the type, else the first tab that has; -1 when none
    /// or when the preferred index is outside the list.
    int indexOfTabType(int preferredIndex, int type) const;
    /// A tab without a type entry counts as type 0.
    int tabType(int index) const;

    double uiScaleFactor() const override { return m_uiScaleFactor; }
    void setUiScaleFactor(double factor) { m_uiScaleFactor = factor; }
    double scaleFactor() const override { return m_scaleFactor; }
    void setScaleFactor(double factor) { m_scaleFactor = factor; }

    int curMovedTab() const { return m_curMovedTab; }
    TabButtons* tabButtons() const { return m_tabButtons; }
    void addTabButtons(int index);
    void removeTabButtons();

signals:
    void openFileRequest(const QString& path, int index);
    /// Declared for the main window; never emitted.
    void dragTabRequest(int index);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// The least width that shows the tab's caption whole in the style's font with its padding.
    int captionWidth(int index) const;
    /// The font the style draws a tab caption with for the given option.
    QFont drawnCaptionFont(const QStyleOptionTab& option) const;

    QVector<DeviceContext*> m_tabContexts;
    QVector<int> m_tabTypes;
    double m_uiScaleFactor = 1.0;
    double m_scaleFactor = 1.0;
    int m_curMovedTab = -1;
    TabButtons* m_tabButtons = nullptr;
};
