/*
 * Keeps one process-wide factory for recognizer backends. create copies the factory under a lock
 * and calls it, and falls back to an unavailable backend when none is installed.
 */
#include "speech/RecognizerBackend.h"

#include "speech/UnavailableRecognizerBackend.h"

#include <mutex>
#include <utility>

namespace speech {

namespace {
std::mutex& factoryMutex() {
    // Function-local statics are built on first use, so setFactory works no matter when other code
    // first calls it.
    static std::mutex mutex;
    return mutex;
}
RecognizerBackend::Factory& installedFactory() {
    static RecognizerBackend::Factory factory;
    return factory;
}
} // namespace

RecognizerBackend::~RecognizerBackend() = default;

void RecognizerBackend::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    installedFactory() = std::move(factory);
}

std::unique_ptr<RecognizerBackend>
RecognizerBackend::create(const std::shared_ptr<SpeechConfig>& speech,
                          const std::shared_ptr<AudioConfig>& audio) {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        // The factory is copied and then called outside the lock, so a factory that calls
        // setFactory does not deadlock.
        factory = installedFactory();
    }
    if (factory)
        return factory(speech, audio);
    // This fallback applies when no factory was ever set or an empty one was installed.
    return std::make_unique<UnavailableRecognizerBackend>();
}

} // namespace speech
