#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

/// One engine the main program hands over for a test.
struct TestEngineConfig {
    QString url;
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc;
    int type = 0;
};

/// One language of an engine, linked to it by `appId`.
struct TestLanguageConfig {
    QString appId;
    QString desc;
    QString param;
};

/// The plug-in's process-wide store of the proxy list and the engine configuration.
class TestConfig : public QObject {
    Q_OBJECT
public:
    static TestConfig* instance();

    QStringList proxyList() const { return m_proxyList; }
    void setProxyList(const QStringList& list) { m_proxyList = list; }
    /// Keeps the text and replaces the records with those it holds (each caller hands over
    /// its whole configuration).
    void setEngineConfigs(const QString& text);
    QString engineConfigs() const { return m_engineConfigs; }

    TestEngineConfig firstEngineConfig() const;
    TestEngineConfig engineConfigByAppId(const QString& appId) const;
    /// The first record of the list with that `appId` (exact), else the empty record.
    static TestEngineConfig engineConfigByAppId(const QVector<TestEngineConfig>& engines,
                                                const QString& appId);
    QVector<TestEngineConfig> engineConfigList() const { return m_engines; }
    QVector<TestLanguageConfig> languageConfigs() const { return m_languages; }

    /// The records a configuration text holds.
    static void parse(const QString& text, QVector<TestEngineConfig>* engines,
                      QVector<TestLanguageConfig>* languages);

private:
    TestConfig() = default;

    QStringList m_proxyList;
    // The defaults have no source here: a test takes address and credentials from a record.
    QString m_defaultUrl;
    QString m_defaultAppId;
    QString m_defaultAppKey;
    QString m_engineConfigs;
    QVector<TestEngineConfig> m_engines;
    QVector<TestLanguageConfig> m_languages;
};
