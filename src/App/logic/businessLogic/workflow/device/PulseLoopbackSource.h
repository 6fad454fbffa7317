#pragma once

#include "logic/businessLogic/workflow/device/LoopbackSource.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

/// What the default playback device plays, recorded from its monitor ("@DEFAULT_MONITOR@")
/// through PulseAudio (or PipeWire's pulse server) as 32-bit float in 10 ms packets; the
/// server's own thread runs the connection, so every wait here has a time limit.
class PulseLoopbackSource : public LoopbackSource {
public:
    PulseLoopbackSource();
    ~PulseLoopbackSource() override;
    PulseLoopbackSource(const PulseLoopbackSource&) = delete;
    PulseLoopbackSource& operator=(const PulseLoopbackSource&) = delete;

    OpenResult open(const WaveFormat& wanted) override;
    ReadResult read(int timeoutMs, Packet* packet) override;
    void close() override;

private:
    using Clock = std::chrono::steady_clock;

    /// Waits until `ready` (tested under the server loop's lock) holds or the deadline passes.
    bool waitUntil(const std::function<bool()>& ready, Clock::time_point deadline);
    /// Called on the server's thread by every callback: wakes a waiting reader.
    void wake();
    bool streamFailed() const;
    QString serverError() const;
    /// Drops the fragment in hand; under the loop's lock.
    void dropFragment();

    static void onContextState(pa_context* context, void* self);
    static void onStreamEvent(pa_stream* stream, void* self);
    static void onStreamRead(pa_stream* stream, size_t bytes, void* self);
    static void onOverflow(pa_stream* stream, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_woken = false;

    // The fragment peeked from the stream and how much of it has been served; the loop's lock
    // guards these and the overflow flag.
    const char* m_fragment = nullptr;
    size_t m_fragmentBytes = 0;
    size_t m_served = 0;
    bool m_holding = false;
    bool m_overflowed = false;

    int m_frameSize = 0;
    size_t m_periodBytes = 0;
    std::vector<char> m_packet;
};
