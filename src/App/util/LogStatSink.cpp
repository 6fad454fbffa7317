// The forwarding half of LogStat that every layer links against: the statement helper hands its
// text to the sink the start installed.
#include "util/LogStat.h"

#include <atomic>

namespace {
// Installed at the start, read by statements on any thread.
std::atomic<LogStat::ErrorSink> errorSink{nullptr};
} // namespace

void LogStat::installErrorSink(ErrorSink sink) {
    errorSink = sink;
}

LogStat::Helper::~Helper() {
    try {
        if (ErrorSink sink = errorSink) {
            sink(m_buffer, m_level);
            return;
        }
        QLOG_WARN() << "No error event sink installed; event dropped:" << m_buffer;
    } catch (...) {
        // A forwarded error never escapes the statement that wrote it.
    }
}
