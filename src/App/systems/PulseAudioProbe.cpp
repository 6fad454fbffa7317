/*
 * Asks the sound server questions over a PulseAudio main loop that this code runs by hand. connect
 * sets one deadline that covers the connection and every query after it. connect must succeed
 * first: each query starts an asynchronous operation whose callback fills a result struct on the
 * stack, and iterateUntil pumps the loop until that result is done or the deadline passes. The
 * destructor disconnects and frees whatever connect managed to create.
 */
#include "PulseAudioProbe.h"

#include <QDateTime>

#include <pulse/pulseaudio.h>

namespace {
// Filled by onServerInfo; done ends the wait in iterateUntil.
struct ServerInfoResult {
    bool done = false;
    QString defaultSource;
};

// found stays false when the query ends without any source having been reported.
struct SourceInfoResult {
    bool done = false;
    bool found = false;
    PulseAudioProbe::SourceState state;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* result = static_cast<ServerInfoResult*>(userdata);
    if (info && info->default_source_name)
        result->defaultSource = QString::fromUtf8(info->default_source_name);
    result->done = true;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* result = static_cast<SourceInfoResult*>(userdata);
    // The callback runs once per matching source and then once more with eol set, or with a
    // negative eol and no info on error; either case ends the wait.
    if (eol != 0 || !info) {
        result->done = true;
        return;
    }
    result->found = true;
    result->state.muted = info->mute != 0;
    // pa_cvolume_max is the loudest channel, so the volume counts as zero only when every channel
    // is at PA_VOLUME_MUTED.
    result->state.volumeIsZero = pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED;
}
} // namespace

PulseAudioProbe::PulseAudioProbe(int timeoutMs) : m_timeoutMs(timeoutMs) {}

PulseAudioProbe::~PulseAudioProbe() {
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
}

// Each turn polls with the time left, converted to microseconds, as its timeout, so no wait runs
// past m_deadline. Any error from the loop ends with false.
template <typename Done> bool PulseAudioProbe::iterateUntil(Done done) {
    while (!done()) {
        const qint64 left = m_deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(m_loop, static_cast<int>(left * 1000)) < 0 ||
            pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}

bool PulseAudioProbe::connect(QString* error) {
    // The deadline is set once here, so later queries share what remains of the timeout rather
    // than getting a fresh one.
    m_deadline = QDateTime::currentMSecsSinceEpoch() + m_timeoutMs;
    m_loop = pa_mainloop_new();
    if (!m_loop) {
        *error = QStringLiteral("cannot create a main loop");
        return false;
    }
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Pelorin probe");
    if (!m_context) {
        *error = QStringLiteral("cannot create a context");
        return false;
    }
    // Asking must never start a sound server that is not running.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    const bool settled = iterateUntil([&] {
        state = pa_context_get_state(m_context);
        // Stops on READY or on a failed or terminated state; the connecting states in between keep
        // the loop running.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && state == PA_CONTEXT_READY)
        return true;
    *error = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                     : QStringLiteral("no answer within %1 ms").arg(m_timeoutMs);
    return false;
}

QString PulseAudioProbe::defaultSourceName() {
    // Without a successful connect there is no context to ask.
    if (!m_context)
        return QString();
    ServerInfoResult result;
    pa_operation* op = pa_context_get_server_info(m_context, &onServerInfo, &result);
    if (!op)
        return QString();
    const bool ok = iterateUntil([&] { return result.done; });
    if (!ok)
        pa_operation_cancel(op); // its callback must not reach the gone result later
    pa_operation_unref(op);
    return ok ? result.defaultSource : QString();
}

bool PulseAudioProbe::sourceState(const QString& name, SourceState* state) {
    if (!m_context)
        return false;
    SourceInfoResult result;
    const QByteArray utf8 = name.toUtf8();
    pa_operation* op =
        pa_context_get_source_info_by_name(m_context, utf8.constData(), &onSourceInfo, &result);
    if (!op)
        return false;
    const bool ok = iterateUntil([&] { return result.done; });
    if (!ok)
        pa_operation_cancel(op); // its callback must not reach the gone result later
    pa_operation_unref(op);
    // A finished query that reported no source returns false and leaves the caller's state
    // unchanged.
    if (!ok || !result.found)
        return false;
    *state = result.state;
    return true;
}
