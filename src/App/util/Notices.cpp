/*
 * Keeps the two notice sinks as atomic function pointers, so a request on any thread reads
 * whichever was last installed. Each request forwards to its sink when one is set, and otherwise
 * logs a warning with the text and drops the notice.
 */
#include "util/Notices.h"

#include "QsLog.h"

#include <atomic>

namespace {
// Installed at the start, read by requests on any thread.
std::atomic<notices::ToastSink> toastSink{nullptr};
std::atomic<notices::MessageSink> messageSink{nullptr};
} // namespace

namespace notices {

void install(ToastSink toast, MessageSink message) {
    toastSink = toast;
    messageSink = message;
}

void toast(int level, const QString& text, int msec) {
    if (ToastSink sink = toastSink) {
        sink(level, text, msec);
        return;
    }
    QLOG_WARN() << "No notice sink installed; toast dropped:" << text;
}

void message(const QString& text, int type) {
    if (MessageSink sink = messageSink) {
        sink(text, type);
        return;
    }
    QLOG_WARN() << "No notice sink installed; message dropped:" << text;
}

} // namespace notices
