/*
 * Subscribes to six signals of a BlueToothHelperInteface and to its log callback, and appends
 * every report to a vector under one mutex, so the plug-in's threads can report while the test
 * thread reads. Getters hand out copies taken under that lock, and the search and wait helpers
 * work only on those copies. Collection starts once attach has run, so reports emitted before then
 * are never seen.
 */
#pragma once

#include "BlueToothHelperInteface.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <mutex>
#include <utility>
#include <vector>

/// Collects what a Bluetooth plug-in object reports: its signals, taken on the emitting
/// thread, and its log lines.
class BleRecorder {
public:
    // One onNewBleDevice report, kept with the code and message exactly as emitted.
    struct NewDevice {
        WinRtBleDevice device;
        int code;
        QString message;
    };
    struct Data {
        WinRtBleDevice device;
        QByteArray bytes;
    };

    /// Declare a recorder before the object it watches: the object's threads may still log
    /// while it is being destroyed.
    BleRecorder() = default;
    // Attaches at once; the default constructor collects nothing until attach is called.
    explicit BleRecorder(BlueToothHelperInteface* helper) { attach(helper); }

    void attach(BlueToothHelperInteface* helper) {
        // Direct connections run each lambda on the emitting thread, so reports land without the
        // test thread's event loop and the mutex alone guards the vectors; the helper is also the
        // context object, so the connections go away with it.
        auto direct = Qt::DirectConnection;
        QObject::connect(
            helper, &BlueToothHelperInteface::onNewBleDevice, helper,
            [this](const WinRtBleDevice& d, int code, const QString& message) {
                lock_and([&] { m_newDevices.push_back({d, code, message}); });
            },
            direct);
        QObject::connect(
            helper, &BlueToothHelperInteface::onFinish, helper,
            [this](const QString& m) { lock_and([&] { m_finishes << m; }); }, direct);
        QObject::connect(
            helper, &BlueToothHelperInteface::onReceiveBleData, helper,
            [this](const WinRtBleDevice& d, const QByteArray& bytes) {
                lock_and([&] { m_data.push_back({d, bytes}); });
            },
            direct);
        QObject::connect(
            helper, &BlueToothHelperInteface::onDisconnectBleDevice, helper,
            [this](const WinRtBleDevice& d, const QString& m) {
                lock_and([&] { m_disconnects.push_back({d, m}); });
            },
            direct);
        QObject::connect(
            helper, &BlueToothHelperInteface::onGetBleDevices, helper,
            [this](const QVector<WinRtBleDevice>& list) {
                lock_and([&] { m_lists.push_back(list); });
            },
            direct);
        QObject::connect(
            helper, &BlueToothHelperInteface::upgradeProgress, helper,
            [this](int p) { lock_and([&] { m_progress.push_back(p); }); }, direct);
        helper->setLogCallback([this](BlueToothHelperInteface::LogType type, const QString& text) {
            // The type is stored as a plain int so tests can compare it with numbers such as 2.
            lock_and([&] { m_logs.push_back({int(type), text}); });
        });
    }

    // Each getter returns a snapshot; reports that arrive later are not in it.
    std::vector<NewDevice> newDevices() const { return get(m_newDevices); }
    QStringList finishes() const { return get(m_finishes); }
    std::vector<Data> data() const { return get(m_data); }
    std::vector<std::pair<WinRtBleDevice, QString>> disconnects() const {
        return get(m_disconnects);
    }
    std::vector<QVector<WinRtBleDevice>> lists() const { return get(m_lists); }
    std::vector<int> progress() const { return get(m_progress); }
    std::vector<std::pair<int, QString>> logs() const { return get(m_logs); }

    // Needs one line whose type and text both match; hasLogText ignores the type.
    bool hasLog(int type, const QString& text) const {
        for (const auto& line : logs())
            if (line.first == type && line.second == text)
                return true;
        return false;
    }
    bool hasLogText(const QString& text) const {
        for (const auto& line : logs())
            if (line.second == text)
                return true;
        return false;
    }
    // Counts exact text matches over all types, e.g. three equal lines of types 0, 1 and 2 give 3.
    int countLogs(const QString& text) const {
        int n = 0;
        for (const auto& line : logs())
            n += line.second == text ? 1 : 0;
        return n;
    }

    // Polls the finish list through testsupport::waitUntil; more than n finishes also satisfies
    // it, so callers check the exact list afterwards.
    bool waitFinishes(int n, int timeoutMs = 5000) const {
        return testsupport::waitUntil([&] { return finishes().size() >= n; }, timeoutMs);
    }

private:
    // f runs with m_mutex held, so it must not call a getter: the mutex is not recursive and would
    // be locked twice.
    template <typename F> void lock_and(F f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        f();
    }
    template <typename T> T get(const T& member) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return member;
    }

    mutable std::mutex m_mutex;
    std::vector<NewDevice> m_newDevices;
    QStringList m_finishes;
    std::vector<Data> m_data;
    std::vector<std::pair<WinRtBleDevice, QString>> m_disconnects;
    std::vector<QVector<WinRtBleDevice>> m_lists;
    std::vector<int> m_progress;
    std::vector<std::pair<int, QString>> m_logs;
};
