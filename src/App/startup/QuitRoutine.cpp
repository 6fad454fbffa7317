/*
 * Routes every way of ending through one path. install connects aboutToQuit to stopServices and
 * turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe. A socket notifier reads that byte on the
 * GUI thread and runs the registered termination handler or quit. The shared quitting flag makes
 * only the first request start a quit.
 */
#include "startup/QuitRoutine.h"

#include "QsLog.h"
#include "Restful/RestServer.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "systems/TerminationSignal.h"
#include "util/RestServerHelper.h"
#include "util/WebServerHelper.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read on the GUI thread: the handler may do nothing else.
int signalPipe[2] = {-1, -1};
// Set by the first quit request and never cleared, so later signals are only logged.
std::atomic<bool> quitting{false};

// Only async-signal-safe work is done here: one byte is written, and errno is restored for the
// interrupted code.
void onTerminationSignal(int signal) {
    const int saved = errno;
    const char number = char(signal);
    if (signalPipe[1] >= 0)
        (void)!::write(signalPipe[1], &number, 1);
    errno = saved;
}

void onSignalReadable() {
    char numbers[16];
    const ssize_t got = ::read(signalPipe[0], numbers, sizeof numbers);
    if (got <= 0)
        return;
    // exchange both tests and sets the flag, so two signals read close together start a single
    // quit.
    if (quitting.exchange(true)) {
        QLOG_INFO() << "Signal" << int(numbers[0]) << "while quitting; the quit goes on";
        return;
    }
    QLOG_INFO() << "Quit on signal" << int(numbers[0]);
    // A copy: the handler may end the object that installed it.
    const std::function<void()> handler = terminationsignal::handler();
    if (handler)
        handler();
    else
        QuitRoutine::quit();
}

} // namespace

void QuitRoutine::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || signalPipe[0] >= 0)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
        quitting = true;
        stopServices();
    });
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe, and O_CLOEXEC keeps the
    // pipe out of child processes.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        QLOG_ERROR() << "No quit on SIGTERM and SIGINT:" << std::strerror(errno);
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { onSignalReadable(); });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0)
            QLOG_ERROR() << "No quit on signal" << signal << ":" << std::strerror(errno);
}

void QuitRoutine::setSignalHandler(std::function<void()> handler) {
    terminationsignal::setHandler(std::move(handler));
}

// Setting quitting first makes a signal that arrives during this quit only log.
void QuitRoutine::quit() {
    quitting = true;
    Handle_Server::instance()->quit();
}

void QuitRoutine::stopServices() {
    // Only a run that exists: the helper made now would be torn down after the server state
    // it uses at process exit.
    if (Server::RestServer::IsRunning())
        RestServerHelper::instance()->stop();
    WebServerHelper::instance()->stop();
}
