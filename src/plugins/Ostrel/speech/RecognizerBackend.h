#pragma once

#include <functional>
#include <memory>

namespace speech {

class AudioConfig;
class SpeechConfig;
struct RecognizerEvents;

/// What actually recognises the pushed audio: the platform's service, or a test's script.
class RecognizerBackend {
public:
    using Factory = std::function<std::unique_ptr<RecognizerBackend>(
        const std::shared_ptr<SpeechConfig>&, const std::shared_ptr<AudioConfig>&)>;

    virtual ~RecognizerBackend();

    /// Begins continuous recognition and returns once it has begun. Events go to `events`
    /// from any thread until stopContinuous() has returned.
    virtual void startContinuous(RecognizerEvents& events) = 0;
    /// Ends the recognition, raising sessionStopped, and returns once it has ended.
    virtual void stopContinuous(RecognizerEvents& events) = 0;

    /// The backend of each new recognizer; a test installs its own, null restores the platform's.
    static void setFactory(Factory factory);
    static std::unique_ptr<RecognizerBackend> create(const std::shared_ptr<SpeechConfig>& speech,
                                                     const std::shared_ptr<AudioConfig>& audio);
};

} // namespace speech
