#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace speech {

/// Audio the host pushes (16 kHz, 16-bit, mono PCM) for a recognizer backend to read.
class PushAudioInputStream {
public:
    static std::shared_ptr<PushAudioInputStream> create();

    /// Appends the bytes; after close() they are dropped.
    void write(const char* data, std::size_t size);
    /// Marks the end of the audio; readers then get what is left and an empty read.
    void close();

    /// Takes up to maxBytes, waiting until some audio arrives or the stream is closed. An empty
    /// result means closed and drained.
    std::string read(std::size_t maxBytes);
    /// Every byte written so far, read or not.
    std::size_t bytesWritten() const;
    bool isClosed() const;

private:
    PushAudioInputStream() = default;

    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    std::string m_buffer;
    std::size_t m_written = 0;
    bool m_closed = false;
};

} // namespace speech
