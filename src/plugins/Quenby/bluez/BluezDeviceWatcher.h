#pragma once

#include "BluezObjectTree.h"
#include "platform/BleDeviceWatcher.h"

#include <QDBusMessage>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

class BluezBleThread;

/// Follows the daemon's device objects: new ones, removed ones and property changes.
class BluezDeviceWatcher : public QObject, public BleDeviceWatcher {
    Q_OBJECT
public:
    /// Made on the Bluetooth thread, with the objects known at that moment.
    BluezDeviceWatcher(std::shared_ptr<BluezBleThread> thread, BluezObjectTree known);

    void subscribeAdded(EntryHandler handler) override;
    void subscribeUpdated(EntryHandler handler) override;
    void subscribeRemoved(EntryHandler handler) override;
    void start() override;

private slots:
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);
    void onPropertiesChanged(const QDBusMessage& message);

private:
    void dispatch(const std::vector<EntryHandler>& handlers, const BleDeviceEntry& entry);
    QString idOfPath(const QString& path) const;

    std::shared_ptr<BluezBleThread> m_thread;
    BluezObjectTree m_known;
    std::mutex m_mutex;
    std::vector<EntryHandler> m_added;
    std::vector<EntryHandler> m_updated;
    std::vector<EntryHandler> m_removed;
    bool m_started = false;
};
