/*
 * Arms, at most once per process, a handler on the application's about-to-quit that starts the
 * same executable detached with this process's pid.
 */
#include "RestartHelper.h"

#include "QsLog.h"
#include "systems/UserProcess.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<bool> armed{false};
} // namespace

void RestartHelper::restartAfterQuit() {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application yet nothing is armed, so a later call may still arm; the exchange lets
    // only the first call connect.
    if (!app || armed.exchange(true))
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
        const QString program = QCoreApplication::applicationFilePath();
        if (!UserProcess::startDetached(program, restartArguments()))
            QLOG_ERROR() << "restart failed:" << program;
        else
            QLOG_INFO() << "restarting" << program;
    });
}

bool RestartHelper::isArmed() {
    return armed.load();
}

QStringList RestartHelper::restartArguments() {
    return {QStringLiteral("--after-pid"), QString::number(QCoreApplication::applicationPid())};
}
