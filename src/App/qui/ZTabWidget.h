#pragma once

#include <QTabWidget>

class ZTabBar;

/// The tab widget that holds the main window's pages; its ZTabBar is shown elsewhere (in the
/// ExTabBar), not as the widget's own bar.
class ZTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ZTabWidget(QWidget* parent = nullptr);
    ZTabBar* zTabBar() const { return m_bar; }

private:
    ZTabBar* m_bar = nullptr;
};
