#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class EngineConfig;

/// The registry of cloud engines, filled once from the engine list file or the fallback records.
class Engines : public QObject {
    Q_OBJECT
public:
    // Typed: a name that is no enumerator is stored as -1.
    enum EngineCatetory : int { ASR = 0, TRANS = 1, OCR = 2, TTS = 3, CATEGORY_UNKNOWN = 4 };
    Q_ENUM(EngineCatetory)

    enum EngineType : int {
        AIUI = 0,
        XF_ASR = 1,
        GOOGLE_ASR = 2,
        MICROSOFT_ASR = 3,
        TELECOM_ASR = 4,
        XFLONG_ASR = 5,
        XF_TRANS = 6,
        BAIDU_TRANS = 7,
        BAIDU_OCR = 8,
        GOOGLE_TTS = 9,
        GOOGLE_TRANS = 10,
        TELECOM_TRANS = 11,
        ENGINE_UNKNOWN = 12
    };
    Q_ENUM(EngineType)

    /// The app id of the built-in AIUI record of the Spark model: its speech auth id is the
    /// device's serial.
    static const char* const SparkAiuiAppId;

    /// The process's registry, loaded from "<data root>/config/engines.json" on the first call.
    static Engines* instance();

    /// A registry loaded from the given engine list file; the process uses instance().
    explicit Engines(const QString& filePath);
    ~Engines() override;
    Engines(const Engines&) = delete;
    Engines& operator=(const Engines&) = delete;

    /// The record an engine setting "<id>,<type name>" names, or null; the registry owns it.
    EngineConfig* getEngine(EngineCatetory category, const QString& engineSetting) const;

    EngineConfig* addEngine(const QString& id, const QString& desc, const QString& appId,
                            const QString& url, const QString& appKey, const QString& appSecret,
                            EngineType type, EngineCatetory category);
    EngineConfig* addEngine(const QString& id, const QString& desc, const QString& appId,
                            const QString& appKey, const QString& appSecret, EngineType type,
                            EngineCatetory category);
    /// The fifteen records used when the engine list file is missing or not valid. Their
    /// credentials and endpoint hosts come from the settings group "/EngineFallback".
    void addBuiltinEngines();

    /// Every record's short text in key order, one per line.
    QString toString() const;
    /// The records by key "<id>,<type name>".
    const QMap<QString, EngineConfig*>& engines() const { return m_engines; }

    static QString categoryName(int category);
    static QString typeName(int type);
    /// The value of the enumerator of exactly that name; -1 when there is none.
    static int categoryFromName(const QString& name);
    static int typeFromName(const QString& name);

private:
    void load(const QString& filePath);
    void loadRecords(const QJsonDocument& document);
    void store(EngineConfig* config);

    QMap<QString, EngineConfig*> m_engines;
};
