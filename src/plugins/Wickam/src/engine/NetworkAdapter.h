#pragma once

#include <QList>
#include <QString>

/// What the device id needs to know of one network adapter.
struct NetworkAdapter {
    QString hardwareAddress;
    bool up = false;
    bool running = false;
    bool loopback = false;

    /// The computer's adapters in the order the system reports them.
    static QList<NetworkAdapter> systemAdapters();
};
