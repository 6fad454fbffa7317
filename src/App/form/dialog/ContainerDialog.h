#pragma once

#include <QDialog>

class QGridLayout;

/// An empty frame that hosts one content widget and takes its size as its own fixed size.
class ContainerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContainerDialog(QWidget* parent = nullptr);
    ~ContainerDialog() override;

    /// Adopts the widget into the next grid cell and fixes the dialog to its current size.
    void setContentWidget(QWidget* widget);
    QGridLayout* contentLayout() const { return gridLayout; }
    /// A blank title bar: two blanks as title, the window type Qt::Drawer, no help button.
    void setBlankTitle();

    /// The same frame on any window: the login and register dialogs use it.
    static void blankTitle(QWidget* window);

private:
    QGridLayout* gridLayout = nullptr;
};
