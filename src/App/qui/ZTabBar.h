#pragma once

#include <QTabBar>

/// The main window's tab bar; the window sets the two scale factors the tab icons are sized by.
class ZTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ZTabBar(QWidget* parent = nullptr);
    ~ZTabBar() override;

    double uiScaleFactor() const { return m_uiScaleFactor; }
    void setUiScaleFactor(double factor) { m_uiScaleFactor = factor; }
    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor) { m_scaleFactor = factor; }

private:
    double m_uiScaleFactor = 1.0;
    double m_scaleFactor = 1.0;
};
