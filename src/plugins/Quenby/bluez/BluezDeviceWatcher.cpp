/*
 * Keeps subscribers informed of the daemon's devices appearing, disappearing and changing. It
 * listens on the system bus to the object manager's add and remove signals and to property
 * changes. Starting happens once, as a blocking call on the Bluetooth thread, and the slots then
 * run there. They update the known object tree, turn paths into device ids and pass each event to
 * copies of the handler lists, which any thread may extend under the mutex.
 */
#include "BluezDeviceWatcher.h"

#include "BluezBleThread.h"
#include "CommException.h"
#include "QsLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>

namespace {
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

BluezDeviceWatcher::BluezDeviceWatcher(std::shared_ptr<BluezBleThread> thread,
                                       BluezObjectTree known)
    : QObject(thread->context()), m_thread(std::move(thread)), m_known(std::move(known)) {}

void BluezDeviceWatcher::subscribeAdded(EntryHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_added.push_back(std::move(handler));
}

void BluezDeviceWatcher::subscribeUpdated(EntryHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updated.push_back(std::move(handler));
}

void BluezDeviceWatcher::subscribeRemoved(EntryHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_removed.push_back(std::move(handler));
}

void BluezDeviceWatcher::start() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set before the bus work, so a second start throws even when the first one
        // failed on the bus.
        if (m_started)
            throw CommException(QStringLiteral("device watcher already started"));
        m_started = true;
    }
    // Runs on the Bluetooth thread, where this object lives. call throws if that thread gives no
    // answer within the time limit.
    const bool ok = m_thread->call<bool>(QStringLiteral("device watcher start"), [this] {
        QDBusConnection bus = QDBusConnection::systemBus();
        bool connected = bus.connect(BluezObjectTree::Service, QStringLiteral("/"), kObjectManager,
                                     QStringLiteral("InterfacesAdded"), this,
                                     SLOT(onInterfacesAdded(QDBusMessage)));
        connected &= bus.connect(BluezObjectTree::Service, QStringLiteral("/"), kObjectManager,
                                 QStringLiteral("InterfacesRemoved"), this,
                                 SLOT(onInterfacesRemoved(QDBusMessage)));
        // An empty path matches every object of the daemon, so property changes of all devices
        // reach the slot.
        connected &= bus.connect(BluezObjectTree::Service, QString(), kProperties,
                                 QStringLiteral("PropertiesChanged"), this,
                                 SLOT(onPropertiesChanged(QDBusMessage)));
        return connected;
    });
    if (!ok)
        throw CommException(QStringLiteral("device watcher: system bus not reachable"));
}

void BluezDeviceWatcher::dispatch(const std::vector<EntryHandler>& handlers,
                                  const BleDeviceEntry& entry) {
    // Handlers run on a copy taken under the lock. They therefore run unlocked, can subscribe
    // again without deadlock, and other threads can subscribe meanwhile.
    std::vector<EntryHandler> copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copy = handlers;
    }
    for (const EntryHandler& handler : copy)
        handler(entry);
}

// Example: "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" gives address "AA:BB:CC:DD:EE:FF" and adapter
// path "/org/bluez/hci0". With that adapter's Address known, deviceId builds the same id that
// entryFor gives. The result is empty for a non-device path or an unknown adapter.
QString BluezDeviceWatcher::idOfPath(const QString& path) const {
    const QString address = BluezObjectTree::addressFromPath(path);
    const QString adapter = m_known.adapterAddress(BluezObjectTree::adapterPathOf(path));
    if (address.isEmpty() || adapter.isEmpty())
        return QString();
    return BluezObjectTree::deviceId(adapter, address);
}

void BluezDeviceWatcher::onInterfacesAdded(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Argument 0 is the object path; argument 1 is the map from interface to properties.
    if (arguments.size() < 2 || !arguments.at(1).canConvert<QDBusArgument>()) {
        QLOG_WARN() << "Bluetooth daemon sent a malformed InterfacesAdded";
        return;
    }
    const QString path = arguments.at(0).value<QDBusObjectPath>().path();
    const QDBusArgument argument = arguments.at(1).value<QDBusArgument>();
    bool isDevice = false;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QString interface;
        QVariantMap properties;
        argument >> interface >> properties;
        argument.endMapEntry();
        // Every interface is recorded, adapters included, so later paths under a new adapter can
        // be resolved.
        m_known.add(path, interface, properties);
        isDevice |= interface == BluezObjectTree::DeviceInterface;
    }
    argument.endMap();
    if (!isDevice)
        return;
    const BleDeviceEntry entry = m_known.entryFor(path);
    // An empty id means the device or adapter address is not known yet, and then no event is sent.
    if (!entry.id.isEmpty())
        dispatch(m_added, entry);
}

void BluezDeviceWatcher::onInterfacesRemoved(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString path = arguments.at(0).value<QDBusObjectPath>().path();
    // Argument 1 lists the removed interface names; only removal of the device interface counts.
    if (!arguments.at(1).toStringList().contains(BluezObjectTree::DeviceInterface))
        return;
    // The id is rebuilt from the path and the known adapter, and the entry carries no name.
    const QString id = idOfPath(path);
    if (!id.isEmpty())
        dispatch(m_removed, BleDeviceEntry{id, QString()});
}

void BluezDeviceWatcher::onPropertiesChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Argument 0 names the interface whose properties changed; message.path() gives the object.
    if (arguments.isEmpty() || arguments.at(0).toString() != BluezObjectTree::DeviceInterface)
        return;
    const QString id = idOfPath(message.path());
    if (!id.isEmpty())
        dispatch(m_updated, BleDeviceEntry{id, QString()});
}
