#pragma once

#include <memory>

namespace speech {

class PushAudioInputStream;

/// Where a recognizer takes its audio from: here always a push stream.
class AudioConfig {
public:
    static std::shared_ptr<AudioConfig>
    fromStreamInput(std::shared_ptr<PushAudioInputStream> stream);

    const std::shared_ptr<PushAudioInputStream>& stream() const { return m_stream; }

private:
    explicit AudioConfig(std::shared_ptr<PushAudioInputStream> stream);

    std::shared_ptr<PushAudioInputStream> m_stream;
};

} // namespace speech
