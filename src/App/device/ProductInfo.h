#pragma once

#include "device/DeviceIdentification.h"
#include "device/DeviceTab.h"
#include "device/KeyAction.h"
#include "device/ProductReaders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

class QReadWriteLock;

// A factory keeps these records for the whole run and hands out pointers into them. Listener
// threads read them while the GUI thread re-applies the cloud layout, so readers on other threads
// hold `dataLock()` for reading; `reloadCloudConfig` takes it for writing.

/// One product (a model family) as its folder's "device.json" describes it, flat or cloud layout.
struct ProductInfo {
    std::vector<DeviceTab> tabs;
    QString protocol;
    QString name;
    QString displayName;
    QString rawDisplayName;
    QString edition;
    QString systemListenMode;
    QString enableFunctions;
    QString disableFunctions;
    QString inputDevice;
    QString icon;
    int deviceCreateMode = 0;
    bool enableTabButtons = false;
    bool useProxy = false;
    QString searchEngineFilter;
    QString outModeFilter;
    bool mKeyShortClick = false;
    bool longPressAiToAiPage = false;
    QString configFile;
    QString titleImage;
    QString titleText;
    QString backgroundColor;
    QString titleTextColor;
    QString typingBackColor;
    bool showHiddenTab = false;
    QString aiCollection;
    bool enablePrivate = false;
    bool enableWordToImage = false;
    QString privateUrl;
    QJsonObject driverSetting;
    QJsonObject userSetting;
    QJsonArray deviceTabs;
    QJsonObject uiSetting;
    QJsonObject uiPages;
    QJsonObject others;
    std::vector<KeyAction> keyActions;
    QString brand;
    QString productImage;
    QString productTypeImage;
    QString productMImage;
    QString productTransImage;
    QString productAiImage;
    QString productBottomImage;
    QString productAllkeysImage;
    QString brandImage;
    QString aiChatImage;
    QString userManual;
    QString searchUrl;
    QString downloadUrl;
    QString serviceImage;
    QString emailAddress;
    QString productDesc1;
    QString productDesc2;
    QString copyRight;
    QString telephone;
    QString buttons;
    QString aiThemeColor;
    QString aiUIMode = QStringLiteral("main");
    bool enableDevicePage = false;
    QString pptMode;
    bool speakerFunc = false;
    bool ledControl = false;
    bool mKeyGoogleEngine = false;
    bool hasGuidePage = false;
    bool enableAllVoice = true;
    QString hiddenMenu;
    QString hiddenSubModuleUi;
    bool showShortcutkeyBtn = false;
    QString customMenu;
    bool noLightingEffect = false;
    QJsonObject mouseButtons;
    std::vector<DeviceIdentification> identifications;
    QString folder;
    QString md5;
    bool spareFlag = false;

    /// Guards every product record of the process: shared by listener threads, written by the
    /// GUI thread. Not recursive: never call `reloadCloudConfig` while holding it.
    static QReadWriteLock& dataLock();

    /// Fills a freshly constructed record from the parsed "device.json" of `folder`.
    static void load(ProductInfo& info, const QString& folder, const QJsonObject& json);
    /// Applies a cloud-layout object; `startUp` limits it to what matching needs. Takes no lock.
    void applyCloudConfig(const QJsonObject& json, bool startUp);
    /// Reads `configFile` again and applies it in full, under the write lock.
    void reloadCloudConfig();
    /// Appends one identification entry read from its JSON form.
    void addIdentification(const QJsonObject& json);

    /// The first key action whose key equals `key` ignoring case; null when none. Valid until
    /// `keyActions` changes.
    KeyAction* findKeyAction(const QString& key);
    /// The Bluetooth LE entry for a device name and its advertised service uuids; null when none.
    DeviceIdentification* getIdentify(const QString& deviceName, const QString& uuids);
    bool sharesIdentification(const ProductInfo& other) const;
    void setBasicInfo(const QString& folderPath, const QString& brandText, const QString& nameText,
                      const QString& displayNameText, const QString& tabImage,
                      const QString& brandImageName, const QString& productImageName,
                      const QString& userManualText, const QString& desc1, const QString& desc2);

    /// The "product" form handed to the pages.
    QJsonObject toJson() const;
    /// The main properties, ten lines, for logs.
    QString dump() const;
    /// `dump` as a Markdown code block followed by the identification entries as an HTML list.
    QString identificationText() const;

    /// The image path of `name` in `folder`; "" stays "", a Qt resource (":…") stays as written.
    static QString resolveImagePath(const QString& folder, const QString& name);

    // Lenient readers shared by both layouts: a missing key or a value of the wrong JSON type
    // gives the default (see each), never an error.

    /// `key` when present, else its all-lower-case form when present, else "".
    static QString resolveKey(const QJsonObject& json, const QString& key) {
        return ProductReaders::resolveKey(json, key);
    }
    static bool readFlag(const QJsonObject& json, const QString& key, bool defaultValue) {
        return ProductReaders::readFlag(json, key, defaultValue);
    }
    static int readInt(const QJsonObject& json, const QString& key, int defaultValue) {
        return ProductReaders::readInt(json, key, defaultValue);
    }
    /// A hexadecimal text; -1 for a value that is no text or an empty one.
    static int readHexInt(const QJsonObject& json, const QString& key, int defaultValue) {
        return ProductReaders::readHexInt(json, key, defaultValue);
    }
    /// A text, or from an object of texts by language the UI language's member, else "en".
    static QString readLocalizedText(const QJsonObject& json, const QString& key,
                                     const QString& defaultValue) {
        return ProductReaders::readLocalizedText(json, key, defaultValue);
    }
    /// A text; an array is joined (objects as JSON followed by "*", texts followed by ",").
    static QString readText(const QJsonObject& json, const QString& key,
                            const QString& defaultValue) {
        return ProductReaders::readText(json, key, defaultValue);
    }
    /// An array as compact JSON text.
    static QString readJsonText(const QJsonObject& json, const QString& key,
                                const QString& defaultValue) {
        return ProductReaders::readJsonText(json, key, defaultValue);
    }
    /// The text under exactly `key` unless it is empty.
    static QString readTextOr(const QJsonObject& json, const QString& key,
                              const QString& defaultValue) {
        return ProductReaders::readTextOr(json, key, defaultValue);
    }
    /// `readLocalizedText`, then its UI text with itself as the default.
    static QString readUIText(const QJsonObject& json, const QString& key,
                              const QString& defaultValue) {
        return ProductReaders::readUIText(json, key, defaultValue);
    }
};
