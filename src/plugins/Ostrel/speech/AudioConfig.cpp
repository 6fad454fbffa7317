/*
 * Wraps the push stream a recognizer reads from. The constructor is private, so fromStreamInput is
 * the only way to build one, and every instance is held by a shared_ptr.
 */
#include "speech/AudioConfig.h"

#include "speech/PushAudioInputStream.h"

#include <utility>

namespace speech {

AudioConfig::AudioConfig(std::shared_ptr<PushAudioInputStream> stream)
    : m_stream(std::move(stream)) {}

std::shared_ptr<AudioConfig>
AudioConfig::fromStreamInput(std::shared_ptr<PushAudioInputStream> stream) {
    return std::shared_ptr<AudioConfig>(new AudioConfig(std::move(stream)));
}

} // namespace speech
