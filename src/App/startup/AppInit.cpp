#include "startup/AppInit.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QMutex>
#include <QWidget>

#include <memory>

namespace {

// The drag is shared by all widgets: the press stores the offset, the moves use it.
struct DragState {
    bool pressed = false;
    int offsetX = 0;
    int offsetY = 0;
};

DragState& dragState() {
    static DragState state;
    return state;
}

// Deleted by the exit-time destruction of this holder.
std::unique_ptr<AppInit>& holder() {
    static std::unique_ptr<AppInit> filter;
    return filter;
}

} // namespace

AppInit* AppInit::instance() {
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    std::unique_ptr<AppInit>& filter = holder();
    if (!filter)
        filter.reset(new AppInit);
    return filter.get();
}

bool AppInit::isDragging() {
    return dragState().pressed;
}

void AppInit::start() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool AppInit::eventFilter(QObject* watched, QEvent* event) {
    // The common path of every event is one test of its type. Only then is the object asked:
    // the filter sees every object's events, among them those of the browser engine's own
    // objects while they are being built (a child-added event from a constructor), which must
    // not be called into.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (!watched->property("canMove").toBool())
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    DragState& drag = dragState();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            drag.pressed = true;
            drag.offsetX = mouse->globalPos().x() - widget->pos().x();
            drag.offsetY = mouse->globalPos().y() - widget->pos().y();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        drag.pressed = false;
        break;
    case QEvent::MouseMove:
        if (drag.pressed) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            widget->move(mouse->globalPos().x() - drag.offsetX,
                         mouse->globalPos().y() - drag.offsetY);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
