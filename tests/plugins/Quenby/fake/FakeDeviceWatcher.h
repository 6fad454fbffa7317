/*
 * A BleDeviceWatcher whose three events are fired by the test; handlers are kept in one list per
 * event and run on the firing thread.
 */
#pragma once

#include "CommException.h"
#include "platform/BleDeviceWatcher.h"

#include <mutex>
#include <vector>

/// A scripted device watcher; refuses a second start, as the system's does.
class FakeDeviceWatcher : public BleDeviceWatcher {
public:
    void subscribeAdded(EntryHandler handler) override { add(m_added, std::move(handler)); }
    void subscribeUpdated(EntryHandler handler) override { add(m_updated, std::move(handler)); }
    void subscribeRemoved(EntryHandler handler) override { add(m_removed, std::move(handler)); }
    void start() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Post-increment: the first start sees 0 and passes, the second sees 1 and throws, and the
        // count still grows, so starts() counts refused starts too.
        if (m_starts++ > 0)
            throw CommException(QStringLiteral("watcher already started"));
    }

    void fireAdded(const BleDeviceEntry& entry) { fire(m_added, entry); }
    void fireUpdated(const BleDeviceEntry& entry) { fire(m_updated, entry); }
    void fireRemoved(const BleDeviceEntry& entry) { fire(m_removed, entry); }
    int starts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts;
    }

private:
    void add(std::vector<EntryHandler>& list, EntryHandler handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        list.push_back(std::move(handler));
    }
    void fire(const std::vector<EntryHandler>& list, const BleDeviceEntry& entry) {
        // Handlers are copied under the lock and called after it is released, so a handler may
        // subscribe or fire again without deadlock.
        std::vector<EntryHandler> copy;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            copy = list;
        }
        for (const EntryHandler& handler : copy)
            handler(entry);
    }

    mutable std::mutex m_mutex;
    std::vector<EntryHandler> m_added, m_updated, m_removed;
    int m_starts = 0;
};
