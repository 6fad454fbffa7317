#include "systems/LinuxSystemEvents.h"

#include "QsLog.h"
#include "systems/TerminationSignal.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <libudev.h>

namespace {

const char* const WatchedSubsystems[] = {"hidraw", "sound", "bluetooth"};

} // namespace

LinuxSystemEvents::LinuxSystemEvents(QObject* parent) : SystemEventSource(parent) {
    openUdev();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() ||
        !bus.connect(QStringLiteral("org.freedesktop.login1"),
                     QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool))))
        QLOG_WARN() << "No system bus: suspend and resume are not reported";

    // The quit routine owns the signal pipe; while this source lives a terminating signal is
    // the end of the session like any other.
    QPointer<LinuxSystemEvents> self(this);
    terminationsignal::setHandler([self] {
        if (self)
            emit self->shutdownRequested();
    });

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session manager asks us to save: we quit and never cancel the log-off.
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { emit shutdownRequested(); });
    }
}

LinuxSystemEvents::~LinuxSystemEvents() {
    terminationsignal::setHandler({});
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void LinuxSystemEvents::openUdev() {
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    bool ready = m_monitor != nullptr;
    for (const char* subsystem : WatchedSubsystems) {
        if (ready &&
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr) < 0)
            ready = false;
    }
    if (ready && udev_monitor_enable_receiving(m_monitor) < 0)
        ready = false;
    if (!ready) {
        QLOG_WARN() << "No udev monitor: device changes are not reported";
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readUdev(); });
}

void LinuxSystemEvents::readUdev() {
    bool changed = false;
    // Drain what is queued: one signal per wake-up, the debounce does the rest.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const QByteArray what = action ? QByteArray(action) : QByteArray();
        if (what == "add" || what == "remove" || what == "change")
            changed = true;
        udev_device_unref(device);
    }
    if (changed)
        emit devicesChanged();
}

void LinuxSystemEvents::onPrepareForSleep(bool start) {
    if (start)
        emit suspending(Suspend);
    else
        emit resumed();
}
