/*
 * Finds the main window's operations through AppHelper and runs calls on it. current,
 * currentWidget and invoke all start from the same registered main window. invokeOn wraps the call
 * in a lambda and runs it through QMetaObject::invokeMethod with the chosen connection kind.
 */
#include "util/MainWindowOps.h"

#include "util/AppHelper.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

MainWindowOps::~MainWindowOps() = default;

MainWindowOps* MainWindowOps::current() {
    return of(AppHelper::instance()->mainWindow());
}

QWidget* MainWindowOps::currentWidget() {
    QObject* window = AppHelper::instance()->mainWindow();
    // A widget that does not implement these operations also yields null.
    return of(window) ? qobject_cast<QWidget*>(window) : nullptr;
}

MainWindowOps* MainWindowOps::of(QObject* window) {
    // MainWindowOps is not a QObject, so qobject_cast cannot reach it. dynamic_cast crosses from
    // QObject to the interface and gives null for a null window or one that lacks it.
    return dynamic_cast<MainWindowOps*>(window);
}

bool MainWindowOps::invoke(Qt::ConnectionType kind, std::function<void(MainWindowOps&)> call) {
    return invokeOn(AppHelper::instance()->mainWindow(), kind, std::move(call));
}

bool MainWindowOps::invokeOn(QObject* window, Qt::ConnectionType kind,
                             std::function<void(MainWindowOps&)> call) {
    MainWindowOps* ops = of(window);
    // An empty std::function is refused here rather than being invoked later.
    if (!ops || !call)
        return false;
    // The window is the call's context: Qt drops a queued call whose window is gone.
    return QMetaObject::invokeMethod(
        window, [ops, call = std::move(call)] { call(*ops); }, kind);
}
