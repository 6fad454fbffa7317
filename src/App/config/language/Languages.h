#pragma once

#include "config/language/Engines.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <shared_mutex>

class BaseSetting;
class EngineConfig;
class QNetworkAccessManager;

/// The catalogue of the languages each engine offers and the current edition's bindings of
/// languages to engines.
///
/// The GUI thread builds, rebuilds and reloads it; query handlers read it from worker threads,
/// so one read-write lock guards the four maps. Pointers handed out stay valid until the next
/// rebuild (parameters) or reload (settings), which happen on the GUI thread only.
class Languages : public QObject {
    Q_OBJECT
public:
    /// One language of one engine type.
    struct LanguageParam {
        QString code;
        QString accent;
        QString section;
        QString engineName;
        int id = 0;
        /// For speech engines the index into the engine record's urls.
        int flag = 0;
        QString uiName;
        Engines::EngineType type = Engines::ENGINE_UNKNOWN;

        /// The code, or "<code>,<accent>".
        QString paramKey() const;
        /// The section, or "<section>,<engine name>".
        QString sectionKey() const;
    };

    /// One language of a category bound to the engine that serves it in this edition.
    struct LanguageSetting {
        int area = 1;
        Engines::EngineCatetory category = Engines::CATEGORY_UNKNOWN;
        int id = 0;
        /// Not owned.
        LanguageParam* param = nullptr;
        /// Not owned.
        EngineConfig* engine = nullptr;
    };

    /// Asks the backend for the client's address: success gets (location, ip), failure a text.
    using AddressLookup =
        std::function<void(std::function<void(const QString& location, const QString& ip)>,
                           std::function<void(const QString& error)>)>;

    /// The process's catalogue (`RunEnv::languages`), built on the first call.
    static Languages* instance();

    /// A catalogue holding the built-in table and no settings.
    Languages();
    ~Languages() override;
    Languages(const Languages&) = delete;
    Languages& operator=(const Languages&) = delete;

    void addLanguage(Engines::EngineType type, const QString& descriptor, const QString& code,
                     const QString& uiName, int flag);
    void addLanguageParam(Engines::EngineType type, const QString& section,
                          const QString& engineName, const QString& code, const QString& accent,
                          const QString& uiName, int flag);
    /// Binds a language (a section key of the engine's type) to the engine a setting names.
    void addLanguageSetting(const QString& language, const QString& categoryName, int area,
                            const QString& engineSetting);

    QMap<QString, LanguageParam*> paramsBySection() const;
    QMap<QString, LanguageSetting*> settingsBySection() const;
    LanguageParam* paramBySection(const QString& fullKey) const;
    /// The binding of the category for a parameter key; else for the key cut at its last comma.
    LanguageSetting* findSetting(Engines::EngineCatetory category, const QString& key) const;
    /// Sorted by area, category, id.
    QVector<LanguageSetting*> settingsOfCategory(Engines::EngineCatetory category) const;
    /// Fits a device's recognition language to the bindings now loaded: "auto" (any case)
    /// becomes the first recognition language, a key no binding knows becomes empty.
    void repairRecognitionLanguage(BaseSetting* setting) const;
    /// With no keys every parameter of the type; else those under the full section keys.
    /// Sorted by type, id.
    QVector<LanguageParam*> paramsOfType(Engines::EngineType type,
                                         const QStringList& keys = QStringList()) const;
    LanguageParam* matchLanguageParam(Engines::EngineType from, const QString& key,
                                      Engines::EngineType to) const;
    LanguageSetting* matchLanguageSection(Engines::EngineCatetory from, const QString& key,
                                          Engines::EngineCatetory to) const;
    /// Display names (repeated ones numbered) and parameter keys for a picker.
    static void toComboItems(const QVector<LanguageParam*>& params, QStringList& names,
                             QList<QVariant>& keys);
    static void toComboItems(const QVector<LanguageSetting*>& settings, QStringList& names,
                             QList<QVariant>& keys);

    /// Start-up: loads the settings of the edition (empty: the configured one, else "main")
    /// unless it is loaded already (case ignored), then finds the user's area unless
    /// `findArea` is false (the caller asks for it later). Whether it loaded them.
    bool selectEdition(const QString& edition, bool findArea = true);
    /// Loads the settings of a device's edition unless it is the loaded one (exact) and not
    /// forced.
    void selectDeviceEdition(const QString& deviceEdition, bool force);
    /// Adds the built-in table to an empty catalogue.
    void buildCatalogue();
    /// Reads the current edition's language file and binds its items.
    void loadLanguageSetting();
    /// The built-in table again, with display names in the UI language now loaded. The
    /// settings pointed at the old parameters, so they are dropped too; callers reload them.
    void rebuildCatalogue();
    /// Sets `RunEnv::area`: forced by the settings record, else from the client's location.
    void queryUserArea(std::function<void()> done);
    /// Replaces the backend request of queryUserArea.
    void setAddressLookup(AddressLookup lookup);
    /// 1 (Chinese mainland) or 2 (abroad) for a location text.
    static int areaOfLocation(const QString& location);

    bool isInitialized() const;
    /// Every parameter the catalogue holds, also those no map reaches any more.
    int paramCount() const;
    int nextId() const;

signals:
    void initialize_finished();

private:
    void buildCatalogueLocked();
    void addLanguageLocked(Engines::EngineType type, const QString& descriptor, const QString& code,
                           const QString& uiName, int flag);
    void addParamLocked(LanguageParam* param);
    void addSettingLocked(const QString& language, const QString& categoryName, int area,
                          const QString& engineSetting);
    void clearSettingsLocked();
    void clearParamsLocked();
    void defaultAddressLookup(std::function<void(const QString&, const QString&)> onSuccess,
                              std::function<void(const QString&)> onFailure);

    // A standard lock rather than Qt's, so that thread checkers see its ordering.
    mutable std::shared_mutex m_lock;
    bool m_initialized = false;
    int m_nextId = 0;
    QMap<QString, LanguageParam*> m_sectionParams;
    QMap<QString, LanguageParam*> m_codeParams;
    QMap<QString, LanguageSetting*> m_codeSettings;
    QMap<QString, LanguageSetting*> m_sectionSettings;
    /// Every parameter and setting made, also those whose map entries were replaced.
    QVector<LanguageParam*> m_ownedParams;
    QVector<LanguageSetting*> m_ownedSettings;
    AddressLookup m_addressLookup;
    QNetworkAccessManager* m_network = nullptr;
};

/// The locale the embedded browser is given for a UI language code; "en-US" when unknown.
QString toLocaleCode(const QString& uiLanguage);
