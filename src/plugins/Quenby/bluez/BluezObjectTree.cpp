/*
 * Holds a snapshot of the daemon's objects: for each path, each interface with its properties. The
 * snapshot is built from one GetManagedObjects reply and extended by later additions. From it the
 * code derives device ids from adapter and device addresses, lists paired devices that look like
 * LE devices, and maps ids back to paths. Paths are parsed at their last "/dev_" part, and the
 * helpers give empty results for paths without one.
 */
#include "BluezObjectTree.h"

#include "CommException.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

const QString BluezObjectTree::Service = QStringLiteral("org.bluez");
const QString BluezObjectTree::DeviceInterface = QStringLiteral("org.bluez.Device1");
const QString BluezObjectTree::AdapterInterface = QStringLiteral("org.bluez.Adapter1");

BluezObjectTree BluezObjectTree::fetch(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        throw CommException(QStringLiteral("system bus not reachable"));
    QDBusMessage request = QDBusMessage::createMethodCall(
        Service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    // Blocks the caller for up to timeoutMs. An error or timeout comes back as a non-reply
    // message, whose error text goes into the exception.
    const QDBusMessage reply = bus.call(request, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw CommException(QStringLiteral("Bluetooth daemon: ") + reply.errorMessage());
    return fromReply(reply.arguments().constFirst());
}

// Expects a map from object path to a map from interface to properties. Any other shape yields an
// empty tree instead of an error.
BluezObjectTree BluezObjectTree::fromReply(const QVariant& reply) {
    BluezObjectTree tree;
    if (!reply.canConvert<QDBusArgument>())
        return tree;
    const QDBusArgument argument = reply.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::MapType)
        return tree;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        // The inner map is read inside the outer entry. The begin and end calls must pair in this
        // order to keep the cursor aligned.
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString interface;
            QVariantMap properties;
            argument >> interface >> properties;
            argument.endMapEntry();
            tree.add(path.path(), interface, properties);
        }
        argument.endMap();
        argument.endMapEntry();
    }
    argument.endMap();
    return tree;
}

// Both addresses are lowercased, so case does not change the id. Adapter "AA:BB:CC:DD:EE:FF" and
// device "11:22:33:44:55:66" give "BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff-11:22:33:44:55:66".
QString BluezObjectTree::deviceId(const QString& adapterAddress, const QString& deviceAddress) {
    return QStringLiteral("BluetoothLE#BluetoothLE") + adapterAddress.toLower() + QLatin1Char('-') +
           deviceAddress.toLower();
}

QString BluezObjectTree::addressFromPath(const QString& path) {
    // For a GATT child path below a device, the text after "/dev_" is longer than 17 characters,
    // so the result is empty.
    const int at = path.lastIndexOf(QStringLiteral("/dev_"));
    if (at < 0)
        return QString();
    // Skips the five characters of "/dev_". Six hex pairs with separators make 17 characters, so
    // "AA_BB_CC_DD_EE_FF" becomes "AA:BB:CC:DD:EE:FF".
    QString address = path.mid(at + 5);
    if (address.size() != 17)
        return QString();
    return address.replace(QLatin1Char('_'), QLatin1Char(':'));
}

QString BluezObjectTree::adapterPathOf(const QString& devicePath) {
    const int at = devicePath.lastIndexOf(QStringLiteral("/dev_"));
    // Keeps everything before the device part: "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" gives
    // "/org/bluez/hci0".
    return at < 0 ? QString() : devicePath.left(at);
}

void BluezObjectTree::add(const QString& path, const QString& interface,
                          const QVariantMap& properties) {
    // Adding the same interface again for a path replaces its properties.
    m_objects[path][interface] = properties;
}

QVariantMap BluezObjectTree::deviceProperties(const QString& path) const {
    return m_objects.value(path).value(DeviceInterface);
}

QString BluezObjectTree::adapterAddress(const QString& adapterPath) const {
    // Empty when the path, the adapter interface or its Address property is missing.
    return m_objects.value(adapterPath)
        .value(AdapterInterface)
        .value(QStringLiteral("Address"))
        .toString();
}

BleDeviceEntry BluezObjectTree::entryFor(const QString& devicePath) const {
    const QVariantMap device = deviceProperties(devicePath);
    const QString address = device.value(QStringLiteral("Address")).toString();
    const QString adapter = adapterAddress(adapterPathOf(devicePath));
    // An id needs both addresses. Otherwise the entry is empty, and callers skip it by its empty
    // id.
    if (address.isEmpty() || adapter.isEmpty())
        return BleDeviceEntry();
    QString name = device.value(QStringLiteral("Name")).toString();
    // Falls back to Alias when the device has no Name.
    if (name.isEmpty())
        name = device.value(QStringLiteral("Alias")).toString();
    return BleDeviceEntry{deviceId(adapter, address), name};
}

QVector<BleDeviceEntry> BluezObjectTree::pairedLeDevices() const {
    QVector<BleDeviceEntry> entries;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        const QVariantMap device = it.value().value(DeviceInterface);
        if (device.isEmpty() || !device.value(QStringLiteral("Paired")).toBool())
            continue;
        // Classic-only devices announce a device class; LE devices do not, or use a random
        // address, or already show GATT objects below them.
        const bool random =
            device.value(QStringLiteral("AddressType")).toString() == QLatin1String("random");
        bool hasGatt = false;
        const QString prefix = it.key() + QLatin1Char('/');
        // Keys are sorted, so every path below this device follows lowerBound(prefix) in one run.
        // The loop stops at the first path outside it.
        for (auto child = m_objects.lowerBound(prefix);
             child != m_objects.cend() && child.key().startsWith(prefix); ++child) {
            if (child.value().contains(QStringLiteral("org.bluez.GattService1"))) {
                hasGatt = true;
                break;
            }
        }
        // A device is dropped only when it has a Class, a non-random address and no GATT service
        // below it.
        if (!random && !hasGatt && device.contains(QStringLiteral("Class")))
            continue;
        const BleDeviceEntry entry = entryFor(it.key());
        if (!entry.id.isEmpty())
            entries.append(entry);
    }
    return entries;
}

QString BluezObjectTree::pathOf(const QString& id) const {
    // A linear scan that rebuilds each device's id. The result is empty when no device matches.
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        if (it.value().contains(DeviceInterface) && entryFor(it.key()).id == id)
            return it.key();
    }
    return QString();
}
