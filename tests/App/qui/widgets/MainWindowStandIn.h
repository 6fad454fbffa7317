#pragma once

#include <QList>
#include <QMouseEvent>
#include <QWidget>

/// Stands in for the web main window: it has the maximise slot, and records the mouse events
/// the tab strip hands it.
class MainWindowStandIn : public QWidget {
    Q_OBJECT
public:
    int maxClicks = 0;
    QList<QEvent::Type> mouseEvents;
    QList<Qt::MouseButton> buttons;

public slots:
    void btnMenu_Max_clicked(bool) { ++maxClicks; }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) {
            mouseEvents << e->type();
            buttons << static_cast<QMouseEvent*>(e)->button();
            return true;
        }
        return QWidget::event(e);
    }
};
