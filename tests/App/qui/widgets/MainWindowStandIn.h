#pragma once

#include "support/MainWindowCalls.h"

#include <QList>
#include <QMouseEvent>
#include <QWidget>

/// Stands in for the web main window: the shared recorder of the main-window operations (the
/// maximise among them), which also records the mouse events the tab strip hands it.
class MainWindowStandIn : public testsupport::MainWindowWidget {
public:
    int maxClicks = 0;
    QList<QEvent::Type> mouseEvents;
    QList<Qt::MouseButton> buttons;

    void btnMenu_Max_clicked(bool checked) override {
        testsupport::MainWindowWidget::btnMenu_Max_clicked(checked);
        ++maxClicks;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) {
            mouseEvents << e->type();
            buttons << static_cast<QMouseEvent*>(e)->button();
            return true;
        }
        return testsupport::MainWindowWidget::event(e);
    }
};
