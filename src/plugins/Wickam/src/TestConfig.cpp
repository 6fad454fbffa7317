/*
 * Keeps a process-wide configuration. It holds the proxy list as given, plus engine and language
 * records parsed from a JSON array text. Each element of that array describes one engine and may
 * carry a lang array.
 */
#include "TestConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

TestConfig* TestConfig::instance() {
    // The object is made on the first call and never deleted. A function-local static is
    // initialised once, even when first calls are concurrent.
    static TestConfig* config = new TestConfig;
    return config;
}

namespace {

/// An integral JSON number, else 0.
int integralOf(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Fractions and values outside the int range give 0: 7.0 gives 7, while 2.5 and 3e10 give 0. A
    // string or a missing value also gives 0 through the check above.
    if (std::floor(number) != number || number < INT_MIN || number > INT_MAX)
        return 0;
    return static_cast<int>(number);
}

} // namespace

void TestConfig::parse(const QString& text, QVector<TestEngineConfig>* engines,
                       QVector<TestLanguageConfig>* languages) {
    // Invalid JSON or a top-level object yields an empty array, so nothing is appended.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue& element : doc.array()) {
        // A non-object element still adds an engine record, with every field empty and type 0.
        const QJsonObject object = element.toObject();
        TestEngineConfig engine;
        engine.url = object.value(QLatin1String("url")).toString();
        engine.appId = object.value(QLatin1String("appId")).toString();
        engine.appKey = object.value(QLatin1String("appKey")).toString();
        engine.appSecret = object.value(QLatin1String("appSecret")).toString();
        engine.desc = object.value(QLatin1String("desc")).toString();
        engine.type = integralOf(object.value(QLatin1String("type")));
        engines->append(engine);
        for (const QJsonValue& lang : object.value(QLatin1String("lang")).toArray()) {
            const QJsonObject language = lang.toObject();
            // Each language takes its engine's appId, which is how the dialog links languages to
            // engines.
            languages->append({engine.appId, language.value(QLatin1String("desc")).toString(),
                               language.value(QLatin1String("param")).toString()});
        }
    }
}

void TestConfig::setEngineConfigs(const QString& text) {
    m_engineConfigs = text;
    // parse only appends, so both lists are cleared first.
    m_engines.clear();
    m_languages.clear();
    parse(text, &m_engines, &m_languages);
}

TestEngineConfig TestConfig::firstEngineConfig() const {
    return m_engines.isEmpty() ? TestEngineConfig() : m_engines.first();
}

TestEngineConfig TestConfig::engineConfigByAppId(const QString& appId) const {
    return engineConfigByAppId(m_engines, appId);
}

TestEngineConfig TestConfig::engineConfigByAppId(const QVector<TestEngineConfig>& engines,
                                                 const QString& appId) {
    for (const TestEngineConfig& engine : engines)
        if (engine.appId == appId)
            return engine;
    return TestEngineConfig();
}
