/*
 * Thread-safe byte queue between the host's writer and a recognizer's reader. write appends bytes
 * and wakes readers, read blocks until data arrives or the stream closes, and close ends the
 * stream for good.
 */
#include "speech/PushAudioInputStream.h"

#include <algorithm>

namespace speech {

std::shared_ptr<PushAudioInputStream> PushAudioInputStream::create() {
    return std::shared_ptr<PushAudioInputStream>(new PushAudioInputStream);
}

void PushAudioInputStream::write(const char* data, std::size_t size) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Empty chunks and writes after close are dropped and do not count toward bytesWritten.
        if (m_closed || size == 0)
            return;
        m_buffer.append(data, size);
        m_written += size;
    }
    // The notification comes after the lock is released, so a woken reader does not immediately
    // block on it.
    m_available.notify_all();
}

void PushAudioInputStream::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_available.notify_all();
}

std::string PushAudioInputStream::read(std::size_t maxBytes) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return m_closed || !m_buffer.empty(); });
    // For example, with 5000 bytes buffered, read(3200) returns 3200 bytes and leaves 1800. After
    // close with an empty buffer the count is 0, so the result is empty.
    const std::size_t count = std::min(maxBytes, m_buffer.size());
    std::string chunk = m_buffer.substr(0, count);
    m_buffer.erase(0, count);
    return chunk;
}

std::size_t PushAudioInputStream::bytesWritten() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

bool PushAudioInputStream::isClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

} // namespace speech
