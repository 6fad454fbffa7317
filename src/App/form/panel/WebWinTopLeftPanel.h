#pragma once

#include <QWidget>

class QLabel;
class QMouseEvent;
namespace Ui {
class WebWinTopLeftPanel;
}

/// The corner panel left of the main window's tabs: the device's brand logo and text, and the
/// hidden logo click gesture that switches the debug mode on.
class WebWinTopLeftPanel : public QWidget {
    Q_OBJECT
public:
    /// Clicks per button the gesture needs: left, right and middle.
    static constexpr int LeftClicks = 5;
    static constexpr int RightClicks = 3;
    static constexpr int MiddleClicks = 2;

    explicit WebWinTopLeftPanel(QWidget* parent = nullptr);
    ~WebWinTopLeftPanel() override;

    /// The current device's brand on the panel and the selected-tab colour on the main
    /// window's device tabs.
    void setBrand(QString logoPath, QString title, QString selectedTabBackground,
                  QString titleColor);

    QLabel* logoLabel() const;
    QLabel* brandLabel() const;
    /// Tests: the process-wide gesture counters back at 0.
    static void resetGesture();

signals:
    void debugMode(int type);
    /// For the main window, which connects it; the panel never emits it.
    void lbLogoClicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onLogoClicked(QMouseEvent* event);

    Ui::WebWinTopLeftPanel* ui;
};
