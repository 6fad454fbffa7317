/*
 * Builds product descriptions from the JSON of a product folder in two layouts: a flat layout read
 * field by field, and a cloud layout recognised by an "md5" entry. The cloud layout is applied in
 * two stages: at startup only identifications, name, listen mode and key defaults are taken, and
 * the full configuration follows when reloadCloudConfig rereads the folder's device.json. Every
 * image name goes through resolveImagePath, which keeps it inside the product folder and falls
 * back to a case-insensitive file match. One process-wide read-write lock from dataLock guards the
 * fields: reloadCloudConfig takes the write lock itself, and readers elsewhere take read locks.
 * Lookup helpers search identifications and key actions, and toJson, dump and identificationText
 * render the record.
 */
#include "device/ProductInfo.h"

#include "QsLog.h"
#include "util/CompactJson.h"
#include "util/JsonHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QReadWriteLock>

namespace {

const QLatin1Char kSlash('/');

// Only one leading "#" is removed: "#ff8800" gives "ff8800", and "##a" gives "#a".
QString withoutHash(const QString& colour) {
    return colour.startsWith(QLatin1Char('#')) ? colour.mid(1) : colour;
}

// A key-function default of the cloud layout is written as a decimal text.
int decimalOrZero(const QJsonValue& value) {
    if (!value.isString())
        return 0;
    bool ok = false;
    const int n = value.toString().toInt(&ok, 10);
    return ok ? n : 0;
}

// Pairs a key of the cloud "uiPages" section with the mouseButtons key under which its default is
// stored.
struct KeyFunctionKey {
    const char* uiPagesKey;
    const char* mouseButtonsKey;
};

const KeyFunctionKey kKeyFunctionKeys[] = {
    {"ai_long_function", "aiKeyLong_function"},
    {"ai_short_function", "aiKeyShort_function"},
    {"m_long_function", "mKeyLong_function"},
    {"m_short_function", "mKeyShort_function"},
    {"translate_long_function", "trKeyLong_function"},
    {"translate_short_function", "trKeyShort_function"},
    {"voice_long_function", "voiceKeyLong_function"},
    {"voice_short_function", "voiceKeyShort_function"},
};

// Product folders made on Windows name their images without regard to case; here the one file
// whose name matches ignoring case stands in for an absent exact name.
QString matchIgnoringCase(const QString& folder, const QString& name, const QString& joined) {
    const QFileInfo target(joined);
    const QDir dir = target.dir();
    // A missing folder returns the exact path unchanged, which does not exist.
    if (!dir.exists())
        return joined;
    QString match;
    int count = 0;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(target.fileName(), Qt::CaseInsensitive) == 0) {
            match = entry;
            ++count;
        }
    }
    // No match or more than one match, such as "Tab.png" and "TAB.png", keeps the exact path
    // instead of picking one.
    if (count != 1)
        return joined;
    // The subfolder part of the name is kept and the file name replaced: name "img/tab.png" with
    // entry "Tab.PNG" gives folder + "/img/Tab.PNG".
    return folder + kSlash + name.left(name.lastIndexOf(kSlash) + 1) + match;
}

} // namespace

// A function-local static, created on first use, with initialisation the language makes
// thread-safe.
QReadWriteLock& ProductInfo::dataLock() {
    static QReadWriteLock lock;
    return lock;
}

QString ProductInfo::resolveImagePath(const QString& folder, const QString& name) {
    // An empty name gives an empty path; a name starting with ":" is a Qt resource path and is
    // returned untouched.
    if (name.isEmpty())
        return QString();
    if (name.startsWith(QLatin1Char(':')))
        return name;
    const QString joined = folder + kSlash + name;
    // The name comes from a configuration the backend delivers: it must not reach files
    // outside the product folder.
    QString root = QDir::cleanPath(QDir(folder).absolutePath());
    // The trailing slash stops a sibling such as "/p/products" from passing as inside "/p/prod".
    // Name "../other/x.png" cleans to "/p/other/x.png" and is refused.
    if (!root.endsWith(kSlash))
        root += kSlash;
    if (!QDir::cleanPath(QFileInfo(joined).absoluteFilePath()).startsWith(root)) {
        QLOG_WARN() << "image outside the product folder refused:" << qUtf8Printable(name);
        return QString();
    }
    // An exact file wins; only an absent one triggers the case-insensitive search.
    if (QFileInfo::exists(joined))
        return joined;
    return matchIgnoringCase(folder, name, joined);
}

// ---------------------------------------------------------------------------------------------
// Flat layout

void ProductInfo::load(ProductInfo& info, const QString& folder, const QJsonObject& json) {
    // folder, md5 and configFile are set before the layout is chosen, because reloadCloudConfig
    // needs a non-empty md5 and configFile to reread the file.
    info.folder = folder;
    info.md5 = json.value(QLatin1String("md5")).toString();
    info.configFile = folder + QStringLiteral("/device.json");

    // A cloud layout at load only takes the startup subset; the remaining fields stay at their
    // defaults until reloadCloudConfig applies the file.
    if (!info.md5.isEmpty()) {
        QLOG_DEBUG() << "[云端配置] 读取云端配置(本地)";
        info.applyCloudConfig(json, true);
        return;
    }

    // text gives an empty string when the key is absent or not a string, and flag gives false.
    const auto text = [&json](const char* key) {
        return json.value(QLatin1String(key)).toString();
    };
    const auto flag = [&json](const char* key) { return json.value(QLatin1String(key)).toBool(); };
    const auto has = [&json](const char* key) { return json.contains(QLatin1String(key)); };
    // Image names pass through resolveImagePath, so an empty name stays empty and a name reaching
    // outside the folder is refused with an empty path.
    const auto image = [&](const QString& name) { return resolveImagePath(folder, name); };

    info.productDesc2 = readUIText(json, QStringLiteral("productDesc2"), QString());
    info.productDesc1 = readUIText(json, QStringLiteral("productDesc1"), QString());
    info.userManual = readUIText(json, QStringLiteral("userManual"), QString());
    info.displayName = readUIText(json, QStringLiteral("displayName"), QString());
    info.name = readUIText(json, QStringLiteral("device"), QString());
    info.brand = readUIText(json, QStringLiteral("brand"), QString());

    info.productImage =
        image(readTextOr(json, QStringLiteral("productImage"), QStringLiteral("device.png")));
    info.brandImage =
        image(readTextOr(json, QStringLiteral("brandImage"), QStringLiteral("brand.png")));
    info.icon = image(readTextOr(json, QStringLiteral("tabImage"), QStringLiteral("tab.png")));

    info.rawDisplayName = readLocalizedText(json, QStringLiteral("displayName"), QString());

    // These images are written only when their key exists, so an absent key keeps the field's
    // current value.
    const std::pair<const char*, QString ProductInfo::*> optionalImages[] = {
        {"productTypeImage", &ProductInfo::productTypeImage},
        {"productMImage", &ProductInfo::productMImage},
        {"productTransImage", &ProductInfo::productTransImage},
        {"productAiImage", &ProductInfo::productAiImage},
        {"productBottomImage", &ProductInfo::productBottomImage},
        {"productAllkeysImage", &ProductInfo::productAllkeysImage},
        {"aiChatImage", &ProductInfo::aiChatImage},
    };
    for (const auto& [key, field] : optionalImages) {
        if (has(key))
            info.*field = image(text(key));
    }

    if (has("deviceCreateMode"))
        info.deviceCreateMode =
            ProductReaders::wholeIntOrZero(json.value(QLatin1String("deviceCreateMode")));
    if (has("inputDevice"))
        info.inputDevice = text("inputDevice");

    // These texts are always assigned, so an absent key clears them.
    info.enableFunctions = text("enableFunctions");
    info.disableFunctions = text("disableFunctions");
    info.downloadUrl = text("downloadUrl");
    info.protocol = text("protocol");
    info.searchUrl = text("searchUrl");

    info.serviceImage =
        image(readTextOr(json, QStringLiteral("serviceImage"), QStringLiteral("service.png")));
    info.emailAddress = text("emailAddress");
    info.titleImage = image(text("titleImage"));
    info.titleText = text("titleText");
    info.edition = text("edition");
    info.copyRight = text("copyRight");
    info.telephone = text("telephone");
    info.backgroundColor = text("backgroundColor");
    info.aiThemeColor = text("aiThemeColor");
    info.titleTextColor = text("titleTextColor");
    info.typingBackColor = text("typingBackColor");

    // Colours are stored without "#": "#202020" becomes "202020".
    for (QString* colour :
         {&info.backgroundColor, &info.aiThemeColor, &info.titleTextColor, &info.typingBackColor})
        *colour = withoutHash(*colour);

    info.configFile = folder + QStringLiteral("/device.json");

    if (has("mKeyShortClick"))
        info.mKeyShortClick = flag("mKeyShortClick");
    if (has("useProxy"))
        info.useProxy = flag("useProxy");
    if (has("aiUIMode"))
        info.aiUIMode = text("aiUIMode");
    // showHiddenTab is always assigned, false when absent, and aiCollection falls back to
    // "navTab".
    info.showHiddenTab = flag("showHiddenTab");
    info.aiCollection = has("aiCollection") ? text("aiCollection") : QStringLiteral("navTab");

    // Each switch changes only when its key is present.
    const std::pair<const char*, bool ProductInfo::*> switches[] = {
        {"speakerFunc", &ProductInfo::speakerFunc},
        {"ledControl", &ProductInfo::ledControl},
        {"mKeyGoogleEngine", &ProductInfo::mKeyGoogleEngine},
        {"hasGuidePage", &ProductInfo::hasGuidePage},
        {"enablePrivate", &ProductInfo::enablePrivate},
    };
    for (const auto& [key, field] : switches) {
        if (has(key))
            info.*field = flag(key);
    }
    if (has("privateUrl"))
        info.privateUrl = text("privateUrl");
    if (has("enableDevicePage"))
        info.enableDevicePage = flag("enableDevicePage");
    if (has("pptMode"))
        info.pptMode = text("pptMode");
    if (has("enableWordToImage"))
        info.enableWordToImage = flag("enableWordToImage");
    if (has("longPressAiToAiPage"))
        info.longPressAiToAiPage = flag("longPressAiToAiPage");
    const std::pair<const char*, QString ProductInfo::*> filters[] = {
        {"searchEngineFilter", &ProductInfo::searchEngineFilter},
        {"outModeFilter", &ProductInfo::outModeFilter},
        {"hiddenMenu", &ProductInfo::hiddenMenu},
        {"customMenu", &ProductInfo::customMenu},
    };
    for (const auto& [key, field] : filters) {
        if (has(key))
            info.*field = text(key);
    }
    if (has("enableTabButtons"))
        info.enableTabButtons = flag("enableTabButtons");

    // hiddenSubModuleUi and buttons are kept as compact JSON text, and only when they are an
    // object and an array respectively.
    const QJsonValue hiddenSubModuleUi = json.value(QLatin1String("hiddenSubModuleUi"));
    if (hiddenSubModuleUi.isObject())
        info.hiddenSubModuleUi = jsontext::compact(hiddenSubModuleUi.toObject());
    if (has("showShortcutkeyBtn"))
        info.showShortcutkeyBtn = flag("showShortcutkeyBtn");
    const QJsonValue buttons = json.value(QLatin1String("buttons"));
    if (buttons.isArray())
        info.buttons = jsontext::compact(buttons.toArray());
    if (has("noLightingEffect"))
        info.noLightingEffect = flag("noLightingEffect");

    // Entries are appended. An element that is not an object is read as an empty object, giving an
    // entry with NoModel and zero ids.
    for (const QJsonValue& element : json.value(QLatin1String("identification")).toArray())
        info.addIdentification(element.toObject());

    // Elements that are not objects are skipped; window stays null until a device logic preloads a
    // page.
    for (const QJsonValue& element : json.value(QLatin1String("KeyAction")).toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        KeyAction action;
        action.key = object.value(QLatin1String("key")).toString();
        action.action = object.value(QLatin1String("action")).toString();
        action.url = object.value(QLatin1String("url")).toString();
        action.mark = object.value(QLatin1String("mark")).toString();
        action.extra = object.value(QLatin1String("extra")).toString();
        info.keyActions.push_back(action);
    }

    // The shown name replaces tabName, while the name as written is kept in tabCode.
    info.tabs.clear();
    for (const QJsonValue& element : json.value(QLatin1String("devTab")).toArray()) {
        if (!element.isObject())
            continue;
        QJsonObject tab = element.toObject();
        const QString written = tab.value(QLatin1String("tabName")).toString();
        tab.insert(QStringLiteral("tabName"), ProductReaders::uiText(written));
        tab.insert(QStringLiteral("tabCode"), written);
        info.tabs.push_back(DeviceTab::fromJson(tab));
    }

    // userSetting is replaced only when "setting" is an object.
    const QJsonValue setting = json.value(QLatin1String("setting"));
    if (setting.isObject())
        info.userSetting = setting.toObject();
}

void ProductInfo::addIdentification(const QJsonObject& json) {
    DeviceIdentification entry;
    // An absent "model" becomes NoModel, so it is told apart from an explicit model 0.
    entry.model = json.contains(QLatin1String("model")) ? readInt(json, QStringLiteral("model"), 0)
                                                        : DeviceIdentification::NoModel;
    entry.name = json.value(QLatin1String("name")).toString();
    // An entry with a uuid keeps only model, name and uuid; ignore, the report id, vid, pid, usage
    // page and rawdata keep their defaults.
    if (json.contains(QLatin1String("uuid"))) {
        entry.uuid = json.value(QLatin1String("uuid")).toString();
    } else {
        if (json.contains(QLatin1String("ignore")))
            entry.ignore = json.value(QLatin1String("ignore")).toBool();
        // Ids are read by readHexInt with 0 as the default.
        entry.reportId = readHexInt(json, QStringLiteral("reportId"), 0);
        entry.vid = readHexInt(json, QStringLiteral("vid"), 0);
        entry.pid = readHexInt(json, QStringLiteral("pid"), 0);
        entry.usagePage = readHexInt(json, QStringLiteral("usagePage"), 0);
        entry.rawdata = json.value(QLatin1String("rawdata")).toBool();
    }
    identifications.push_back(entry);
}

// ---------------------------------------------------------------------------------------------
// Cloud layout

void ProductInfo::applyCloudConfig(const QJsonObject& json, bool startUp) {
    // Identifications are taken only while the list is empty, so a reload after startup does not
    // add the same entries again.
    if (identifications.empty()) {
        for (const QJsonValue& element : json.value(QLatin1String("identification")).toArray())
            addIdentification(element.toObject());
    }

    // Modifiable copies, so the stored sections carry the stripped colours.
    QJsonObject driver = json.value(QLatin1String("driverSetting")).toObject();
    QJsonObject ui = json.value(QLatin1String("uiSetting")).toObject();
    const QJsonObject pages = json.value(QLatin1String("uiPages")).toObject();

    // The pages read the stored sections too, so their colours lose the "#" there as well.
    const auto stripStoredColour = [](QJsonObject& section, const QString& key) {
        if (section.contains(key))
            section.insert(key, withoutHash(readText(section, key, QString())));
    };
    stripStoredColour(driver, QStringLiteral("backgroundColor"));
    stripStoredColour(ui, QStringLiteral("aiThemeColor"));

    const auto plain = [](const QJsonObject& section, const char* key) {
        return section.value(QLatin1String(key)).toString();
    };
    // name and systemListenMode are set at startup as well as on reload.
    name = plain(driver, "device");
    systemListenMode = plain(driver, "systemListenMode");

    // Whenever uiPages has content, mKey_functionIndex becomes -1, even if none of the eight keys
    // is present. "m_long_function":"16" stores 16 under mKeyLong_function.
    if (!pages.isEmpty()) {
        mouseButtons.insert(QStringLiteral("mKey_functionIndex"), -1);
        for (const KeyFunctionKey& mapping : kKeyFunctionKeys) {
            const QLatin1String source(mapping.uiPagesKey);
            if (pages.contains(source))
                mouseButtons.insert(QLatin1String(mapping.mouseButtonsKey),
                                    decimalOrZero(pages.value(source)));
        }
    }

    // The startup pass ends here; the fields below are set only by a reload.
    if (startUp)
        return;

    // The stored driver and ui sections are the copies with stripped colours.
    driverSetting = driver;
    uiSetting = ui;
    uiPages = pages;
    others = json.value(QLatin1String("others")).toObject();
    userSetting = json.value(QLatin1String("userSetting")).toObject();
    deviceTabs = json.value(QLatin1String("deviceTabs")).toArray();

    tabs.clear();
    for (const QJsonValue& element : qAsConst(deviceTabs)) {
        if (!element.isObject())
            continue;
        QJsonObject tab = element.toObject();
        const QJsonValue written = tab.value(QLatin1String("tabName"));
        // A name given by language is shown in the UI language; a plain name as its UI text.
        const QString shown = written.isObject()
                                  ? readUIText(tab, QStringLiteral("tabName"), QString())
                                  : ProductReaders::uiText(written.toString());
        tab.insert(QStringLiteral("tabName"), shown);
        // tabCode is read back from the tabName just replaced, so in this layout it derives from
        // the shown name and not the written one.
        tab.insert(QStringLiteral("tabCode"),
                   readUIText(tab, QStringLiteral("tabName"), QString()));
        tabs.push_back(DeviceTab::fromJson(tab));
    }

    const QString none;
    const auto key = [](const char* k) { return QString::fromLatin1(k); };
    protocol = plain(driver, "protocol");
    inputDevice = readText(driver, key("inputDevice"), none);
    displayName = readUIText(driver, key("displayName"), none);
    edition = readText(driver, key("edition"), none);
    enableFunctions = readText(driver, key("enableFunctions"), none);
    disableFunctions = readText(driver, key("disableFunctions"), none);
    // The tab icon is always "tab.png" in the folder in this layout.
    icon = resolveImagePath(folder, QStringLiteral("tab.png"));
    deviceCreateMode = readInt(driver, key("deviceCreateMode"), 0);
    useProxy = readFlag(driver, key("useProxy"), false);
    // searchEngineFilter keeps its value when the key is absent, while outModeFilter and the other
    // plain reads are reset on each reload.
    if (driver.contains(QLatin1String("searchEngineFilter")))
        searchEngineFilter = readText(driver, key("searchEngineFilter"), none);
    outModeFilter = readText(driver, key("outModeFilter"), none);
    mKeyShortClick = readFlag(driver, key("mKeyShortClick"), false);
    longPressAiToAiPage = readFlag(driver, key("longPressAiToAiPage"), false);
    titleImage = resolveImagePath(folder, plain(driver, "titleImage"));
    titleText = readText(driver, key("titleText"), none);
    backgroundColor = readText(driver, key("backgroundColor"), none);
    aiThemeColor = readText(ui, key("aiThemeColor"), none);
    titleTextColor = readText(driver, key("titleTextColor"), none);
    typingBackColor = readText(driver, key("typingBackColor"), none);
    // showHiddenTab and enableTabButtons pass their current value as the default and change only
    // when the key is present.
    if (driver.contains(QLatin1String("showHiddenTab")))
        showHiddenTab = readFlag(driver, key("showHiddenTab"), showHiddenTab);
    aiCollection = driver.contains(QLatin1String("aiCollection")) ? plain(driver, "aiCollection")
                                                                  : QStringLiteral("navTab");
    if (driver.contains(QLatin1String("enableTabButtons")))
        enableTabButtons = readFlag(driver, key("enableTabButtons"), enableTabButtons);
    emailAddress = readText(ui, key("emailAddress"), none);
    mKeyGoogleEngine = readFlag(ui, key("mKeyGoogleEngine"), false);
    productDesc1 = readText(ui, key("productDesc1"), none);
    productDesc2 = readText(ui, key("productDesc2"), none);
    customMenu = readText(ui, key("customMenu"), none);
    // ledControl, hasGuidePage and enableAllVoice default to true when absent; the other flags
    // here default to false.
    ledControl = readFlag(ui, key("ledControl"), true);
    hasGuidePage = readFlag(ui, key("hasGuidePage"), true);
    enablePrivate = readFlag(ui, key("enablePrivate"), false);
    privateUrl = readText(ui, key("privateUrl"), none);
    serviceImage = resolveImagePath(
        folder, readTextOr(ui, key("serviceImage"), QStringLiteral("service.png")));
    enableDevicePage = readFlag(ui, key("enableDevicePage"), false);
    const QJsonValue hidden = ui.value(QLatin1String("hiddenSubModuleUi"));
    // The value is taken only when it is a string holding a valid JSON object; otherwise the
    // previous value stays.
    if (hidden.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(hidden.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            hiddenSubModuleUi = hidden.toString();
    }
    enableAllVoice = readFlag(pages, key("enableAllVoice"), true);

    // titleTextColor and typingBackColor were not stripped in the copies, so this is where they
    // lose their "#".
    for (QString* colour : {&backgroundColor, &aiThemeColor, &titleTextColor, &typingBackColor})
        *colour = withoutHash(*colour);
}

void ProductInfo::reloadCloudConfig() {
    QString file;
    {
        QReadLocker lock(&dataLock());
        // An empty md5 means a flat layout, which has nothing to reload.
        if (md5.isEmpty())
            return;
        // Only the path is copied under the read lock; the file is read after the lock is
        // released.
        file = configFile;
    }
    if (!QFile::exists(file))
        return;

    // Reading and parsing stay outside the lock, so listener threads wait only for the apply.
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = input.readAll();
    input.close();
    // An empty, unreadable or non-object file leaves every field unchanged.
    if (bytes.isEmpty())
        return;
    const QJsonDocument doc = JsonHelper::Parse(bytes);
    if (!doc.isObject())
        return;

    // The write lock is held for the whole apply, so readers see either the old or the new
    // configuration.
    QWriteLocker lock(&dataLock());
    applyCloudConfig(doc.object(), false);
}

// ---------------------------------------------------------------------------------------------
// Lookups

KeyAction* ProductInfo::findKeyAction(const QString& key) {
    // The first action whose key matches, case ignored, wins; null when none does.
    for (KeyAction& action : keyActions) {
        if (action.key.compare(key, Qt::CaseInsensitive) == 0)
            return &action;
    }
    return nullptr;
}

DeviceIdentification* ProductInfo::getIdentify(const QString& deviceName, const QString& uuids) {
    for (DeviceIdentification& entry : identifications) {
        QLOG_TRACE() << qUtf8Printable(QStringLiteral("getIdentify:") + entry.name +
                                       QLatin1Char(',') + deviceName + QLatin1Char(';') +
                                       entry.uuid + QLatin1Char(',') + uuids);
        // Only entries with a uuid take part; the others are matched by HID ids elsewhere.
        if (entry.uuid.isEmpty())
            continue;
        // The entry's name must contain deviceName, not the reverse. An empty entry name fits any
        // device, and an empty deviceName fits any entry.
        const bool nameFits =
            entry.name.isEmpty() || entry.name.contains(deviceName, Qt::CaseInsensitive);
        // uuids is one text that may list several ids; the entry matches when its uuid occurs in
        // it, case ignored.
        if (nameFits && uuids.contains(entry.uuid, Qt::CaseInsensitive))
            return &entry;
    }
    return nullptr;
}

bool ProductInfo::sharesIdentification(const ProductInfo& other) const {
    for (const DeviceIdentification& mine : identifications) {
        for (const DeviceIdentification& theirs : other.identifications) {
            // Each pair of entries is compared. Entries of mine without a uuid match on vid, pid
            // and model; entries with a uuid match on model and an exact, case-sensitive uuid.
            const bool same =
                mine.uuid.isEmpty()
                    ? mine.vid == theirs.vid && mine.pid == theirs.pid && mine.model == theirs.model
                    : mine.model == theirs.model && mine.uuid == theirs.uuid;
            if (same)
                return true;
        }
    }
    return false;
}

void ProductInfo::setBasicInfo(const QString& folderPath, const QString& brandText,
                               const QString& nameText, const QString& displayNameText,
                               const QString& tabImage, const QString& brandImageName,
                               const QString& productImageName, const QString& userManualText,
                               const QString& desc1, const QString& desc2) {
    brand = brandText;
    name = nameText;
    displayName = displayNameText;
    // Images resolve against folderPath, and the stored folder is left unchanged.
    icon = resolveImagePath(folderPath, tabImage);
    brandImage = resolveImagePath(folderPath, brandImageName);
    productImage = resolveImagePath(folderPath, productImageName);
    userManual = userManualText;
    productDesc1 = desc1;
    productDesc2 = desc2;
}

// ---------------------------------------------------------------------------------------------
// JSON and text forms

QJsonObject ProductInfo::toJson() const {
    // Only the listed texts and flags, plus deviceCreateMode and userSetting, are written; empty
    // texts are still written, as empty strings.
    QJsonObject json;
    const std::pair<const char*, QString ProductInfo::*> texts[] = {
        {"brand", &ProductInfo::brand},
        {"name", &ProductInfo::name},
        {"displayName", &ProductInfo::displayName},
        {"icon", &ProductInfo::icon},
        {"productImage", &ProductInfo::productImage},
        {"productTypeImage", &ProductInfo::productTypeImage},
        {"productMImage", &ProductInfo::productMImage},
        {"productTransImage", &ProductInfo::productTransImage},
        {"productAiImage", &ProductInfo::productAiImage},
        {"productBottomImage", &ProductInfo::productBottomImage},
        {"productAllkeysImage", &ProductInfo::productAllkeysImage},
        {"brandImage", &ProductInfo::brandImage},
        {"aiChatImage", &ProductInfo::aiChatImage},
        {"userManual", &ProductInfo::userManual},
        {"protocol", &ProductInfo::protocol},
        {"searchUrl", &ProductInfo::searchUrl},
        {"downloadUrl", &ProductInfo::downloadUrl},
        {"serviceImage", &ProductInfo::serviceImage},
        {"emailAddress", &ProductInfo::emailAddress},
        {"titleImage", &ProductInfo::titleImage},
        {"titleText", &ProductInfo::titleText},
        {"productDesc1", &ProductInfo::productDesc1},
        {"productDesc2", &ProductInfo::productDesc2},
        {"edition", &ProductInfo::edition},
        {"inputDevice", &ProductInfo::inputDevice},
        {"backgroundColor", &ProductInfo::backgroundColor},
        {"titleTextColor", &ProductInfo::titleTextColor},
        {"buttons", &ProductInfo::buttons},
        {"aiUIMode", &ProductInfo::aiUIMode},
        {"aiThemeColor", &ProductInfo::aiThemeColor},
        {"searchEngineFilter", &ProductInfo::searchEngineFilter},
        {"outModeFilter", &ProductInfo::outModeFilter},
        {"hiddenMenu", &ProductInfo::hiddenMenu},
        {"hiddenSubModuleUi", &ProductInfo::hiddenSubModuleUi},
        {"customMenu", &ProductInfo::customMenu},
        {"pptMode", &ProductInfo::pptMode},
    };
    for (const auto& [key, field] : texts)
        json.insert(QLatin1String(key), this->*field);

    const std::pair<const char*, bool ProductInfo::*> flags[] = {
        {"mKeyShortClick", &ProductInfo::mKeyShortClick},
        {"useProxy", &ProductInfo::useProxy},
        {"showHiddenTab", &ProductInfo::showHiddenTab},
        {"speakerFunc", &ProductInfo::speakerFunc},
        {"ledControl", &ProductInfo::ledControl},
        {"mKeyGoogleEngine", &ProductInfo::mKeyGoogleEngine},
        {"hasGuidePage", &ProductInfo::hasGuidePage},
        {"longPressAiToAiPage", &ProductInfo::longPressAiToAiPage},
        {"enableDevicePage", &ProductInfo::enableDevicePage},
        {"enableWordToImage", &ProductInfo::enableWordToImage},
    };
    for (const auto& [key, field] : flags)
        json.insert(QLatin1String(key), this->*field);

    json.insert(QStringLiteral("deviceCreateMode"), deviceCreateMode);
    json.insert(QStringLiteral("userSetting"), userSetting);
    return json;
}

QString ProductInfo::dump() const {
    // Joined piece by piece: a brand holding "%2" must not be substituted again. The two
    // description lines end after their labels.
    return QStringLiteral("Brand: ") + brand + QStringLiteral("\nName: ") + name +
           QStringLiteral("\nDisplay Name: ") + displayName + QStringLiteral("\nIcon: ") + icon +
           QStringLiteral("\nProduct Image: ") + productImage + QStringLiteral("\nBrand Image: ") +
           brandImage + QStringLiteral("\nProduct Intro URL: ") + userManual +
           QStringLiteral("\nProduct Description 1: \nProduct Description 2: \nEdition: ") +
           edition + QStringLiteral(" systemListenMode: ") + systemListenMode;
}

QString ProductInfo::identificationText() const {
    // A code block with dump, then a heading and an HTML ordered list with one item per
    // identification; no identifications give an empty list.
    QString text = QStringLiteral("```\n") + dump() + QStringLiteral("\n```\n\n") +
                   QStringLiteral("#### 识别标识 \n<ol>");
    for (const DeviceIdentification& entry : identifications)
        text += QStringLiteral("<li>") + entry.dump() + QStringLiteral("</li>\n");
    text += QStringLiteral("</ol>");
    return text;
}
