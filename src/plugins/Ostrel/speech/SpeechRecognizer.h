#pragma once

#include "speech/RecognizerEvents.h"

#include <future>
#include <memory>
#include <mutex>

namespace speech {

class AudioConfig;
class RecognizerBackend;
class SpeechConfig;

/// Continuous recognition of one audio input with one configuration.
class SpeechRecognizer : public std::enable_shared_from_this<SpeechRecognizer> {
public:
    static std::shared_ptr<SpeechRecognizer> fromConfig(std::shared_ptr<SpeechConfig> speech,
                                                        std::shared_ptr<AudioConfig> audio);
    /// Stops a running recognition and disconnects every handler.
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    RecognizerEvents& events() { return m_events; }
    EventSignal<RecognitionEventArgs>& recognizing() { return m_events.recognizing; }
    EventSignal<RecognitionEventArgs>& recognized() { return m_events.recognized; }
    EventSignal<CanceledEventArgs>& canceled() { return m_events.canceled; }
    EventSignal<SessionEventArgs>& sessionStopped() { return m_events.sessionStopped; }

    /// Ready once recognition has begun.
    std::future<void> startContinuousRecognitionAsync();
    /// Ready once recognition has ended; at once when none runs.
    std::future<void> stopContinuousRecognitionAsync();
    bool isRunning() const;

    const std::shared_ptr<SpeechConfig>& speechConfig() const { return m_speech; }
    const std::shared_ptr<AudioConfig>& audioConfig() const { return m_audio; }

private:
    SpeechRecognizer(std::shared_ptr<SpeechConfig> speech, std::shared_ptr<AudioConfig> audio);
    void startNow();
    void stopNow();

    std::shared_ptr<SpeechConfig> m_speech;
    std::shared_ptr<AudioConfig> m_audio;
    RecognizerEvents m_events;
    std::unique_ptr<RecognizerBackend> m_backend;
    /// Serialises start and stop; a stop that finds the recognition ended returns at once.
    mutable std::mutex m_runMutex;
    bool m_running = false;
};

} // namespace speech
