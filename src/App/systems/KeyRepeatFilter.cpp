#include "KeyRepeatFilter.h"

#include <utility>

namespace {
const int kKeyPress = 2;
const int kKeyRelease = 3;
} // namespace

KeyRepeatFilter::KeyRepeatFilter(Sink sink) : m_sink(std::move(sink)) {}

void KeyRepeatFilter::push(int type, int detail, unsigned long serverTime) {
    if (type == kKeyPress && m_pending && m_pendingKey == detail && m_pendingTime == serverTime) {
        // The release and this press are the server's repeat: the key never went up.
        m_pending = false;
        m_sink(kKeyPress, detail);
        return;
    }
    flush();
    if (type == kKeyRelease) {
        m_pending = true;
        m_pendingKey = detail;
        m_pendingTime = serverTime;
        return;
    }
    m_sink(type, detail);
}

void KeyRepeatFilter::flush() {
    if (!m_pending)
        return;
    m_pending = false;
    m_sink(kKeyRelease, m_pendingKey);
}
