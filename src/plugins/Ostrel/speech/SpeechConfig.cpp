/*
 * Keeps a speech configuration's fixed key and region, plus a property bag keyed by each
 * PropertyId's integer value. One mutex guards the bag, so setProperty and property may run on
 * different threads; the key and region are const and need no lock.
 */
#include "speech/SpeechConfig.h"

#include <utility>

namespace speech {

SpeechConfig::SpeechConfig(std::string key, std::string region)
    : m_key(std::move(key)), m_region(std::move(region)) {}

std::shared_ptr<SpeechConfig> SpeechConfig::fromSubscription(const std::string& key,
                                                             const std::string& region) {
    // Uses plain new because the constructor is private, which std::make_shared cannot reach.
    return std::shared_ptr<SpeechConfig>(new SpeechConfig(key, region));
}

void SpeechConfig::setProperty(PropertyId id, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting an id a second time replaces the earlier value.
    m_properties[static_cast<int>(id)] = value;
}

std::string SpeechConfig::property(PropertyId id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_properties.find(static_cast<int>(id));
    return it == m_properties.end() ? std::string() : it->second;
}

} // namespace speech
