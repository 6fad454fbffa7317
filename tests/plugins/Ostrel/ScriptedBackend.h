#pragma once

#include "speech/AudioConfig.h"
#include "speech/PushAudioInputStream.h"
#include "speech/RecognizerBackend.h"
#include "speech/RecognizerEvents.h"
#include "speech/SpeechConfig.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A speech backend the test drives by hand: it records what each recognizer was built with
/// and raises the events the test asks for, on the test's thread as the service would on its own.
class ScriptedBackend : public speech::RecognizerBackend {
public:
    /// What one recognizer saw; shared with the test, which outlives the recognizer's backend.
    struct Record {
        std::string key;
        std::string region;
        std::string language;
        std::shared_ptr<speech::PushAudioInputStream> stream;
        std::mutex mutex;
        speech::RecognizerEvents* events = nullptr;
        int starts = 0;
        int stops = 0;

        /// Raises through the recognizer's events while it runs; false when it does not.
        template <typename Raise> bool raise(Raise raise) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!events)
                return false;
            raise(*events);
            return true;
        }
        int stopCount() {
            std::lock_guard<std::mutex> lock(mutex);
            return stops;
        }
        bool running() {
            std::lock_guard<std::mutex> lock(mutex);
            return events != nullptr;
        }
    };

    /// Every recognizer built since install(), in order.
    struct Registry {
        std::mutex mutex;
        std::vector<std::shared_ptr<Record>> records;

        std::shared_ptr<Record> at(size_t index) {
            std::lock_guard<std::mutex> lock(mutex);
            return index < records.size() ? records[index] : nullptr;
        }
        size_t size() {
            std::lock_guard<std::mutex> lock(mutex);
            return records.size();
        }
    };

    static std::shared_ptr<Registry> install() {
        auto registry = std::make_shared<Registry>();
        speech::RecognizerBackend::setFactory(
            [registry](const std::shared_ptr<speech::SpeechConfig>& speech,
                       const std::shared_ptr<speech::AudioConfig>& audio) {
                auto record = std::make_shared<Record>();
                record->key = speech->subscriptionKey();
                record->region = speech->region();
                record->language =
                    speech->property(speech::PropertyId::SpeechServiceConnection_RecoLanguage);
                record->stream = audio->stream();
                std::lock_guard<std::mutex> lock(registry->mutex);
                registry->records.push_back(record);
                return std::unique_ptr<speech::RecognizerBackend>(new ScriptedBackend(record));
            });
        return registry;
    }

    void startContinuous(speech::RecognizerEvents& events) override {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        ++m_record->starts;
        m_record->events = &events;
    }
    void stopContinuous(speech::RecognizerEvents& events) override {
        {
            std::lock_guard<std::mutex> lock(m_record->mutex);
            ++m_record->stops;
            m_record->events = nullptr;
        }
        events.sessionStopped.raise(speech::SessionEventArgs{});
    }

private:
    explicit ScriptedBackend(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    std::shared_ptr<Record> m_record;
};
