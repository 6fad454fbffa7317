#pragma once

#include "speech/SpeechTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace speech {

/// Subscription, region and properties that a recognizer is built from.
class SpeechConfig {
public:
    static std::shared_ptr<SpeechConfig> fromSubscription(const std::string& key,
                                                          const std::string& region);

    const std::string& subscriptionKey() const { return m_key; }
    const std::string& region() const { return m_region; }
    void setProperty(PropertyId id, const std::string& value);
    /// Empty when the property was never set.
    std::string property(PropertyId id) const;

private:
    SpeechConfig(std::string key, std::string region);

    const std::string m_key;
    const std::string m_region;
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_properties;
};

} // namespace speech
