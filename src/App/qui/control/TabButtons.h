#pragma once

#include <QWidget>

class ClickableLabel;

/// The strip of tab navigation glyphs (back, next, home, refresh, close) a tab carries.
class TabButtons : public QWidget {
    Q_OBJECT
public:
    explicit TabButtons(QWidget* parent = nullptr);
    /// The glyphs' point size.
    void setIconSize(int pointSize);

signals:
    void tabClose();
    void tabNext();
    void tabBack();
    void tabHome();
    void tabFresh();

private:
    ClickableLabel* m_back = nullptr;
    ClickableLabel* m_next = nullptr;
    ClickableLabel* m_home = nullptr;
    ClickableLabel* m_fresh = nullptr;
    ClickableLabel* m_close = nullptr;
};
