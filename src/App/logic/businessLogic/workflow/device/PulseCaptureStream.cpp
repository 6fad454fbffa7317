/*
 * Implements the capture stream on PulseAudio. `open` lists the server's sources with a private
 * main loop bounded by a 3-second deadline. It then picks the first source whose description
 * contains one of the given names, or the default source, and opens a blocking simple-API record
 * stream on it. The stream carries 16 kHz mono signed 16-bit little-endian samples. `read` blocks
 * in pa_simple_read until the requested bytes are filled, and `close`, also run by the destructor,
 * frees the stream.
 */
#include "logic/businessLogic/workflow/device/PulseCaptureStream.h"

#include "QsLog.h"

#include <QDeadlineTimer>
#include <QPair>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

namespace {

constexpr int kConnectTimeoutMs = 3000;

struct SourceList {
    QList<QPair<QString, QString>> sources;
    bool done = false;
};

// Called once per source, then once more with eol set, or with no info on error; `done` ends the
// waiting loop.
void collectSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* list = static_cast<SourceList*>(userdata);
    if (eol != 0 || !info) {
        list->done = true;
        return;
    }
    list->sources.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description)});
}

/// One bounded turn of the loop: waits at most 10 ms for the server.
void turn(pa_mainloop* loop) {
    // A failed prepare skips polling and dispatching; the caller's loop still ends at its
    // deadline.
    if (pa_mainloop_prepare(loop, 10000) < 0)
        return;
    pa_mainloop_poll(loop);
    pa_mainloop_dispatch(loop);
}

} // namespace

PulseCaptureStream::PulseCaptureStream() = default;

PulseCaptureStream::~PulseCaptureStream() {
    close();
}

QList<QPair<QString, QString>> PulseCaptureStream::listSources() {
    SourceList list;
    pa_mainloop* loop = pa_mainloop_new();
    // Without a main loop no sources are listed, and `open` falls back to the default input.
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Pelorin");
    // One deadline covers both connecting and listing, so the whole call takes about 3 s at most.
    QDeadlineTimer deadline(kConnectTimeoutMs);
    // No server is spawned just for the listing; a failed connect yields an empty list.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        while (!deadline.hasExpired()) {
            state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            turn(loop);
        }
        if (state == PA_CONTEXT_READY) {
            pa_operation* op = pa_context_get_source_info_list(context, collectSource, &list);
            // Stops when the callback saw the end, the operation ends or the deadline passes; a
            // partial list is returned as it is.
            while (op && !list.done && !deadline.hasExpired() &&
                   pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                turn(loop);
            if (op)
                pa_operation_unref(op);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return list.sources;
}

bool PulseCaptureStream::open(const QStringList& names, QString* description) {
    close();
    const QList<QPair<QString, QString>> sources = listSources();
    QString chosen;
    QString chosenDescription;
    // Sources are tried in server order, and the first that matches any name wins: names {"USB"}
    // against descriptions {"Built-in Audio", "USB Mic"} choose the second.
    for (int i = 0; i < sources.size() && chosen.isEmpty(); ++i) {
        QLOG_DEBUG() << "Audio input" << i << sources.at(i).second;
        for (const QString& name : names) {
            if (sources.at(i).second.contains(name, Qt::CaseSensitive)) {
                chosen = sources.at(i).first;
                chosenDescription = sources.at(i).second;
                break;
            }
        }
    }
    if (chosen.isEmpty())
        chosenDescription = QStringLiteral("default input");

    // 16000 frames a second of one 2-byte channel: 32000 bytes a second.
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = 16000;
    spec.channels = 1;
    // One 10 ms packet per fragment, so a read returns after one packet.
    pa_buffer_attr attr;
    // -1 leaves these sizes to the server; only fragsize is set.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // 16000 frames × 2 bytes × 0.01 s = 320 bytes.
    attr.fragsize = 320;
    const QByteArray device = chosen.toUtf8();
    int error = 0;
    // A null device name asks the server for its default source.
    m_stream = pa_simple_new(nullptr, "Pelorin", PA_STREAM_RECORD,
                             chosen.isEmpty() ? nullptr : device.constData(), "voice input", &spec,
                             nullptr, &attr, &error);
    if (!m_stream) {
        QLOG_WARN() << "PulseAudio record stream failed:" << pa_strerror(error);
        return false;
    }
    // The description is set only on success.
    if (description)
        *description = chosenDescription;
    return true;
}

int PulseCaptureStream::read(char* data, int size) {
    // A read before open, or with a non-positive size, fails with -1.
    if (!m_stream || size <= 0)
        return -1;
    int error = 0;
    if (pa_simple_read(m_stream, data, static_cast<size_t>(size), &error) < 0) {
        QLOG_WARN() << "PulseAudio read failed:" << pa_strerror(error);
        return -1;
    }
    // The simple API fills the whole buffer before returning, so success always returns `size`,
    // never 0.
    return size;
}

void PulseCaptureStream::close() {
    if (m_stream)
        pa_simple_free(m_stream);
    // Reset to null, so a repeated close or the destructor frees nothing twice.
    m_stream = nullptr;
}
