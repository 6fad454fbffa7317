/*
 * Replaces the hidapi calls behind HidBackend with scripted ones, and installs itself as the
 * current backend for as long as it lives. Tests add entries for enumeration, queue reports per
 * path, and script replies to writes. Opened handles are pointers to internal Device records that
 * carry only the path, so every read, write and close is keyed by path. One mutex guards all the
 * state. A condition variable wakes blocked reads when a report or reply arrives. Create it before
 * the code under test asks HidBackend for the current backend, and set afterWrite before any
 * writer starts.
 */
#pragma once

#include "logic/common/HidBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hidtest {

/// One scripted HID interface as the enumeration lists it.
struct FakeEntry {
    // enumerate copies these into hid_device_info; every number except interfaceNumber is narrowed
    // to unsigned short there.
    std::string path;
    int vendorId = 0;
    int productId = 0;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
    int usagePage = 0;
    int usage = 0;
    int interfaceNumber = 0;
    int releaseNumber = 0;
};

/// Stands in for hidapi: scripted interfaces, a report queue per opened path (an empty queue
/// waits out the read timeout, a scripted negative result is a failed read), and a record of
/// every write and close. Installed for its lifetime.
class FakeHidBackend : public HidBackend {
public:
    FakeHidBackend() { HidBackend::install(this); }
    // Uninstalls only if it is still the current backend, so a backend installed later stays in
    // place.
    ~FakeHidBackend() override {
        if (&HidBackend::current() == this)
            HidBackend::install(nullptr);
        // Frees the enumeration lists that were never handed back to freeEnumeration.
        for (hid_device_info* list : m_lists)
            freeList(list);
    }

    void addEntry(FakeEntry entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    void clearEntries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    /// Paths whose open fails.
    void refuseOpen(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.push_back(path);
    }

    /// Paths whose open fails for lack of permission.
    void denyOpen(const std::string& path) {
        // Goes into both lists, so open returns null and openDenied reports true; a path from
        // refuseOpen fails open but openDenied stays false for it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.push_back(path);
        m_denied.push_back(path);
    }

    /// A report for the path's next read (64 bytes: the given ones, then zeros).
    void queueReport(const std::string& path, const std::vector<int>& bytes) {
        // For example, bytes {1, 2} become 01 02 followed by 62 zeros, and the read returns 64.
        // Bytes past the 64th are dropped, and each int keeps only what fits in a char.
        QByteArray report(64, '\0');
        for (size_t i = 0; i < bytes.size() && i < 64; ++i)
            report[int(i)] = char(bytes[i]);
        queue(path, {int(report.size()), report});
    }
    /// A read that returns this result (negative: the device is gone).
    void queueResult(const std::string& path, int result) { queue(path, {result, QByteArray()}); }

    QList<QByteArray> writes(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_writes.find(path);
        return found == m_writes.end() ? QList<QByteArray>() : found->second;
    }
    int closes(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_closes.find(path);
        return found == m_closes.end() ? 0 : found->second;
    }
    int opens(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_opens.find(path);
        return found == m_opens.end() ? 0 : found->second;
    }
    /// True once every queued report of the path has been read.
    bool drained(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_queues.find(path);
        // A path that never had anything queued counts as drained.
        return found == m_queues.end() || found->second.empty();
    }

    /// From now on every write of the request to the path queues the reply for its next read,
    /// so only a read after the request can see it.
    void replyTo(const std::string& path, const QByteArray& request, const QByteArray& reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every scripted pair whose request matches a write queues its reply, in the order the
        // pairs were added; earlier writes are not replayed.
        m_replies[path].push_back({request, reply});
    }
    /// The most reads of one path that were in progress at once (hidapi allows one reader).
    int mostConcurrentReads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostReading;
    }

    /// How many enumerations were asked for.
    int enumerations() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_enumerations;
    }

    // A zero vendor or product id matches any entry. The list follows the order of the entries,
    // and when nothing matches the result is null and nothing is tracked.
    hid_device_info* enumerate(unsigned short vendorId, unsigned short productId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_enumerations;
        hid_device_info* head = nullptr;
        hid_device_info** tail = &head;
        for (const FakeEntry& entry : m_entries) {
            if ((vendorId && entry.vendorId != vendorId) ||
                (productId && entry.productId != productId))
                continue;
            // Value-initialised, so next and any unset fields start as zero or null.
            auto* info = new hid_device_info{};
            info->path = copy(entry.path);
            info->vendor_id = static_cast<unsigned short>(entry.vendorId);
            info->product_id = static_cast<unsigned short>(entry.productId);
            info->serial_number = copy(entry.serial);
            info->release_number = static_cast<unsigned short>(entry.releaseNumber);
            info->manufacturer_string = copy(entry.manufacturer);
            info->product_string = copy(entry.product);
            info->usage_page = static_cast<unsigned short>(entry.usagePage);
            info->usage = static_cast<unsigned short>(entry.usage);
            info->interface_number = entry.interfaceNumber;
            *tail = info;
            // Keeping a pointer to the last next field appends each new node without walking the
            // list.
            tail = &info->next;
        }
        if (head)
            m_lists.push_back(head);
        return head;
    }
    void freeEnumeration(hid_device_info* list) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A list this backend did not hand out, or one already freed, is ignored.
        for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
            if (*it == list) {
                m_lists.erase(it);
                freeList(list);
                return;
            }
        }
    }
    hid_device* open(const char* path) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string name = path ? path : "";
        // Every attempt is counted, refused ones too; a null path counts under the empty name.
        ++m_opens[name];
        for (const std::string& refused : m_refused) {
            if (refused == name)
                return nullptr;
        }
        // Each successful open gets its own Device, which lives until the backend is destroyed.
        // Its handle therefore stays usable after close.
        m_devices.push_back(std::make_unique<Device>(Device{name}));
        return reinterpret_cast<hid_device*>(m_devices.back().get());
    }
    bool openDenied(const char* path) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string name = path ? path : "";
        return std::find(m_denied.begin(), m_denied.end(), name) != m_denied.end();
    }
    int read(hid_device* device, unsigned char* data, size_t length, int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::string& path = deviceOf(device)->path;
        // Counts the readers in progress on this path so mostConcurrentReads can report
        // overlapping reads.
        const int reading = ++m_reading[path];
        m_mostReading = std::max(m_mostReading, reading);
        auto& queue = m_queues[path];
        if (queue.empty()) {
            // wait_for releases the lock while it waits, so queue and record can add a report. The
            // predicate absorbs spurious wakeups, and the wait gives up after timeoutMs.
            m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return !m_queues[path].empty(); });
        }
        --m_reading[path];
        auto& ready = m_queues[path];
        // A timeout with nothing queued returns 0, as hidapi does when no report arrives.
        if (ready.empty())
            return 0;
        const Read next = ready.front();
        ready.pop_front();
        // Copies at most the caller's length but returns the scripted result. A 64-byte report
        // read into a 32-byte buffer copies 32 bytes and returns 64. A queued negative result
        // copies nothing.
        const size_t count = std::min(length, size_t(next.bytes.size()));
        std::memcpy(data, next.bytes.constData(), count);
        return next.result;
    }
    int write(hid_device* device, const unsigned char* data, size_t length) override {
        const int written = record(device, data, length);
        // afterWrite runs after record has released the non-recursive mutex, so the callback may
        // call back into the backend, for example queueReport, without deadlocking.
        if (afterWrite)
            afterWrite(QByteArray(reinterpret_cast<const char*>(data), int(length)));
        return written;
    }
    /// Called on the writing thread after each write was recorded, outside the backend's lock;
    /// set before the writers start.
    std::function<void(const QByteArray&)> afterWrite;

private:
    int record(hid_device* device, const unsigned char* data, size_t length) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string& path = deviceOf(device)->path;
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(length));
        m_writes[path].append(bytes);
        bool replied = false;
        // Compares the whole written buffer, byte for byte, with each scripted request for this
        // path.
        for (const auto& [request, reply] : m_replies[path]) {
            if (request == bytes) {
                m_queues[path].push_back(Read{int(reply.size()), reply});
                replied = true;
            }
        }
        // Wakes readers only when this write actually queued a reply.
        if (replied)
            m_arrived.notify_all();
        // Every write reports the full length as written.
        return int(length);
    }

public:
    void close(hid_device* device) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only counts the close; the Device stays allocated, so a later read or write through the
        // same handle still resolves its path.
        ++m_closes[deviceOf(device)->path];
    }
    // Fixed answers: every error has the same text, and product and serial strings are empty.
    QString lastError(hid_device*) override { return QStringLiteral("fake error"); }
    QString productString(hid_device*) override { return QString(); }
    QString serialString(hid_device*) override { return QString(); }

private:
    struct Device {
        std::string path;
    };
    struct Read {
        int result = 0;
        QByteArray bytes;
    };

    static Device* deviceOf(hid_device* device) { return reinterpret_cast<Device*>(device); }
    // Copies include the terminator; freeList releases them with delete[].
    static char* copy(const std::string& text) {
        char* result = new char[text.size() + 1];
        std::memcpy(result, text.c_str(), text.size() + 1);
        return result;
    }
    static wchar_t* copy(const std::wstring& text) {
        wchar_t* result = new wchar_t[text.size() + 1];
        std::wmemcpy(result, text.c_str(), text.size() + 1);
        return result;
    }
    static void freeList(hid_device_info* list) {
        while (list) {
            hid_device_info* next = list->next;
            delete[] list->path;
            delete[] list->serial_number;
            delete[] list->manufacturer_string;
            delete[] list->product_string;
            delete list;
            list = next;
        }
    }
    void queue(const std::string& path, Read read) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queues[path].push_back(std::move(read));
        }
        // Notifies after the lock is released, so a woken reader can take the mutex at once.
        m_arrived.notify_all();
    }

    // Guards every container below, including the reply scripts that record consults.
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<FakeEntry> m_entries;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_denied;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<hid_device_info*> m_lists;
    std::map<std::string, std::deque<Read>> m_queues;
    std::map<std::string, QList<QByteArray>> m_writes;
    std::map<std::string, int> m_closes;
    std::map<std::string, int> m_reading;
    std::map<std::string, std::vector<std::pair<QByteArray, QByteArray>>> m_replies;
    // Only ever rises; it records the most overlapping reads on any single path.
    int m_mostReading = 0;
    std::map<std::string, int> m_opens;
    int m_enumerations = 0;
};

} // namespace hidtest
