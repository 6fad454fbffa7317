/*
 * Shuts the program down once: start() claims an atomic flag so any later call only logs and
 * returns false, runs the request's first stop and the restart arming on the caller's thread, then
 * hands runSteps to a worker thread. runSteps calls the hooks in a fixed order, passing window,
 * tray, word-capture, meeting and device work to the GUI thread and keeping the saves' wait on the
 * worker. The hooks are function objects behind a mutex, copied once per start, so setHooks during
 * a quit does not change it. The running flag stays true from start until the steps end; reset()
 * restores the default hooks and clears both flags.
 */
#include "form/QuitSequence.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "Util.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/GuiThread.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/PluginLoader.h"
#include "util/RestartHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSystemTrayIcon>
#include <QWidget>

#include <atomic>

namespace {

// startedFlag stays true after the first start until reset(); runningFlag is true only while a
// sequence is under way.
std::atomic<bool> startedFlag{false};
std::atomic<bool> runningFlag{false};

QMutex& hooksLock() {
    static QMutex lock;
    return lock;
}

// Made from defaultHooks() on first use; setHooks replaces it under hooksLock().
QuitSequence::Hooks& installedHooks() {
    static QuitSequence::Hooks hooks = QuitSequence::defaultHooks();
    return hooks;
}

// A copy is taken under the lock, so a sequence keeps the hooks it started with.
QuitSequence::Hooks currentHooks() {
    QMutexLocker lock(&hooksLock());
    return installedHooks();
}

void onGui(const char* step, const std::function<void()>& work) {
    // When the GUI thread refuses the work, that step is skipped and logged, and the steps after
    // it still run.
    if (!runOnGuiThread(work))
        QLOG_WARN() << "Quit: the GUI thread took no more work, skipped" << step;
}

// Steps 8 and 9 on the GUI thread, after the timers that read the map have stopped: each
// context leaves through the run environment, which deletes it here once no pin holds it.
void releaseDevices(const QuitSequence::Hooks& hooks, bool bluetoothStep) {
    QMap<QString, DeviceContext*> contexts;
    {
        // The map is copied under the lock and the lock is released again, so retireContext runs
        // without holding it.
        QMutexLocker lock(&RunEnv::deviceLock());
        contexts = RunEnv::deviceContexts;
    }
    // A context stored under several keys is retired only once.
    QSet<DeviceContext*> done;
    for (DeviceContext* context : qAsConst(contexts)) {
        if (!context || done.contains(context))
            continue;
        done.insert(context);
        // The Bluetooth link is closed only when the request asks for it, the hook is set and the
        // device is a Bluetooth one.
        if (bluetoothStep && context->device && context->device->isBluetooth() &&
            hooks.disconnectBluetooth)
            hooks.disconnectBluetooth(context->device->bleDevice.deviceId);
        RunEnv::retireContext(context);
    }
    // The map is cleared only after every context has been retired.
    QMutexLocker lock(&RunEnv::deviceLock());
    RunEnv::deviceContexts.clear();
}

void runSteps(const QuitSequence::Request& request, const QuitSequence::Hooks& hooks) {
    onGui("hiding", [&request] {
        if (request.window)
            request.window->hide();
        if (request.tray)
            request.tray->hide();
    });
    // A hook left empty is skipped, so a caller of setHooks can leave out any step.
    if (hooks.quitUpgradeService)
        hooks.quitUpgradeService();
    QLOG_DEBUG() << "Quit";
    if (hooks.clearRegistry)
        hooks.clearRegistry();
    QLOG_DEBUG() << "Quit";
    if (hooks.saveAll)
        hooks.saveAll();
    if (hooks.stopWordCapture)
        onGui("word capture", hooks.stopWordCapture);
    if (hooks.markOpened)
        hooks.markOpened();
    // Before the wait, so that it covers them: their devices go right after it.
    if (hooks.endMeetings)
        onGui("meetings", hooks.endMeetings);
    // Off the GUI thread, which keeps serving the saves' record posts meanwhile.
    if (hooks.waitForSaves)
        hooks.waitForSaves();
    QLOG_DEBUG() << "Quit";
    onGui("devices", [&] { releaseDevices(hooks, request.bluetoothStep); });
    // This last GUI step schedules the window's deletion, clears the running flag, leaves the
    // event loop and then runs the request's afterQuit.
    onGui("event loop", [&request, &hooks] {
        if (request.window)
            request.window->deleteLater();
        runningFlag = false;
        if (hooks.leaveEventLoop)
            hooks.leaveEventLoop();
        if (request.afterQuit)
            request.afterQuit();
    });
    // Cleared here as well, so running() turns false even when the last GUI step was skipped.
    runningFlag = false;
}

} // namespace

QuitSequence::Hooks QuitSequence::defaultHooks() {
    Hooks hooks;
    hooks.quitUpgradeService = [] { UpgradeHelper::instance()->quitUpgradeService(); };
    hooks.clearRegistry = [] { IDistributor::instance().clear(); };
    hooks.saveAll = [] { DeviceConfigHelper::instance()->saveAll(); };
    hooks.stopWordCapture = [] { GetwordTranslateImpl::instance()->stop(); };
    hooks.markOpened = [] {
        AppConfig& config = Configurations::get()->appConfig;
        if (config.isFirstOpened)
            config.setFirstOpened(false);
    };
    hooks.endMeetings = [] { SpeakerFuncImpl::stopAllNow(); };
    // Both waits share one deadline: if the save thread used 300 ms of it, the audio saves get
    // kQuitWaitMs minus 300.
    hooks.waitForSaves = [] {
        const QDeadlineTimer deadline(SaveThread::kQuitWaitMs);
        SaveThread::waitForRunning(SaveThread::kQuitWaitMs);
        AudioRecordSave::waitForRunning(int(deadline.remainingTime()));
    };
    hooks.disconnectBluetooth = [](const QString& deviceId) {
        try {
            if (BlueToothHelperInteface* helper = PluginLoader::bluetoothHelper())
                helper->disconnectDevice(deviceId);
        } catch (const CommException& e) {
            // Without the plug-in there is nothing to close.
            QLOG_DEBUG() << "Quit: no Bluetooth plug-in," << e.what();
        }
    };
    hooks.armRestart = [] { RestartHelper::restartAfterQuit(); };
    hooks.leaveEventLoop = [] { QCoreApplication::quit(); };
    return hooks;
}

// Only the save and first-opened steps run here, on the caller's thread, and neither flag is
// touched.
void QuitSequence::saveWithoutDisplay() {
    const Hooks hooks = currentHooks();
    if (hooks.saveAll)
        hooks.saveAll();
    if (hooks.markOpened)
        hooks.markOpened();
}

void QuitSequence::setHooks(const Hooks& hooks) {
    QMutexLocker lock(&hooksLock());
    installedHooks() = hooks;
}

// Restores the default hooks and clears both flags, so start() can run again.
void QuitSequence::reset() {
    setHooks(defaultHooks());
    startedFlag = false;
    runningFlag = false;
}

bool QuitSequence::running() {
    return runningFlag.load();
}

bool QuitSequence::started() {
    return startedFlag.load();
}

bool QuitSequence::start(const Request& request) {
    // exchange both reads and sets the flag, so of two calls, even at the same time, only one goes
    // on.
    if (startedFlag.exchange(true)) {
        QLOG_DEBUG() << "Quit: already quitting";
        return false;
    }
    runningFlag = true;
    const Hooks hooks = currentHooks();
    // The waits of the worker's hand-overs end when the application quits.
    GuiThread::watchQuit();
    // stopFirst and the restart arming run on the caller's thread, before the worker starts.
    if (request.stopFirst)
        request.stopFirst();
    if (request.restart && hooks.armRestart)
        hooks.armRestart();
    // The request and the hooks are copied into the lambda, so the worker keeps its own copies
    // after this call returns.
    Util::runInThread([request, hooks] { runSteps(request, hooks); });
    return true;
}
