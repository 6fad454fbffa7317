/*
 * Builds and queries the language catalogue: compiled-in rows become LanguageParam records keyed
 * by type-prefixed section and code keys, and an edition's JSON file then binds some of them to
 * engine records as LanguageSetting entries keyed by category-prefixed keys. The parameters are
 * built in the constructor and again by rebuildCatalogue, while settings are dropped and reloaded
 * when selectEdition or selectDeviceEdition switches edition. loadLanguageSetting must run after
 * the parameters exist, since each item is resolved against the section map. All maps and the id
 * counter that parameters and settings share sit behind one read-write lock: public entries take
 * it, and the *Locked helpers assume it is held.
 */
#include "config/language/Languages.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/LanguageTables.h"
#include "config/language/EngineConfig.h"
#include "config/language/LanguageTable.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace {

/// Product configurations name their edition file in whatever letter case the maker chose, and
/// file systems elsewhere ignore case: when the exact name is absent, the one file of the folder
/// that matches ignoring case stands in. Two such files leave the choice unmade.
QString editionFilePath(const QString& dataRoot, const QString& edition) {
    // Example: data root "/d" and edition "Pro" give "/d/config/language/Pro.json"; if that exists
    // it is used without scanning the folder.
    const QString path = QStringLiteral("%1/config/language/%2.json").arg(dataRoot, edition);
    if (QFileInfo::exists(path))
        return path;
    const QDir folder(QStringLiteral("%1/config/language").arg(dataRoot));
    const QString wanted = edition + QStringLiteral(".json");
    QString found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // With only "pro.json" in the folder that file is returned; with both "pro.json" and
        // "PRO.json" the absent exact path comes back, so loadLanguageSetting then reports the
        // file missing.
        if (!found.isEmpty())
            return path;
        found = folder.filePath(name);
    }
    return found.isEmpty() ? path : found;
}

// Lets one map hold several types or categories: prefixed(3, "en") gives "3-en".
QString prefixed(int number, const QString& key) {
    return QString::number(number) + QLatin1Char('-') + key;
}

/// Numbers every display name that occurs more than once: "%1%2" in list order.
void numberRepeatedNames(QStringList& names) {
    // Counting first leaves names seen once untouched: ["English", "French", "English"] becomes
    // ["English1", "French", "English2"].
    QMap<QString, int> counts;
    for (const QString& name : names)
        ++counts[name];
    QMap<QString, int> seen;
    for (QString& name : names) {
        if (counts.value(name) > 1) {
            const QString original = name;
            name = QStringLiteral("%1%2").arg(original).arg(++seen[original]);
        }
    }
}

} // namespace

// Code "en" with accent "us" gives "en,us"; with no accent it is just "en".
QString Languages::LanguageParam::paramKey() const {
    return accent.isEmpty() ? code : code + QLatin1Char(',') + accent;
}

QString Languages::LanguageParam::sectionKey() const {
    return engineName.isEmpty() ? section : section + QLatin1Char(',') + engineName;
}

// A function-local static, so the catalogue build runs once even if several threads make the first
// call.
Languages* Languages::instance() {
    static Languages catalogue;
    return &catalogue;
}

Languages::Languages() : QObject(nullptr) {
    buildCatalogue();
}

// Settings only borrow parameter pointers; both owned lists are freed under the write lock and the
// maps emptied with them.
Languages::~Languages() {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    clearSettingsLocked();
    clearParamsLocked();
}

// --- the catalogue ---

void Languages::buildCatalogue() {
    // Adds to whatever is present: on a non-empty catalogue, rows whose keys repeat replace the
    // map entries while the old records stay owned.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    buildCatalogueLocked();
}

void Languages::buildCatalogueLocked() {
    for (int b = 0; b < languagetable::blockCount; ++b) {
        const languagetable::Block& block = languagetable::blocks[b];
        // A reset makes the next row's id 1, because addParamLocked pre-increments; paramsOfType
        // sorts by type, then id.
        if (block.resetsCounter)
            m_nextId = 0;
        for (int r = 0; r < block.count; ++r) {
            const languagetable::Row& row = block.rows[r];
            // Display names follow the UI language current at build time, and rebuildCatalogue
            // reads them again; the row with no text key is named through tr().
            const QString uiName = row.textKey
                                       ? LangHelper::getUIString(QString::fromUtf8(row.textKey),
                                                                 QString::fromUtf8(row.defaultName))
                                       : tr("阿拉伯语");
            // Rows with an engine name arrive with section, engine name and accent already split;
            // the rest go through addLanguageLocked, which splits the descriptor and leaves the
            // accent empty.
            if (row.engineName) {
                auto* param = new LanguageParam;
                param->type = block.type;
                param->section = QString::fromUtf8(row.sectionOrDescriptor);
                param->engineName = QString::fromUtf8(row.engineName);
                param->code = QString::fromUtf8(row.code);
                param->accent = QString::fromUtf8(row.accent);
                param->uiName = uiName;
                param->flag = row.flag;
                addParamLocked(param);
            } else {
                addLanguageLocked(block.type, QString::fromUtf8(row.sectionOrDescriptor),
                                  QString::fromUtf8(row.code), uiName, row.flag);
            }
        }
    }
}

void Languages::rebuildCatalogue() {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // The settings point at the parameters about to go; the caller's reload binds them anew.
    clearSettingsLocked();
    clearParamsLocked();
    // Restarting from 0 gives the rebuilt rows the same ids as the first build of the same table.
    m_nextId = 0;
    buildCatalogueLocked();
}

void Languages::addLanguage(Engines::EngineType type, const QString& descriptor,
                            const QString& code, const QString& uiName, int flag) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    addLanguageLocked(type, descriptor, code, uiName, flag);
}

void Languages::addLanguageLocked(Engines::EngineType type, const QString& descriptor,
                                  const QString& code, const QString& uiName, int flag) {
    // Only the whole descriptor is trimmed: " chinese,xf " gives section "chinese" and engine name
    // "xf", spaces beside the comma would stay, and text after a second comma is dropped.
    const QStringList parts = descriptor.trimmed().split(QLatin1Char(','));
    auto* param = new LanguageParam;
    param->type = type;
    param->section = parts.value(0);
    param->engineName = parts.size() >= 2 ? parts.at(1) : QString();
    param->code = code;
    param->uiName = uiName;
    param->flag = flag;
    addParamLocked(param);
}

void Languages::addLanguageParam(Engines::EngineType type, const QString& section,
                                 const QString& engineName, const QString& code,
                                 const QString& accent, const QString& uiName, int flag) {
    // The record is filled before locking, so only the map insertion waits for readers.
    auto* param = new LanguageParam;
    param->type = type;
    param->section = section;
    param->engineName = engineName;
    param->code = code;
    param->accent = accent;
    param->uiName = uiName;
    param->flag = flag;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    addParamLocked(param);
}

void Languages::addParamLocked(LanguageParam* param) {
    param->id = ++m_nextId;
    // Ownership lives in this list, not the maps: a later record with the same key replaces the
    // map entry, but the old one is still freed by clearParamsLocked and counted by paramCount.
    m_ownedParams.append(param);
    // Type 1 with section "chinese" and engine "xf" is stored as "1-chinese,xf"; the code map keys
    // by code and accent instead.
    m_sectionParams.insert(prefixed(param->type, param->sectionKey()), param);
    m_codeParams.insert(prefixed(param->type, param->paramKey()), param);
}

void Languages::clearParamsLocked() {
    qDeleteAll(m_ownedParams);
    m_ownedParams.clear();
    m_sectionParams.clear();
    m_codeParams.clear();
}

// --- settings ---

void Languages::addLanguageSetting(const QString& language, const QString& categoryName, int area,
                                   const QString& engineSetting) {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    addSettingLocked(language, categoryName, area, engineSetting);
}

void Languages::addSettingLocked(const QString& language, const QString& categoryName, int area,
                                 const QString& engineSetting) {
    // Items lacking any of the three texts are skipped before an id is taken.
    if (language.isEmpty() || categoryName.isEmpty() || engineSetting.isEmpty())
        return;
    // An unknown category name yields -1, cast to the enum as is.
    const auto category =
        static_cast<Engines::EngineCatetory>(Engines::categoryFromName(categoryName));
    // Post-increment, and taken before either look-up can fail, so skipped items still advance the
    // counter; the id orders settings in settingsOfCategory.
    const int id = m_nextId++;
    EngineConfig* engine = Engines::instance()->getEngine(category, engineSetting);
    if (!engine) {
        QLOG_WARN() << "Engine is not found: language -" << language << ", category - "
                    << categoryName << ", engineSetting - " << engineSetting;
        return;
    }
    // The parameter is looked up under the engine's type, not the category, and by section key, so
    // the language text must be the full section key, e.g. "chinese,xf" when the parameter names
    // an engine.
    const QString paramKey = prefixed(engine->type, language.trimmed());
    LanguageParam* param = m_sectionParams.value(paramKey, nullptr);
    if (!param) {
        QLOG_WARN() << "Language param is not found: language -" << language << ", category - "
                    << categoryName << ", engineSetting - " << engineSetting << ",engine - "
                    << engine->desc << ", paramkey" << paramKey;
        return;
    }
    auto* setting = new LanguageSetting;
    setting->area = area;
    setting->category = category;
    setting->id = id;
    setting->param = param;
    setting->engine = engine;
    m_ownedSettings.append(setting);
    // Keys carry the category, so a recognition and a translation binding of one language coexist;
    // a repeated key replaces the map entry while the old setting stays owned.
    m_codeSettings.insert(prefixed(category, param->paramKey()), setting);
    m_sectionSettings.insert(prefixed(category, param->sectionKey()), setting);
}

void Languages::clearSettingsLocked() {
    qDeleteAll(m_ownedSettings);
    m_ownedSettings.clear();
    m_codeSettings.clear();
    m_sectionSettings.clear();
}

// --- look-ups ---

QMap<QString, Languages::LanguageParam*> Languages::paramsBySection() const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_sectionParams;
}

QMap<QString, Languages::LanguageSetting*> Languages::settingsBySection() const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_sectionSettings;
}

Languages::LanguageParam* Languages::paramBySection(const QString& fullKey) const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_sectionParams.value(fullKey, nullptr);
}

void Languages::repairRecognitionLanguage(BaseSetting* setting) const {
    if (!setting)
        return;
    const QString value = setting->asr_languageAndAccent;
    // Case is ignored, so "AUTO" counts too; the first setting after sorting (lowest area, then
    // id) supplies the key.
    if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        const QVector<LanguageSetting*> recognition = settingsOfCategory(Engines::ASR);
        if (!recognition.isEmpty() && recognition.first()->param) {
            const QString key = recognition.first()->param->paramKey();
            QLOG_DEBUG() << "识别语言为空时, 设置为" << key;
            setting->setValue(QStringLiteral("asr_languageAndAccent"), key);
        }
    } else if (!value.isEmpty() && !findSetting(Engines::ASR, value)) {
        QLOG_DEBUG() << "设置 asr_languageAndAccent 为空" + QStringLiteral(", 原字符串为") + value;
        setting->setValue(QStringLiteral("asr_languageAndAccent"), QString());
    }
}

Languages::LanguageSetting* Languages::findSetting(Engines::EngineCatetory category,
                                                   const QString& key) const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // For ASR (0), "en,us" is tried as "0-en,us", then "0-en"; a key without a comma gets only the
    // first try.
    if (LanguageSetting* setting = m_codeSettings.value(prefixed(category, key), nullptr))
        return setting;
    const int comma = key.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return nullptr;
    const QString cutKey = prefixed(category, key.left(comma));
    QLOG_DEBUG() << "Key" << cutKey;
    return m_codeSettings.value(cutKey, nullptr);
}

QVector<Languages::LanguageSetting*>
Languages::settingsOfCategory(Engines::EngineCatetory category) const {
    QVector<LanguageSetting*> result;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        // Iterating the code map leaves out settings whose entry there was replaced, though they
        // are still owned.
        for (LanguageSetting* setting : m_codeSettings)
            if (setting->category == category)
                result.append(setting);
        // All results share the category, so the order is in effect by area, then id.
        std::sort(result.begin(), result.end(),
                  [](const LanguageSetting* a, const LanguageSetting* b) {
                      return std::tie(a->area, a->category, a->id) <
                             std::tie(b->area, b->category, b->id);
                  });
    }
    return result;
}

QVector<Languages::LanguageParam*> Languages::paramsOfType(Engines::EngineType type,
                                                           const QStringList& keys) const {
    QVector<LanguageParam*> result;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        // Given keys must be full prefixed section keys such as "1-chinese,xf", and the type
        // argument then filters nothing.
        if (keys.isEmpty()) {
            for (LanguageParam* param : m_sectionParams)
                if (param->type == type)
                    result.append(param);
        } else {
            for (const QString& key : keys)
                if (LanguageParam* param = m_sectionParams.value(key, nullptr))
                    result.append(param);
        }
        std::sort(result.begin(), result.end(), [](const LanguageParam* a, const LanguageParam* b) {
            return std::tie(a->type, a->id) < std::tie(b->type, b->id);
        });
    }
    return result;
}

Languages::LanguageParam* Languages::matchLanguageParam(Engines::EngineType from,
                                                        const QString& key,
                                                        Engines::EngineType to) const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // The source is found by code key in the from type, the match by section key in the to type: a
    // type 1 source with section "english" and engine "xf" tries "2-english,xf" for type 2, then
    // "2-english".
    const LanguageParam* source = m_codeParams.value(prefixed(from, key), nullptr);
    if (!source) {
        QLOG_WARN() << "The language param is not found:" << key;
        return nullptr;
    }
    LanguageParam* match = m_sectionParams.value(prefixed(to, source->sectionKey()), nullptr);
    if (!match && !source->engineName.isEmpty())
        match = m_sectionParams.value(prefixed(to, source->section), nullptr);
    if (!match) {
        QLOG_WARN() << "No matched language param between [" << from << "] and [" << to
                    << "]: " << key;
        return nullptr;
    }
    QLOG_DEBUG() << "Language param is switched from [" << from << "] to [" << to << "]: " << key
                 << " to " << match->paramKey();
    return match;
}

Languages::LanguageSetting* Languages::matchLanguageSection(Engines::EngineCatetory from,
                                                            const QString& key,
                                                            Engines::EngineCatetory to) const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // The same two-step match over settings keyed by category: exact section key, then the section
    // alone when the source names an engine.
    const LanguageSetting* source = m_codeSettings.value(prefixed(from, key), nullptr);
    if (!source) {
        QLOG_WARN() << "The language section is not found:" << key;
        return nullptr;
    }
    const LanguageParam* param = source->param;
    LanguageSetting* match = m_sectionSettings.value(prefixed(to, param->sectionKey()), nullptr);
    if (!match && !param->engineName.isEmpty())
        match = m_sectionSettings.value(prefixed(to, param->section), nullptr);
    if (!match) {
        QLOG_WARN() << "No matched language param between [" << Engines::categoryName(from)
                    << "] and [" << Engines::categoryName(to) << "]: " << key;
        return nullptr;
    }
    QLOG_DEBUG() << "Language param is switched from [" << Engines::categoryName(from) << "] to ["
                 << Engines::categoryName(to) << "]: " << key << " to " << match->param->paramKey();
    return match;
}

void Languages::toComboItems(const QVector<LanguageParam*>& params, QStringList& names,
                             QList<QVariant>& keys) {
    // Names are gathered apart so numbering covers only this call's entries, not names already in
    // the output; names and keys stay index-aligned.
    QStringList added;
    for (const LanguageParam* param : params) {
        added << param->uiName;
        keys << QVariant(param->paramKey());
    }
    numberRepeatedNames(added);
    names << added;
}

void Languages::toComboItems(const QVector<LanguageSetting*>& settings, QStringList& names,
                             QList<QVariant>& keys) {
    QVector<LanguageParam*> params;
    // Settings that share a parameter yield repeated names, which then get numbered.
    for (const LanguageSetting* setting : settings)
        params << setting->param;
    toComboItems(params, names, keys);
}

bool Languages::isInitialized() const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_initialized;
}

int Languages::paramCount() const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_ownedParams.size();
}

int Languages::nextId() const {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_nextId;
}

// --- editions ---

bool Languages::selectEdition(const QString& edition, bool findArea) {
    QString chosen = edition;
    if (chosen.isEmpty())
        chosen = Configurations::get()->appConfig.edition;
    if (chosen.isEmpty())
        chosen = QStringLiteral("main");
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , confrimedEdition: " << chosen;
    // Case is ignored here, unlike selectDeviceEdition's exact test; an empty current edition
    // always loads.
    if (!RunEnv::edition.isEmpty() && RunEnv::edition.compare(chosen, Qt::CaseInsensitive) == 0)
        return false;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        // Readers see the catalogue uninitialized until loading finishes; only settings are
        // dropped, parameters stay.
        m_initialized = false;
        RunEnv::edition = chosen;
        clearSettingsLocked();
        m_nextId = 0;
    }
    // Called outside the lock because loadLanguageSetting takes it itself.
    loadLanguageSetting();
    if (findArea)
        queryUserArea(nullptr);
    return true;
}

void Languages::selectDeviceEdition(const QString& deviceEdition, bool force) {
    // Exact comparison, so "Main" versus "main" reloads; unlike selectEdition, m_initialized is
    // not reset.
    if (deviceEdition == RunEnv::edition && !force)
        return;
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , deviceEdition: " << deviceEdition;
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        RunEnv::edition = deviceEdition;
        clearSettingsLocked();
        m_nextId = 0;
    }
    loadLanguageSetting();
}

void Languages::loadLanguageSetting() {
    const QString path = editionFilePath(AppHelper::instance()->GetAppDataPath(), RunEnv::edition);
    QLOG_DEBUG() << "loadLanguageSetting: Pelorin Edition - " << RunEnv::edition << ", filePath - "
                 << path;
    QFile file(path);
    // A missing file returns early: m_initialized stays as it was and initialize_finished is not
    // emitted.
    if (!file.exists()) {
        QLOG_WARN() << "Language Setting File deosn't exist:" << path;
        return;
    }
    QJsonDocument document;
    // A file that cannot be opened leaves the document null, reported as invalid below.
    if (file.open(QIODevice::ReadOnly)) {
        document = JsonHelper::Parse(file.readAll());
        file.close();
    }

    bool areaMode = false;
    // Area mode is on only when the current device's product info uses a proxy; the product data
    // lock guards the read.
    if (const ContextPin device = RunEnv::pinCurrentDevice()) {
        if (device->productInfo) {
            QReadLocker productLock(&ProductInfo::dataLock());
            areaMode = device->productInfo->useProxy;
        }
    }
    // In area mode RunEnv::area picks the column, 0 or below read as 1: area 2 selects "area2",
    // while 3 gives an empty key and every item is skipped.
    const int area = areaMode ? std::max(RunEnv::area, 1) : 1;

    if (!document.isArray()) {
        QLOG_WARN() << "Language Setting File is invalid: " << path;
    } else {
        const QString areaKey = area == 1   ? QStringLiteral("area1")
                                : area == 2 ? QStringLiteral("area2")
                                            : QString();
        // The write lock spans the whole loop, so readers never see a half-bound edition.
        std::unique_lock<std::shared_mutex> lock(m_lock);
        for (const QJsonValue& value : document.array()) {
            const QJsonObject item = value.toObject();
            const auto text = [&item](const QString& key) { return item.value(key).toString(); };
            QString engineSetting;
            // In area mode the area's own column wins, then "area", and an item with neither is
            // skipped; otherwise "area1" wins over "area", and an empty result is dropped in
            // addSettingLocked.
            if (areaMode) {
                if (areaKey.isEmpty())
                    continue;
                if (item.contains(areaKey))
                    engineSetting = text(areaKey);
                else if (item.contains(QStringLiteral("area")))
                    engineSetting = text(QStringLiteral("area"));
                if (engineSetting.isEmpty())
                    continue;
            } else if (item.contains(QStringLiteral("area1"))) {
                engineSetting = text(QStringLiteral("area1"));
            } else {
                engineSetting = text(QStringLiteral("area"));
            }
            // Example item: {"language": "chinese,xf", "type": "ASR", "area1": "<id>,XF_ASR"}.
            addSettingLocked(text(QStringLiteral("language")), text(QStringLiteral("type")), area,
                             engineSetting);
        }
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        // Set and signalled even when the file held no array, so listeners may run with no
        // settings.
        m_initialized = true;
    }
    emit initialize_finished();
}

// --- the user's area ---

int Languages::areaOfLocation(const QString& location) {
    if (location.isEmpty())
        return 1;
    // Mainland means the text names 中国 and none of 香港, 澳门, 台湾 (Hong Kong, Macau, Taiwan); any
    // other non-empty location is area 2.
    const bool mainland =
        location.contains(QStringLiteral("中国")) && !location.contains(QStringLiteral("香港")) &&
        !location.contains(QStringLiteral("澳门")) && !location.contains(QStringLiteral("台湾"));
    return mainland ? 1 : 2;
}

void Languages::setAddressLookup(AddressLookup lookup) {
    m_addressLookup = std::move(lookup);
}

void Languages::queryUserArea(std::function<void()> done) {
    const int configured = Configurations::get()->appConfig.userArea;
    QLOG_TRACE() << "Configurations::get()->appConfig.userArea " << configured;
    // A configured area of 1 or more is used as is and done runs before returning; 0 or below
    // means ask the backend.
    if (configured >= 1) {
        QLOG_TRACE() << "Config set userArea : " << configured;
        RunEnv::area = configured;
        if (done)
            done();
        return;
    }
    // If the catalogue is destroyed before a callback runs, the guard drops the result and done is
    // not called.
    QPointer<Languages> self(this);
    auto onSuccess = [self, done](const QString& location, const QString& ip) {
        if (!self)
            return;
        RunEnv::location = location;
        RunEnv::ip = ip;
        QLOG_DEBUG() << "initialize address : " << location << ", ip:" << ip;
        RunEnv::area = areaOfLocation(location);
        QLOG_DEBUG() << "RunEnv::area:" << RunEnv::area;
        if (done)
            done();
    };
    auto onFailure = [self, done](const QString& error) {
        if (!self)
            return;
        QLOG_ERROR_STAT("Failed to get IP address: " << error);
        // On failure the area falls back to 1 so callers waiting on done still proceed.
        RunEnv::area = 1;
        if (done)
            done();
    };
    if (m_addressLookup)
        m_addressLookup(onSuccess, onFailure);
    else
        defaultAddressLookup(onSuccess, onFailure);
}

void Languages::defaultAddressLookup(std::function<void(const QString&, const QString&)> onSuccess,
                                     std::function<void(const QString&)> onFailure) {
    using namespace HttpRequest;
    // Created on first use and parented to the catalogue, which deletes it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    HttpClient client(AppHelper::apiBaseUrl() +
                      QStringLiteral("api-product/ipBlack/getClientIpAddress"));
    client.setNetworkAccessManager(m_network);
    auto* interceptor = new DefaultHttpInterceptor(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    // The reply's msg becomes the location and its data the ip.
    interceptor->success(
        [onSuccess](const Response& response) { onSuccess(response.msg, response.data); });
    interceptor->fail(
        [onFailure](const Response& response, int) { onFailure(response.toString()); });
    client.get();
}

QString toLocaleCode(const QString& uiLanguage) {
    // languageLocales is keyed by std::string, so the code is converted to UTF-8 for the look-up.
    const auto found = languageLocales.find(uiLanguage.toStdString());
    if (found == languageLocales.end())
        return QStringLiteral("en-US");
    return QString::fromStdString(found->second);
}
