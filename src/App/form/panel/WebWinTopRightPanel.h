#pragma once

#include <QWidget>

class AvatarWidget;
class ImageSwitch;
class QMouseEvent;
class QPushButton;
class QToolButton;
namespace Ui {
class WebWinTopRightPanel;
}

/// The corner panel right of the main window's tabs: the window buttons (refresh, menu,
/// minimise, maximise, close), the developer buttons (debug with the server environment,
/// reboot) and the hidden user and bottom-row widgets. The main window binds the buttons.
class WebWinTopRightPanel : public QWidget {
    Q_OBJECT
public:
    explicit WebWinTopRightPanel(QWidget* parent = nullptr);
    ~WebWinTopRightPanel() override;

    /// Glyphs of int(18 × scale × percent / 100) pixels on square buttons of
    /// round(round(32 × scale) × percent / 100) pixels.
    void setButtonIcons(double scale, double percent);
    /// The five tool tips again from the loaded language texts.
    void updateToolTips();

    /// The glyph and box sizes `setButtonIcons` gives (halves rounded away from zero).
    static int glyphSize(double scale, double percent);
    static int boxSize(double scale, double percent);

    QPushButton* btnRefresh() const;
    QToolButton* tbnMenu() const;
    QPushButton* btnMin() const;
    QPushButton* btnMax() const;
    QPushButton* btnExit() const;
    QToolButton* tbnDebug() const;
    QToolButton* tbnReboot() const;
    ImageSwitch* cbEnable() const;
    QPushButton* btnSupport() const;
    void showSupportButton();

public slots:
    /// Quits through the quit sequence and starts the program again.
    void on_tbnReboot_clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Ui::WebWinTopRightPanel* ui;
};
