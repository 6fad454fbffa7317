#pragma once

#include "BluezCompletion.h"
#include "CommException.h"

#include <QBluetoothAddress>
#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QLowEnergyController;
class QObject;
class QThread;

/// The one thread, with its own event loop, on which every Qt Bluetooth and D-Bus object of
/// the plug-in lives. Other threads post work to it and wait for the answer, bounded in time.
class BluezBleThread {
public:
    explicit BluezBleThread(int timeoutMs);
    /// Ends the thread. Controllers are left alive on purpose: deleting one would end the
    /// system's connection to the device.
    ~BluezBleThread();
    BluezBleThread(const BluezBleThread&) = delete;
    BluezBleThread& operator=(const BluezBleThread&) = delete;

    int timeoutMs() const { return m_timeoutMs; }
    bool isCurrent() const;
    /// An object living on the thread, for connections and queued calls.
    QObject* context() const { return m_context; }
    void post(std::function<void()> job) const;

    /// Runs start on the thread; it must end the completion. Waits up to the time limit.
    template <typename T>
    T await(const QString& what, std::function<void(std::shared_ptr<BluezCompletion<T>>)> start) {
        if (isCurrent())
            throw CommException(what + QStringLiteral(": would block the Bluetooth thread"));
        auto completion = std::make_shared<BluezCompletion<T>>();
        post([start, completion] { start(completion); });
        return completion->wait(m_timeoutMs, what);
    }

    /// Runs the function on the thread and returns its result.
    template <typename T> T call(const QString& what, std::function<T()> function) {
        return await<T>(what, [function](std::shared_ptr<BluezCompletion<T>> done) {
            try {
                done->succeed(function());
            } catch (const std::exception& e) {
                done->fail(QString::fromUtf8(e.what()));
            }
        });
    }

    /// A child of the context that deletes itself after the time limit: connections made for
    /// one request use it, so they go away whether or not an answer comes. Thread only.
    QObject* newScope() const;

    /// The process's one controller for the device, made on first use. Thread only.
    QLowEnergyController* controllerFor(const QBluetoothAddress& remote,
                                        const QBluetoothAddress& local);

private:
    void drain();

    int m_timeoutMs;
    int m_wakeFd = -1;
    mutable std::mutex m_queueMutex;
    mutable std::deque<std::function<void()>> m_queue;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;
    QHash<quint64, QLowEnergyController*> m_controllers;
};
