/*
 * Implements BlePlatform by running each blocking call as a labelled job on one shared
 * BluezBleThread through call, bounded by that thread's time limit. Device lists, watchers and
 * links each read a fresh BluezObjectTree snapshot, and selector arguments are ignored.
 */
#include "BluezBlePlatform.h"

#include "BluezBleThread.h"
#include "BluezDeviceLink.h"
#include "BluezDeviceWatcher.h"
#include "BluezObjectTree.h"
#include "CommException.h"

#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>

BluezBlePlatform::BluezBlePlatform(int timeoutMs)
    : m_thread(std::make_shared<BluezBleThread>(timeoutMs)) {}

BluezBlePlatform::~BluezBlePlatform() = default;

// True when Qt lists at least one local adapter.
bool BluezBlePlatform::hasDefaultAdapter() {
    return m_thread->call<bool>(QStringLiteral("Bluetooth adapter"),
                                [] { return !QBluetoothLocalDevice::allDevices().isEmpty(); });
}

QString BluezBlePlatform::deviceSelector() {
    // The daemon's paired Bluetooth LE devices; there is no query language to pass on.
    return QStringLiteral("org.bluez.Device1 Paired LE");
}

QVector<BleDeviceEntry> BluezBlePlatform::findAllDevices(const QString&) {
    const int timeoutMs = m_thread->timeoutMs();
    return m_thread->call<QVector<BleDeviceEntry>>(
        QStringLiteral("Bluetooth device list"),
        [timeoutMs] { return BluezObjectTree::fetch(timeoutMs).pairedLeDevices(); });
}

std::shared_ptr<BleDeviceWatcher> BluezBlePlatform::createWatcher(const QString&) {
    // Each job holds its own reference to the thread object, keeping it alive as long as the job
    // exists, even if this platform goes first.
    std::shared_ptr<BluezBleThread> thread = m_thread;
    // Built inside a job, so the watcher lives on the thread and takes its first snapshot there.
    BluezDeviceWatcher* watcher =
        m_thread->call<BluezDeviceWatcher*>(QStringLiteral("device watcher"), [thread] {
            return new BluezDeviceWatcher(thread, BluezObjectTree::fetch(thread->timeoutMs()));
        });
    // The object belongs to the thread's context; deleting it from here would cross threads.
    return std::shared_ptr<BleDeviceWatcher>(
        watcher, [](BleDeviceWatcher* w) { static_cast<BluezDeviceWatcher*>(w)->deleteLater(); });
}

std::shared_ptr<BleDeviceLink> BluezBlePlatform::openDevice(const QString& id) {
    std::shared_ptr<BluezBleThread> thread = m_thread;
    return m_thread->call<std::shared_ptr<BleDeviceLink>>(
        QStringLiteral("open ") + id, [thread, id]() -> std::shared_ptr<BleDeviceLink> {
            // Each open reads a fresh snapshot; an id missing from it ends the job with
            // CommException.
            const BluezObjectTree tree = BluezObjectTree::fetch(thread->timeoutMs());
            const QString path = tree.pathOf(id);
            if (path.isEmpty())
                throw CommException(QStringLiteral("no such Bluetooth device: ") + id);
            const QVariantMap properties = tree.deviceProperties(path);
            // The remote address comes from the device's Address property and the local one from
            // the adapter path derived from the device path. Connected gives the link's starting
            // state.
            const QBluetoothAddress remote(properties.value(QStringLiteral("Address")).toString());
            const QBluetoothAddress local(
                tree.adapterAddress(BluezObjectTree::adapterPathOf(path)));
            return std::make_shared<BluezDeviceLink>(
                thread, path, remote, local,
                properties.value(QStringLiteral("Connected")).toBool());
        });
}

QUuid BluezBlePlatform::clientConfigurationDescriptorUuid() const {
    return QBluetoothUuid(QBluetoothUuid::ClientCharacteristicConfiguration);
}
