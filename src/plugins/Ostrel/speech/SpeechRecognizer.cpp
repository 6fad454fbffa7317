/*
 * Runs continuous recognition through the backend that RecognizerBackend::create picks at
 * construction. Start and stop each run on their own std::async thread, and both pass through
 * m_runMutex; its m_running flag makes a repeated start, or a stop with nothing running, return at
 * once. Backend events go to m_events, which the destructor disconnects only after stopping.
 */
#include "speech/SpeechRecognizer.h"

#include "speech/AudioConfig.h"
#include "speech/RecognizerBackend.h"
#include "speech/SpeechConfig.h"

#include <utility>

namespace speech {

SpeechRecognizer::SpeechRecognizer(std::shared_ptr<SpeechConfig> speech,
                                   std::shared_ptr<AudioConfig> audio)
    : m_speech(std::move(speech)), m_audio(std::move(audio)),
      m_backend(RecognizerBackend::create(m_speech, m_audio)) {}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::fromConfig(std::shared_ptr<SpeechConfig> speech,
                                                               std::shared_ptr<AudioConfig> audio) {
    return std::shared_ptr<SpeechRecognizer>(
        new SpeechRecognizer(std::move(speech), std::move(audio)));
}

SpeechRecognizer::~SpeechRecognizer() {
    // Stopping first lets the backend's sessionStopped still reach connected handlers before
    // disconnectAll drops them.
    stopNow();
    m_events.disconnectAll();
}

std::future<void> SpeechRecognizer::startContinuousRecognitionAsync() {
    // The task keeps the recognizer alive, so a caller may drop its pointer before waiting.
    auto self = shared_from_this();
    // shared_from_this needs shared ownership, which fromConfig, the only way to build one, always
    // provides.
    return std::async(std::launch::async, [self] { self->startNow(); });
}

std::future<void> SpeechRecognizer::stopContinuousRecognitionAsync() {
    auto self = shared_from_this();
    return std::async(std::launch::async, [self] { self->stopNow(); });
}

bool SpeechRecognizer::isRunning() const {
    std::lock_guard<std::mutex> lock(m_runMutex);
    return m_running;
}

void SpeechRecognizer::startNow() {
    std::lock_guard<std::mutex> lock(m_runMutex);
    if (m_running)
        return;
    m_running = true;
    // The lock stays held across startContinuous, so a concurrent stop waits until the backend has
    // begun.
    m_backend->startContinuous(m_events);
}

void SpeechRecognizer::stopNow() {
    std::lock_guard<std::mutex> lock(m_runMutex);
    if (!m_running)
        return;
    m_running = false;
    // A second stop that queued on the lock finds m_running false and returns without calling the
    // backend.
    m_backend->stopContinuous(m_events);
}

} // namespace speech
