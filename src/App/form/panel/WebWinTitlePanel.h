#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;
namespace Ui {
class WebWinTitlePanel;
}

/// A one-row title bar with logo, title, menu and refresh button.
class WebWinTitlePanel : public QWidget {
    Q_OBJECT
public:
    explicit WebWinTitlePanel(QWidget* parent = nullptr);
    ~WebWinTitlePanel() override;

    void setTitle(QString title);
    void setLogoVisible(bool visible);
    /// Both buttons 32 × 32 with 18-pixel glyphs.
    void resetIcons();
    /// Both buttons round(32 × factor) square with int(18 × factor)-pixel glyphs.
    void setIconScale(double factor);
    void insertWidget(int index, QWidget* widget);

    QToolButton* btnMenu() const;
    QPushButton* btnRefresh() const;

private:
    Ui::WebWinTitlePanel* ui;
};
