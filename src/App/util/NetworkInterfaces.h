#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The machine's network interfaces as plain records, and the choices made over them, so the
/// choices can be checked on any list and not only on the machine's own.
class NetworkInterfaces {
public:
    struct Entry {
        QString humanReadableName;
        /// Six two-digit hexadecimal groups joined by colons.
        QString hardwareAddress;
        /// QNetworkInterface::InterfaceFlags as a number.
        int flags = 0;
        /// IPv4 addresses as text; other protocols are left out.
        QStringList ipv4Addresses;
        /// A software interface (bridge, veth pair, container or VPN link): the system lists
        /// it under its virtual devices. Its address names no machine.
        bool isVirtual = false;
    };

    /// Up, running, broadcast- and multicast-capable, and nothing else.
    static constexpr int PhysicalFlags = 0x27;

    /// The interfaces the network layer lists, in its order.
    static QList<Entry> system();
    /// The hardware address of the first entry that is up, running, no loopback and no
    /// software interface of this system (bridges, veth, docker and the like); "" if none.
    static QString firstMacAddress(const QList<Entry>& entries);
    /// Whether an entry is one of the system's software interfaces, by its flag or its name.
    static bool isVirtualInterface(const Entry& entry);
    /// IPv4 addresses of the physical entries, without virtual adapters and 127.0.0.1.
    static QStringList physicalIpv4Addresses(const QList<Entry>& entries);
};
