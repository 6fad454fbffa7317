/*
 * Copies Qt's interface list into plain Entry records and picks from them a MAC address for the
 * machine and its physical IPv4 addresses. Only system touches the machine; the other three
 * functions work on any list, so they can be fed made-up entries. The two pickers apply different
 * tests. firstMacAddress uses flag bits and isVirtualInterface, while physicalIpv4Addresses uses
 * exact flags and two name prefixes.
 */
#include "util/NetworkInterfaces.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

QList<NetworkInterfaces::Entry> NetworkInterfaces::system() {
    QList<Entry> entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& item : interfaces) {
        Entry entry;
        entry.humanReadableName = item.humanReadableName();
        entry.hardwareAddress = item.hardwareAddress();
        entry.flags = int(item.flags());
        // Physical adapters sit under their bus in sysfs; software ones under "virtual".
        const QString device =
            QFileInfo(QStringLiteral("/sys/class/net/") + item.name()).canonicalFilePath();
        entry.isVirtual = device.startsWith(QLatin1String("/sys/devices/virtual/"));
        const auto addresses = item.addressEntries();
        for (const QNetworkAddressEntry& address : addresses) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entry.ipv4Addresses.append(address.ip().toString());
        }
        entries.append(entry);
    }
    return entries;
}

bool NetworkInterfaces::isVirtualInterface(const Entry& entry) {
    if (entry.isVirtual)
        return true;
    static const char* const prefixes[] = {"docker", "veth",    "br-",  "virbr", "lxcbr", "lxdbr",
                                           "cni",    "flannel", "vnet", "tun",   "tap",   "wg"};
    // The match is on the lowercased start of the name, so "Docker0" and "tun0" both count. A name
    // that only contains "veth" further on does not.
    const QString name = entry.humanReadableName.toLower();
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString NetworkInterfaces::firstMacAddress(const QList<Entry>& entries) {
    for (const Entry& entry : entries) {
        const int flags = entry.flags;
        // The first qualifying entry in list order wins, so the result depends on the order the
        // list arrives in.
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning) &&
            !(flags & QNetworkInterface::IsLoopBack) && !isVirtualInterface(entry))
            return entry.hardwareAddress;
    }
    return QString();
}

QStringList NetworkInterfaces::physicalIpv4Addresses(const QList<Entry>& entries) {
    QStringList out;
    for (const Entry& entry : entries) {
        const QString name = entry.humanReadableName.toLower();
        if (name.startsWith(QLatin1String("vmware network adapter")) ||
            name.startsWith(QLatin1String("npcap loopback adapter")))
            continue;
        // The flags must equal PhysicalFlags exactly, so an interface with any further flag, such
        // as loopback or point-to-point, is skipped.
        if (entry.flags != PhysicalFlags)
            continue;
        for (const QString& address : entry.ipv4Addresses) {
            if (address != QLatin1String("127.0.0.1"))
                out.append(address);
        }
    }
    return out;
}
