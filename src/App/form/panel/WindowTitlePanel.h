#pragma once

#include <QWidget>

class QPushButton;
namespace Ui {
class WindowTitlePanel;
}

/// The title bar of a standalone web window: logo, page title, refresh and the minimise,
/// maximise and close buttons. The window connects the buttons and styles them; presses on the
/// free area pass to the window, which moves with the drag.
class WindowTitlePanel : public QWidget {
    Q_OBJECT
public:
    explicit WindowTitlePanel(QWidget* parent = nullptr);
    ~WindowTitlePanel() override;

    /// The title text, the label fitted to it.
    void setTitle(const QString& title);
    void setIconVisible(bool visible);
    /// Puts a widget into the row (the window's developer-tools button goes at 3).
    void insertWidget(int index, QWidget* widget);

    QPushButton* btnRefresh() const;
    QPushButton* btnMin() const;
    QPushButton* btnMax() const;
    QPushButton* btnExit() const;

private:
    Ui::WindowTitlePanel* ui;
};
