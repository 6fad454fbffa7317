#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QTabBar;
class QVBoxLayout;

/// The main window's top row: the title panels at its sides, the tab bar and the button that
/// adds an AI model page. Double clicks maximise or restore the window, moves drag it.
class ExTabBar : public QWidget {
    Q_OBJECT
public:
    explicit ExTabBar(QWidget* parent = nullptr);

    void setCornerWidget(QWidget* widget, Qt::Corner corner);
    QWidget* cornerWidget(Qt::Corner corner) const;
    void setTabBar(QTabBar* bar);
    QTabBar* tabBar() const { return m_tabBar; }
    void setTopWidget(QWidget* widget);
    void setAddButtonVisible(bool visible);
    QPushButton* addButton() const { return m_addButton; }
    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void currentChanged(int index);
    void exTabBarClicked(int index);

public slots:
    void handleUpdate();
    void tabBarCurrentChanged(int index);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setUpLayout();
    /// Re-parents, takes the old widget out of its layout and hides it.
    QWidget* adopt(QWidget* widget, QWidget* old, QLayout* layout);

    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_top = nullptr;
    QTabBar* m_tabBar = nullptr;
    QPushButton* m_addButton = nullptr;
    QHBoxLayout* m_mainRow = nullptr;
    QVBoxLayout* m_barColumn = nullptr;
    QHBoxLayout* m_barRow = nullptr;
};
