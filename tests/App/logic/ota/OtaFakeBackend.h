#pragma once

#include "OtaDeviceModel.h"
#include "support/FakeHidBackend.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace otatest {

/// The hidapi stand-in with a firmware-update device behind one path: every write there is
/// parsed by the device model and its answer queued for the reader. It can fail writes, and
/// the device can vanish (reads fail at once, the presence probe finds nothing).
class OtaFakeBackend : public hidtest::FakeHidBackend {
public:
    explicit OtaFakeBackend(std::string otaPath = "ota") : m_otaPath(std::move(otaPath)) {}

    /// The device model; touch it only while no update runs, or under `lock()`.
    OtaDeviceModel device;
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_modelMutex); }

    /// The probe's answer to the firmware query (empty: silence).
    std::vector<int> probeAnswer;
    /// Result every write returns instead of the byte count (0: the byte count).
    std::atomic<int> writeResult{0};
    std::atomic<bool> gone{false};
    std::atomic<int> failedReads{0};

    int write(hid_device* handle, const unsigned char* data, size_t length) override {
        FakeHidBackend::write(handle, data, length);
        const std::string path = pathOf(handle);
        if (path == m_otaPath) {
            QByteArray answer;
            if (length == 5 && data[1] == 0x0A) {
                if (!probeAnswer.empty())
                    queueReport(path, probeAnswer);
            } else {
                std::lock_guard<std::mutex> guard(m_modelMutex);
                answer =
                    device.handle(QByteArray(reinterpret_cast<const char*>(data), int(length)));
            }
            if (!answer.isEmpty()) {
                std::vector<int> bytes(answer.begin(), answer.end());
                for (int& b : bytes)
                    b &= 0xFF;
                queueReport(path, bytes);
            }
        }
        const int forced = writeResult;
        return forced ? forced : int(length);
    }
    int read(hid_device* handle, unsigned char* data, size_t length, int timeoutMs) override {
        if (gone) {
            ++failedReads;
            return -1;
        }
        return FakeHidBackend::read(handle, data, length, timeoutMs);
    }
    QString productString(hid_device*) override { return QStringLiteral("OTA Pointer"); }
    QString serialString(hid_device*) override { return gone ? QString() : QStringLiteral("SN-1"); }
    hid_device* open(const char* path) override {
        hid_device* handle = FakeHidBackend::open(path);
        if (handle) {
            std::lock_guard<std::mutex> guard(m_pathsMutex);
            m_paths.emplace_back(handle, path);
        }
        return handle;
    }

private:
    std::string pathOf(hid_device* handle) {
        std::lock_guard<std::mutex> guard(m_pathsMutex);
        for (const auto& entry : m_paths) {
            if (entry.first == handle)
                return entry.second;
        }
        return {};
    }

    std::string m_otaPath;
    std::mutex m_modelMutex;
    std::mutex m_pathsMutex;
    std::vector<std::pair<hid_device*, std::string>> m_paths;
};

/// Interfaces 0 (the listener's) and 1 (the update's) of one device.
inline void addOtaDevice(OtaFakeBackend& hid) {
    hid.addEntry({"listener", 0x1234, 0x5678, L"Maker", L"Pointer", L"SN-1", 0xFF00, 1, 0, 0});
    hid.addEntry({"ota", 0x1234, 0x5678, L"Maker", L"OTA Pointer", L"SN-1", 0xFF00, 2, 1, 0});
}

} // namespace otatest
