/*
 * Builds the single process-wide set of outside services with default implementations; the private
 * constructor runs once, on the first instance() call, and fills in every member. Defaults call
 * the platform and helper singletons directly, except audioInputNames, which reads back through
 * instance(). Members that need the main window, the page-window maker and the tab count, start as
 * placeholders.
 */
#include "device/DeviceServices.h"

#include "QsLog.h"
#include "systems/KeyInjector.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "systems/UrlOpener.h"
#include "util/AppHelper.h"
#include "util/Notices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThread>

#include <atomic>

DeviceServices::DeviceServices() {
    currentMSecs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    audioInputs = [] { return QAudioDeviceInfo::availableDevices(QAudio::AudioInput); };
    defaultAudioInput = [] { return QAudioDeviceInfo::defaultInputDevice(); };
    audioInputNames = [] {
        // Looked up at call time rather than captured, so a test that replaces audioInputs or
        // defaultAudioInput changes what this lists.
        DeviceServices& services = DeviceServices::instance();
        const QAudioDeviceInfo defaultInput = services.defaultAudioInput();
        QList<AudioInputInfo> infos;
        for (const QAudioDeviceInfo& device : services.audioInputs())
            infos.append({device.deviceName(), device.supportedCodecs(),
                          device.supportedSampleRates(), device == defaultInput});
        return infos;
    };
    audioInputDeviceNames = [] { return OsHelper::instance()->dumpAudioInputDevices(); };
    createPageWindow = [](const QString& url, const QString&, DeviceContext*,
                          const QSize&) -> WebWindow* {
        static std::atomic<bool> warned{false};
        // exchange(true) returns the previous value, so only the first call on any thread logs;
        // later calls return null without a word.
        if (!warned.exchange(true)) {
            QLOG_WARN() << "No page windows before the main window exists; not preloading" << url;
        }
        return nullptr;
    };
    // No Windows here: the version call is never found.
    osVersion = [] { return OsVersion{}; };
    macAddress = [] { return AppHelper::getMacAddress(); };
    // Key handling runs on listener threads; the notice is a widget of the GUI thread.
    showToast = [](int level, const QString& text, int msec) {
        QCoreApplication* app = QCoreApplication::instance();
        // With no application object there is no GUI thread to post to, so the notice is shown on
        // the caller's thread.
        if (!app || QThread::currentThread() == app->thread()) {
            notices::toast(level, text, msec);
            return;
        }
        // Queued on the application object, so the lambda runs on that object's thread; level,
        // text and msec are copied into it.
        QMetaObject::invokeMethod(
            app, [level, text, msec] { notices::toast(level, text, msec); }, Qt::QueuedConnection);
    };
    keyInjector = &KeyInjector::system();
    cloudDesktopInFront = [] { return AppHelper::isCTYunForground(); };
    webTabCount = [] { return 0; };
    openInBrowser = [](const QUrl& url) { return UrlOpener::system().open(url); };
}

DeviceServices& DeviceServices::instance() {
    static DeviceServices services;
    return services;
}
