/*
 * Records what the default playback device plays by attaching a PulseAudio record stream to its
 * monitor. The server's threaded main loop runs on its own thread and calls the static callbacks
 * there. Each callback only sets a flag and signals a condition variable, while the calling thread
 * tests its conditions under the loop's lock through waitUntil. open must succeed before read: it
 * starts the loop, connects the context, looks up the default sink's rate, connects the stream and
 * reports the negotiated format. read peeks one fragment at a time and serves it in period-sized
 * packets, dropping it only once it has been fully served.
 */
#include "logic/businessLogic/workflow/device/PulseLoopbackSource.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>

namespace {

// One deadline covers all of open: context, both queries and the stream share these 3 seconds, so
// a slow early step leaves less time for later ones.
constexpr int kSetupTimeoutMs = 3000;
constexpr int kPacketsPerSecond = 100; // 10 ms packets
// Size of one PA_SAMPLE_FLOAT32LE sample, so a stereo frame is 8 bytes.
constexpr int kBytesPerSample = 4;

// Filled by the server-info callback; done is set even when the reply names no default sink.
struct ServerInfo {
    bool done = false;
    QByteArray defaultSink;
};

// Filled by the sink-info callback: found marks that an entry arrived, and done marks that the
// list ended.
struct SinkInfo {
    bool done = false;
    bool found = false;
    uint32_t rate = 0;
};

/// Holds the loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace

PulseLoopbackSource::PulseLoopbackSource() = default;

PulseLoopbackSource::~PulseLoopbackSource() {
    close();
}

// Runs on the loop thread. The flag is set under the wake mutex, so a waiter that has just cleared
// it and is about to block still sees it.
void PulseLoopbackSource::wake() {
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeCondition.notify_all();
}

// Returns true as soon as ready holds, and false only when the deadline passes first. The thread
// blocks on the wake mutex without the loop lock, so the loop thread can run callbacks in the
// meantime, and each wake sends it back to test ready again.
bool PulseLoopbackSource::waitUntil(const std::function<bool()>& ready,
                                    Clock::time_point deadline) {
    for (;;) {
        // Cleared before the test, so a callback between the test and the wait is not missed.
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_woken = false;
        }
        {
            LoopLock lock(m_loop);
            if (ready())
                return true;
        }
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        // The predicate makes spurious wakeups loop inside wait_until; false means the deadline
        // passed with no wake.
        if (!m_wakeCondition.wait_until(lock, deadline, [this] { return m_woken; }))
            return false;
    }
}

void PulseLoopbackSource::onContextState(pa_context*, void* self) {
    static_cast<PulseLoopbackSource*>(self)->wake();
}

void PulseLoopbackSource::onStreamEvent(pa_stream*, void* self) {
    static_cast<PulseLoopbackSource*>(self)->wake();
}

void PulseLoopbackSource::onStreamRead(pa_stream*, size_t, void* self) {
    static_cast<PulseLoopbackSource*>(self)->wake();
}

void PulseLoopbackSource::onOverflow(pa_stream*, void* self) {
    auto* source = static_cast<PulseLoopbackSource*>(self);
    source->m_overflowed = true; // the loop's lock is held in callbacks
    source->wake();
}

// True when the context or stream is missing or has left the good states; read then ends instead
// of waiting for data that cannot come.
bool PulseLoopbackSource::streamFailed() const {
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return true;
    return !m_stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

// Before a context exists, the text of PA_ERR_UNKNOWN is used.
QString PulseLoopbackSource::serverError() const {
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

LoopbackSource::OpenResult PulseLoopbackSource::open(const WaveFormat& wanted) {
    // Anything from an earlier open is released first, so each open starts from nothing.
    close();
    OpenResult result;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSetupTimeoutMs);

    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        result.error = QStringLiteral("the sound server's loop does not start");
        close();
        return result;
    }
    {
        LoopLock lock(m_loop);
        // The context is created and connected under the lock because the loop thread is already
        // running.
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Pelorin");
        if (m_context) {
            pa_context_set_state_callback(m_context, &PulseLoopbackSource::onContextState, this);
            // A null server means the default one; NOAUTOSPAWN keeps connect from starting a
            // server when none is running.
            if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
                result.error = serverError();
        }
    }
    // Starts as failed, so when the context could not be made or the connect failed, the check
    // below rejects it without waiting.
    pa_context_state_t state = PA_CONTEXT_FAILED;
    if (m_context && result.error.isEmpty()) {
        // The wait's result is ignored: the state read last decides, and a timeout leaves it in a
        // connecting state.
        waitUntil(
            [&] {
                state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
    }
    if (state != PA_CONTEXT_READY) {
        // The error text from connect wins; a state that turned bad gives the server's error; a
        // wait that ran out gives the no-answer message.
        if (result.error.isEmpty())
            result.error = m_context && !PA_CONTEXT_IS_GOOD(state)
                               ? serverError()
                               : QStringLiteral("no sound server answers");
        close();
        return result;
    }

    // The default sink and its rate.
    result.step = OpenStep::Device;
    ServerInfo server;
    SinkInfo sink;
    // A null op means the request was never sent. If the deadline passes, the op is cancelled so
    // its callback cannot write into this call's stack structures later; the reference is released
    // in both cases.
    auto waitFor = [&](pa_operation* op, const bool& done) {
        if (!op)
            return false;
        const bool ok = waitUntil([&] { return done; }, deadline);
        LoopLock lock(m_loop);
        if (!done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    };
    struct ServerReply {
        PulseLoopbackSource* self;
        ServerInfo* info;
    } serverReply{this, &server};
    pa_operation* op = nullptr;
    {
        LoopLock lock(m_loop);
        op = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* reply = static_cast<ServerReply*>(data);
                // A failed query still sets done, leaving defaultSink empty, and that is rejected
                // below.
                if (info && info->default_sink_name)
                    reply->info->defaultSink = QByteArray(info->default_sink_name);
                reply->info->done = true;
                reply->self->wake();
            },
            &serverReply);
    }
    if (!waitFor(op, server.done) || server.defaultSink.isEmpty()) {
        result.error = QStringLiteral("no default playback device");
        close();
        return result;
    }
    struct SinkReply {
        PulseLoopbackSource* self;
        SinkInfo* info;
    } sinkReply{this, &sink};
    {
        LoopLock lock(m_loop);
        op = pa_context_get_sink_info_by_name(
            m_context, server.defaultSink.constData(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* reply = static_cast<SinkReply*>(data);
                // The callback runs once per sink with eol 0 and then once more with eol nonzero;
                // only that last call marks done and wakes.
                if (eol == 0 && info) {
                    reply->info->found = true;
                    reply->info->rate = info->sample_spec.rate;
                    return;
                }
                reply->info->done = true;
                reply->self->wake();
            },
            &sinkReply);
    }
    if (!waitFor(op, sink.done) || !sink.found || sink.rate == 0) {
        result.error = QStringLiteral("the default playback device \"%1\" is not there")
                           .arg(QString::fromUtf8(server.defaultSink));
        close();
        return result;
    }

    // The record stream on the default sink's monitor. It does not keep the device from
    // suspending: while nothing plays, no packets come.
    result.step = OpenStep::Stream;
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    // A wanted value of 0 or less falls back to 2 channels and to the default sink's rate.
    spec.channels = static_cast<uint8_t>(wanted.channels > 0 ? wanted.channels : 2);
    spec.rate = wanted.sampleRate > 0 ? static_cast<uint32_t>(wanted.sampleRate) : sink.rate;
    m_frameSize = spec.channels * kBytesPerSample;
    // One period is 10 ms of frames. For example, at 48000 Hz stereo a frame is 8 bytes, giving
    // 480 frames and 3840 bytes.
    m_periodBytes = static_cast<size_t>(spec.rate / kPacketsPerSecond) * m_frameSize;
    pa_buffer_attr attr;
    // (uint32_t)-1 leaves a field to the server; only fragsize, the size in which data is handed
    // over, is requested.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(m_periodBytes);
    pa_stream_state_t streamState = PA_STREAM_FAILED;
    {
        LoopLock lock(m_loop);
        m_stream = pa_stream_new(m_context, "system audio loopback", &spec, nullptr);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, &PulseLoopbackSource::onStreamEvent, this);
            pa_stream_set_read_callback(m_stream, &PulseLoopbackSource::onStreamRead, this);
            pa_stream_set_overflow_callback(m_stream, &PulseLoopbackSource::onOverflow, this);
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                              PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
            if (pa_stream_connect_record(m_stream, "@DEFAULT_MONITOR@", &attr, flags) < 0)
                result.error = serverError();
        } else {
            result.error = serverError();
        }
    }
    if (m_stream && result.error.isEmpty()) {
        // Same pattern as for the context: the last state read decides.
        waitUntil(
            [&] {
                streamState = pa_stream_get_state(m_stream);
                return streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState);
            },
            deadline);
    }
    if (streamState != PA_STREAM_READY) {
        // A stream still in a good state here ran out of time while connecting.
        if (result.error.isEmpty())
            result.error = PA_STREAM_IS_GOOD(streamState)
                               ? QStringLiteral("the stream does not start")
                               : serverError();
        close();
        return result;
    }

    // The values are read back from the stream, so the reported format and m_frameSize match what
    // the stream actually delivers.
    Format& format = result.format;
    {
        LoopLock lock(m_loop);
        const pa_sample_spec* got = pa_stream_get_sample_spec(m_stream);
        const pa_buffer_attr* buffer = pa_stream_get_buffer_attr(m_stream);
        format.channels = got->channels;
        format.sampleRate = static_cast<int>(got->rate);
        format.bitsPerSample = 8 * static_cast<int>(pa_sample_size(got));
        format.isFloat = got->format == PA_SAMPLE_FLOAT32LE || got->format == PA_SAMPLE_FLOAT32BE;
        const int frameSize = static_cast<int>(pa_frame_size(got));
        if (buffer && frameSize > 0) {
            // Example: a fragsize of 3840 with 8-byte frames gives 480 period frames and
            // 480*1000000/48000 = 10000 µs of latency.
            format.periodFrames = static_cast<int>(buffer->fragsize / frameSize);
            format.bufferFrames = static_cast<int>(buffer->maxlength / frameSize);
        }
        // A recording stream hands data over a fragment at a time: that is its latency.
        if (format.sampleRate > 0)
            format.latencyUs = qint64(format.periodFrames) * 1000000 / format.sampleRate;
        m_frameSize = frameSize;
    }
    m_packet.assign(m_periodBytes, 0);
    result.step = OpenStep::Opened;
    return result;
}

// Returns Failed when the stream is not open, has left the good states or a peek fails. Returns
// TimedOut when no data comes within timeoutMs. Otherwise it returns one Packet whose data points
// into m_packet until the next read.
LoopbackSource::ReadResult PulseLoopbackSource::read(int timeoutMs, Packet* packet) {
    if (!m_stream || m_frameSize <= 0) {
        packet->error = QStringLiteral("the loopback stream is not open");
        return ReadResult::Failed;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool failed = false;
    const bool ready = waitUntil(
        [&] {
            // A fragment with bytes left is served first; only a fully served one is dropped
            // before the next peek.
            if (m_holding && m_served < m_fragmentBytes)
                return true;
            dropFragment();
            if (streamFailed()) {
                failed = true;
                return true;
            }
            if (pa_stream_readable_size(m_stream) == 0)
                return false;
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
                failed = true;
                return true;
            }
            // A zero size from peek means the buffer is empty, and nothing is held that would need
            // a drop.
            if (bytes == 0)
                return false;
            m_fragment = static_cast<const char*>(data); // null: a hole in the stream
            m_fragmentBytes = bytes;
            m_served = 0;
            m_holding = true;
            return true;
        },
        deadline);
    if (!ready)
        return ReadResult::TimedOut;

    // The fragment fields and overflow flag are read under the loop's lock, because the loop
    // thread writes m_overflowed.
    LoopLock lock(m_loop);
    if (failed) {
        packet->error = QStringLiteral("the loopback stream ended: ") + serverError();
        return ReadResult::Failed;
    }
    // At most one period per packet, whole frames only.
    size_t take = std::min(m_fragmentBytes - m_served, m_periodBytes);
    // Example: 2320 bytes left gives a take of 2320 (290 frames); 3845 bytes left is capped at one
    // 3840-byte period.
    take -= take % static_cast<size_t>(m_frameSize);
    if (take == 0)
        take = m_fragmentBytes - m_served; // a torn frame is passed on as it came
    // A torn remainder shorter than a frame gives 0 frames, but its bytes still count as served.
    packet->frames = static_cast<int>(take / static_cast<size_t>(m_frameSize));
    // A hole carries no data, so packet->data is left as it was.
    packet->silent = m_fragment == nullptr;
    if (!packet->silent) {
        if (m_packet.size() < take)
            m_packet.resize(take);
        std::memcpy(m_packet.data(), m_fragment + m_served, take);
        packet->data = m_packet.data();
    }
    // An overflow since the last packet is reported once, on this packet.
    packet->discontinuity = m_overflowed;
    m_overflowed = false;
    m_served += take;
    const size_t readable = pa_stream_readable_size(m_stream);
    // (size_t)-1 from readable_size signals an error and is counted as nothing behind.
    const size_t behind = readable == static_cast<size_t>(-1) ? 0 : readable;
    // Capping served at the readable size keeps the subtraction from wrapping below zero.
    const size_t served = std::min(m_served, behind);
    packet->pendingFrames = static_cast<int>((behind - served) / static_cast<size_t>(m_frameSize));
    return ReadResult::Packet;
}

void PulseLoopbackSource::dropFragment() {
    // m_holding ties each drop to exactly one successful peek.
    if (m_holding && m_stream)
        pa_stream_drop(m_stream);
    m_holding = false;
    m_fragment = nullptr;
    m_fragmentBytes = 0;
    m_served = 0;
}

// Returns at once when nothing is open, so the destructor and every failing step of open can call
// it.
void PulseLoopbackSource::close() {
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        if (m_stream) {
            dropFragment();
            // Callbacks are cleared before disconnect and unref so the loop thread no longer calls
            // into this object.
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Stopping joins the loop thread, so it happens after the lock is released.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    m_holding = false;
    m_overflowed = false;
}
