/*
 * Tests how ProductInfo reads its cloud layout, a JSON file split into driverSetting, uiSetting,
 * uiPages, others, userSetting, deviceTabs and identification sections. ProductInfo::load is a
 * start-up pass that fills only identifications, the name, systemListenMode and the mouse buttons.
 * reloadCloudConfig rereads configFile and passes its contents to applyCloudConfig to fill
 * everything else, holding the write side of ProductInfo::dataLock. The fixture's productFolder
 * writes the file into a product folder that relative image names resolve against, and "i18n_"
 * names come out as UI texts.
 */
#include "ProductConfigFixture.h"
#include "support/LogCapture.h"

#include <QReadWriteLock>

#include <thread>

using producttest::compact;
using producttest::object;
using testsupport::writeFile;

namespace {

using CloudLayoutTest = producttest::ProductConfigTest;

// The layout mixes valid entries with awkward ones: a string inside identification and deviceTabs,
// numbers and booleans given as text, a colour with two hashes, a tab named by language, and a
// hiddenSubModuleUi held as JSON text.
const char kCloud[] = R"({
  "md5": "abc123",
  "identification": [{"name": "C1", "vid": "1d57", "pid": "ad03", "model": "3"}, "bad"],
  "driverSetting": {
    "device": "Cloud Pointer",
    "systemListenMode": "hook",
    "protocol": "p2",
    "inputDevice": ["mic", "line"],
    "displayName": {"en": "i18n_display"},
    "edition": "ed",
    "enableFunctions": "voice",
    "disableFunctions": ["ppt"],
    "deviceCreateMode": "3",
    "useProxy": "1",
    "searchEngineFilter": "bing",
    "outModeFilter": "o",
    "mKeyShortClick": 1,
    "longPressAiToAiPage": true,
    "titleImage": "title.png",
    "titleText": "T",
    "backgroundColor": "#1A2B3C",
    "titleTextColor": "#ffffff",
    "typingBackColor": "000000",
    "showHiddenTab": true,
    "aiCollection": "col",
    "enableTabButtons": "true"
  },
  "uiSetting": {
    "aiThemeColor": "##1A",
    "emailAddress": "e@example.com",
    "mKeyGoogleEngine": true,
    "productDesc1": "d1",
    "productDesc2": "d2",
    "customMenu": "cm",
    "ledControl": false,
    "enablePrivate": true,
    "privateUrl": "pu",
    "serviceImage": "svc.png",
    "enableDevicePage": true,
    "hiddenSubModuleUi": "{\"x\": 1}"
  },
  "uiPages": {"ai_long_function": "7", "voice_short_function": 7, "m_short_function": "x",
              "enableAllVoice": false},
  "others": {"o": 1},
  "userSetting": {"u": 2},
  "deviceTabs": [
    {"tabName": "i18n_tab_home", "tabId": "home", "remark": "r"},
    "skipped",
    {"tabName": "plain", "tabCode": "old"},
    {"tabName": {"en": "i18n_tab_home"}}
  ]
})";

// Runs only the start-up pass on the parsed text, with folder as the product folder.
ProductInfo loadedCloud(const QString& folder, const QByteArray& json) {
    ProductInfo info;
    ProductInfo::load(info, folder, QJsonDocument::fromJson(json).object());
    return info;
}

TEST_F(CloudLayoutTest, StartUpPassFillsOnlyWhatMatchingNeeds) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);
    const ProductInfo info = loadedCloud(folder, kCloud);

    // The "bad" string still yields an identification, with model 99999999. vid is read as hex, so
    // "1d57" becomes 0x1d57, and the model "3" becomes 3.
    ASSERT_EQ(info.identifications.size(), 2u);
    EXPECT_EQ(info.identifications[0].vid, 0x1d57);
    EXPECT_EQ(info.identifications[0].model, 3);
    EXPECT_EQ(info.identifications[1].model, 99999999);
    EXPECT_EQ(info.name, QStringLiteral("Cloud Pointer"));
    EXPECT_EQ(info.systemListenMode, QStringLiteral("hook"));
    // The button entries come from uiPages. The text "7" gives 7, while "x" and the JSON number 7
    // each give 0, and mKey_functionIndex is added as -1.
    EXPECT_EQ(compact(info.mouseButtons),
              QStringLiteral(R"({"aiKeyLong_function":7,"mKeyShort_function":0,)"
                             R"("mKey_functionIndex":-1,"voiceKeyShort_function":0})"));

    EXPECT_TRUE(info.displayName.isEmpty());
    EXPECT_TRUE(info.tabs.empty());
    EXPECT_TRUE(info.backgroundColor.isEmpty());
    EXPECT_TRUE(info.protocol.isEmpty());
    EXPECT_TRUE(info.icon.isEmpty());
    EXPECT_TRUE(info.driverSetting.isEmpty());
    // ledControl stays false here, because its cloud default of true is only set by the full pass.
    EXPECT_FALSE(info.ledControl) << "the cloud default arrives with the full pass";
}

TEST_F(CloudLayoutTest, FullPassFillsTheFieldTable) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);
    ProductInfo info = loadedCloud(folder, kCloud);
    // The full pass rereads the file that productFolder wrote and applies every section.
    info.reloadCloudConfig();
    const QString prefix = folder + QLatin1Char('/');

    EXPECT_EQ(info.protocol, QStringLiteral("p2"));
    EXPECT_EQ(info.inputDevice, QStringLiteral("mic,line"));
    // The displayName entry for "en" is resolved as a UI text key.
    EXPECT_EQ(info.displayName, QStringLiteral("Pointer One"));
    EXPECT_EQ(info.edition, QStringLiteral("ed"));
    EXPECT_EQ(info.enableFunctions, QStringLiteral("voice"));
    EXPECT_EQ(info.disableFunctions, QStringLiteral("ppt"));
    // kCloud has no icon key, so the icon falls back to tab.png in the product folder.
    EXPECT_EQ(info.icon, prefix + QStringLiteral("tab.png"));
    // "3", "1" and "true" arrive as text and are converted to an int and two booleans.
    EXPECT_EQ(info.deviceCreateMode, 3);
    EXPECT_TRUE(info.useProxy);
    EXPECT_EQ(info.searchEngineFilter, QStringLiteral("bing"));
    EXPECT_EQ(info.outModeFilter, QStringLiteral("o"));
    EXPECT_TRUE(info.mKeyShortClick);
    EXPECT_TRUE(info.longPressAiToAiPage);
    EXPECT_EQ(info.titleImage, prefix + QStringLiteral("title.png"));
    EXPECT_EQ(info.titleText, QStringLiteral("T"));
    EXPECT_EQ(info.backgroundColor, QStringLiteral("1A2B3C"));
    // "##1A" loses one hash when the stored section is prepared ("#1A") and another when the field
    // is set ("1A").
    EXPECT_EQ(info.aiThemeColor, QStringLiteral("1A")) << "pre-step and post-step each take one";
    EXPECT_EQ(info.titleTextColor, QStringLiteral("ffffff"));
    EXPECT_EQ(info.typingBackColor, QStringLiteral("000000"));
    EXPECT_TRUE(info.showHiddenTab);
    EXPECT_EQ(info.aiCollection, QStringLiteral("col"));
    EXPECT_TRUE(info.enableTabButtons);
    EXPECT_EQ(info.emailAddress, QStringLiteral("e@example.com"));
    EXPECT_TRUE(info.mKeyGoogleEngine);
    EXPECT_EQ(info.productDesc1, QStringLiteral("d1"));
    EXPECT_EQ(info.productDesc2, QStringLiteral("d2"));
    EXPECT_EQ(info.customMenu, QStringLiteral("cm"));
    EXPECT_FALSE(info.ledControl);
    // No guide-page key is given, and the cloud default is true.
    EXPECT_TRUE(info.hasGuidePage) << "missing in the cloud layout means true";
    EXPECT_TRUE(info.enablePrivate);
    EXPECT_EQ(info.privateUrl, QStringLiteral("pu"));
    EXPECT_EQ(info.serviceImage, prefix + QStringLiteral("svc.png"));
    EXPECT_TRUE(info.enableDevicePage);
    EXPECT_EQ(info.hiddenSubModuleUi, QStringLiteral("{\"x\": 1}")) << "stored as written";
    EXPECT_FALSE(info.enableAllVoice);

    // Stored sections: the colour pre-step shows in them; the tabs stay as read.
    EXPECT_EQ(info.driverSetting.value(QLatin1String("backgroundColor")).toString(),
              QStringLiteral("1A2B3C"));
    EXPECT_EQ(info.uiSetting.value(QLatin1String("aiThemeColor")).toString(),
              QStringLiteral("#1A"));
    EXPECT_EQ(compact(info.others), QStringLiteral(R"({"o":1})"));
    EXPECT_EQ(compact(info.userSetting), QStringLiteral(R"({"u":2})"));
    EXPECT_EQ(info.uiPages.size(), 4);
    ASSERT_EQ(info.deviceTabs.size(), 4);
    // deviceTabs is stored as read: the tab codes worked out later are not written back into it.
    EXPECT_FALSE(info.deviceTabs[0].toObject().contains(QLatin1String("tabCode")));

    // The flat-only fields stay untouched.
    EXPECT_TRUE(info.brand.isEmpty());
    EXPECT_TRUE(info.productImage.isEmpty());
    EXPECT_TRUE(info.keyActions.empty());
}

// Of the four deviceTabs elements, the bare string is skipped and each object becomes a tab. Its
// remark is stored as mark, and a name that is not a UI text key serves as both the name and the
// code.
TEST_F(CloudLayoutTest, TabsCarryUITextsAsTabCode) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);
    ProductInfo info = loadedCloud(folder, kCloud);
    info.reloadCloudConfig();

    ASSERT_EQ(info.tabs.size(), 3u) << "the string element is skipped";
    // "i18n_tab_home" → "Home"; "Home" is itself a key, so the code is its text.
    EXPECT_EQ(info.tabs[0].tabName, QStringLiteral("Home"));
    EXPECT_EQ(info.tabs[0].tabCode, QStringLiteral("Start"));
    EXPECT_EQ(info.tabs[0].mark, QStringLiteral("r"));
    EXPECT_EQ(info.tabs[1].tabName, QStringLiteral("plain"));
    EXPECT_EQ(info.tabs[1].tabCode, QStringLiteral("plain"));
    // A name given by language shows in the UI language.
    EXPECT_EQ(info.tabs[2].tabName, QStringLiteral("Home"));
    EXPECT_EQ(info.tabs[2].tabCode, QStringLiteral("Start"));
}

// A second reload must not duplicate anything: identifications are only added while there are
// none, tabs are rebuilt rather than appended, and the buttons are recomputed to the same values.
TEST_F(CloudLayoutTest, ApplyingTheSameFileTwiceGivesTheSameRecord) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);
    ProductInfo info = loadedCloud(folder, kCloud);
    info.reloadCloudConfig();
    const QJsonObject first = info.toJson();
    const size_t identifications = info.identifications.size();
    const QString dump = info.identificationText();
    const QJsonObject buttons = info.mouseButtons;

    info.reloadCloudConfig();
    EXPECT_EQ(info.toJson(), first);
    EXPECT_EQ(info.identifications.size(), identifications);
    EXPECT_EQ(info.tabs.size(), 3u);
    EXPECT_EQ(info.identificationText(), dump);
    EXPECT_EQ(info.mouseButtons, buttons);
}

// Applying an empty object resets most fields to their cloud defaults. searchEngineFilter,
// showHiddenTab, enableTabButtons and hiddenSubModuleUi keep the values they had, and images
// default to fixed names in the product folder.
TEST_F(CloudLayoutTest, MissingKeysGiveCloudDefaultsAndKeepTheSticky) {
    const QString folder = productFolder(QStringLiteral("c"), R"({"md5": "m"})");
    ProductInfo info = loadedCloud(folder, R"({"md5": "m"})");
    info.searchEngineFilter = QStringLiteral("kept");
    info.showHiddenTab = true;
    info.enableTabButtons = true;
    info.hiddenSubModuleUi = QStringLiteral("{\"k\":1}");
    info.mouseButtons.insert(QStringLiteral("aiKeyLong_function"), 4);
    // With no uiPages section, the mouse buttons set just before must survive untouched.
    info.applyCloudConfig(QJsonObject(), false);

    EXPECT_EQ(info.searchEngineFilter, QStringLiteral("kept"));
    EXPECT_TRUE(info.showHiddenTab);
    EXPECT_TRUE(info.enableTabButtons);
    EXPECT_EQ(info.hiddenSubModuleUi, QStringLiteral("{\"k\":1}"));
    EXPECT_EQ(compact(info.mouseButtons), QStringLiteral(R"({"aiKeyLong_function":4})"))
        << "an empty uiPages leaves the buttons alone";
    EXPECT_EQ(info.aiCollection, QStringLiteral("navTab"));
    EXPECT_TRUE(info.ledControl);
    EXPECT_TRUE(info.hasGuidePage);
    EXPECT_TRUE(info.enableAllVoice);
    EXPECT_EQ(info.serviceImage, folder + QStringLiteral("/service.png"));
    EXPECT_TRUE(info.titleImage.isEmpty());
    EXPECT_EQ(info.icon, folder + QStringLiteral("/tab.png"));
}

// Only a string whose text parses as a JSON object replaces the old value. An array, non-JSON
// text, an empty string, a real JSON object or a missing key all keep "old".
TEST_F(CloudLayoutTest, HiddenSubModuleUiTakesOnlyATextHoldingAnObject) {
    struct Case {
        const char* uiSetting;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"hiddenSubModuleUi": "{\"a\":true}"})", R"({"a":true})"},
        {R"({"hiddenSubModuleUi": "[1,2]"})", "old"},
        {R"({"hiddenSubModuleUi": "not json"})", "old"},
        {R"({"hiddenSubModuleUi": ""})", "old"},
        {R"({"hiddenSubModuleUi": {"a": true}})", "old"},
        {R"({})", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiSetting);
        ProductInfo info;
        info.hiddenSubModuleUi = QStringLiteral("old");
        QJsonObject json;
        json.insert(QStringLiteral("uiSetting"), object(c.uiSetting));
        info.applyCloudConfig(json, false);
        EXPECT_EQ(info.hiddenSubModuleUi, QString::fromUtf8(c.expected));
    }
}

// The stored section keeps the colour after one leading hash is stripped, and the field strips one
// more. An array is joined with commas after each element is stripped, so ["#a","b"] gives "a,b",
// and "#" alone gives an empty text.
TEST_F(CloudLayoutTest, ColoursWithAndWithoutHash) {
    struct Case {
        const char* background;
        const char* expectedField;
        const char* expectedStored;
    };
    const Case cases[] = {
        {"\"#1A2B3C\"", "1A2B3C", "1A2B3C"}, {"\"1A2B3C\"", "1A2B3C", "1A2B3C"},
        {"\"##1A\"", "1A", "#1A"},           {"\"#\"", "", ""},
        {"[\"#a\", \"b\"]", "a,b", "a,b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        const QByteArray text =
            QByteArray(R"({"driverSetting": {"backgroundColor": )") + c.background + "}}";
        ProductInfo info;
        info.applyCloudConfig(QJsonDocument::fromJson(text).object(), false);
        EXPECT_EQ(info.backgroundColor, QString::fromUtf8(c.expectedField));
        EXPECT_EQ(info.driverSetting.value(QLatin1String("backgroundColor")).toString(),
                  QString::fromUtf8(c.expectedStored));
    }
}

// An identification already present blocks the whole list from the file, even though true is
// passed.
TEST_F(CloudLayoutTest, IdentificationsAreAddedOnlyWhileThereAreNone) {
    ProductInfo info;
    info.addIdentification(object(R"({"name": "kept", "vid": "1"})"));
    info.applyCloudConfig(object(R"({"identification": [{"name": "new"}, {"name": "new2"}]})"),
                          true);
    ASSERT_EQ(info.identifications.size(), 1u);
    EXPECT_EQ(info.identifications[0].name, QStringLiteral("kept"));
}

// A record whose md5 was empty at load is never reloaded. For a cloud record, a missing, empty,
// non-JSON or array file leaves it as it was, and only the broken JSON logs one error line.
TEST_F(CloudLayoutTest, ReloadLeavesTheRecordAloneWhenItShould) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);

    // A record loaded with an empty md5 is never reloaded, whatever the file says now.
    ProductInfo flat;
    ProductInfo::load(flat, folder, object(R"({"md5": "", "protocol": "flat"})"));
    flat.reloadCloudConfig();
    EXPECT_EQ(flat.protocol, QStringLiteral("flat"));
    EXPECT_TRUE(flat.driverSetting.isEmpty());

    struct Case {
        const char* label;
        QByteArray contents; // null: no file
        int errorLines;
    };
    const Case cases[] = {
        {"missing file", QByteArray(), 0},
        {"empty file", QByteArray(""), 0},
        {"broken JSON", QByteArray("{\"md5\": \"abc\", "), 1},
        {"array", QByteArray("[1, 2]"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::LogCapture::instance().clear();
        // A fresh record per case keeps the md5 from load and the "before" marker, so the only
        // thing that changes is the file.
        ProductInfo info = loadedCloud(folder, kCloud);
        info.protocol = QStringLiteral("before");
        // The file is removed first, so the null case really has no file, and the other cases
        // replace it.
        QFile::remove(info.configFile);
        if (!c.contents.isNull())
            writeFile(info.configFile, c.contents);
        info.reloadCloudConfig();
        EXPECT_EQ(info.protocol, QStringLiteral("before"));
        EXPECT_TRUE(info.driverSetting.isEmpty());
        EXPECT_EQ(testsupport::LogCapture::instance()
                      .matching(QStringLiteral("has error:"), QsLogging::ErrorLevel)
                      .size(),
                  c.errorLines);
    }

    // The md5 recorded at load decides, not the file's current one.
    ProductInfo info = loadedCloud(folder, kCloud);
    // The new file's md5 is empty, yet it is still applied, because the md5 recorded at load was
    // "abc123".
    writeFile(info.configFile, R"({"md5": "", "driverSetting": {"protocol": "now"}})");
    info.reloadCloudConfig();
    EXPECT_EQ(info.protocol, QStringLiteral("now"));
}

TEST_F(CloudLayoutTest, ReloadAppliesUnderTheWriteLock) {
    const QString folder = productFolder(QStringLiteral("c"), kCloud);
    ProductInfo info = loadedCloud(folder, kCloud);

    // Holding the read lock keeps the reload thread waiting on its write lock, and the 30 ms pause
    // gives it time to reach that point.
    QReadWriteLock& lock = ProductInfo::dataLock();
    lock.lockForRead();
    std::thread reloader([&info] { info.reloadCloudConfig(); });
    // A reader holding the lock keeps the record stable: the apply cannot have run.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(info.protocol.isEmpty());
    lock.unlock();
    reloader.join();

    EXPECT_EQ(info.protocol, QStringLiteral("p2"));
    // A write lock is available again, so the reload released what it took.
    ASSERT_TRUE(lock.tryLockForWrite()) << "released after the apply";
    lock.unlock();
}

} // namespace
