/*
 * Copies, for each interface the system reports, its hardware address and its up, running and
 * loopback flags. Every interface is kept, loopback included, so getMacAddress does the choosing.
 */
#include "engine/NetworkAdapter.h"

#include <QNetworkInterface>

QList<NetworkAdapter> NetworkAdapter::systemAdapters() {
    QList<NetworkAdapter> out;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = nic.flags();
        NetworkAdapter adapter;
        adapter.hardwareAddress = nic.hardwareAddress();
        adapter.up = flags.testFlag(QNetworkInterface::IsUp);
        adapter.running = flags.testFlag(QNetworkInterface::IsRunning);
        adapter.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        out.append(adapter);
    }
    return out;
}
