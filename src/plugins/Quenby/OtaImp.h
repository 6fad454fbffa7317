#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class IOtaNotify;

/// The firmware update engine: base-address request, page erase, piecewise write and reboot,
/// one packet in flight at a time.
class OtaImp {
public:
    enum State { BaseAddressRequested = 0, Running = 1, Idle = 2, TimedOut = 3 };
    enum Command { BaseAddress = 1, PageErase = 3, WriteData = 5, Reboot = 9 };
    static constexpr int PageSize = 4096;
    static constexpr int PieceSize = 235;
    static constexpr int WritePacketSize = 9 + PieceSize;
    static constexpr int ReplyTimeoutMs = 1000;
    static constexpr int PollMs = 10;
    /// How long the device may take to answer the base-address request.
    static constexpr int BaseAddressTimeoutMs = 10000;

    using Clock = std::function<qint64()>;
    using Sleep = std::function<void(int ms)>;

    OtaImp();
    /// Waits for reply workers still running; a running update stops at its next wait.
    ~OtaImp();
    OtaImp(const OtaImp&) = delete;
    OtaImp& operator=(const OtaImp&) = delete;

    /// Milliseconds of a monotonic clock, and the pause between reply polls.
    void setClock(Clock clock, Sleep sleep);
    /// Real-time limit for the base-address reply; after it the update has timed out.
    void setBaseAddressTimeout(int ms) { m_baseAddressTimeoutMs = ms; }

    void init(QByteArray image, int size);
    void start(IOtaNotify* notify);
    /// Reply entry; returns 1 when the reply acknowledged a packet. Never blocks.
    int process(const unsigned char* data, int length, IOtaNotify* notify);

    int state() const { return m_state.load(); }
    int total() const { return m_total; }

    /// The image check value: the CRC below over the bytes from offset 256 on.
    static quint32 imageCrc(const unsigned char* image, int size);
    static quint32 crcUpdate(quint32 crc, const unsigned char* data, int length);

private:
    void handleReply(QByteArray reply, IOtaNotify* notify);
    void watchBaseAddress(quint64 request);
    void erase(IOtaNotify* notify, const QByteArray& reply);
    void write(IOtaNotify* notify);
    void sendCommand(int command, quint32 address, const unsigned char* payload, int n,
                     IOtaNotify* notify);
    void sendDataLong(int command, quint32 check, quint32 size, IOtaNotify* notify);
    bool waitReply();
    int progress() const;

    std::atomic<int> m_state{Idle};
    std::atomic<bool> m_replyPending{false};
    std::atomic<bool> m_stopping{false};
    QByteArray m_image;
    int m_size = 0;
    quint32 m_address = 0;
    int m_step = 0;
    int m_total = 0;
    Clock m_clock;
    Sleep m_sleep;

    int m_baseAddressTimeoutMs = BaseAddressTimeoutMs;

    // Guards the worker count and the request number; the condition also wakes the
    // base-address watcher when the reply came, a new request went out or the engine goes.
    std::mutex m_workersMutex;
    std::condition_variable m_workersDone;
    int m_workers = 0;
    quint64 m_request = 0;
};
