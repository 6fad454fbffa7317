/*
 * Checks how ProductInfo reads the flat device.json layout and how its helper types behave:
 * defaults on an empty object, every flat key of a full file, identification entries, key actions
 * and tabs, the md5 switch to the cloud layout, key case rules, wrong JSON types, DeviceTab
 * parsing, Bluetooth lookup and shared identifications. The ProductConfigTest fixture's loaded()
 * returns the ProductInfo for a JSON text placed in a folder below dir, "p" unless a name is
 * given, as the expected paths show. Texts starting with i18n_ come back translated, so name and
 * displayName differ from rawDisplayName.
 */
#include "ProductConfigFixture.h"
#include "support/LogCapture.h"

using producttest::object;

namespace {

using FlatLayoutTest = producttest::ProductConfigTest;

// Besides every flat key, this file holds cases that must be read leniently: a number where an
// image name is expected, a non-object identification entry, "skipped" strings inside arrays,
// colors with zero, one or two leading '#', useProxy as text, the cloud-only keys driverSetting,
// uiPages and systemListenMode, and an unknown key.
const char kFullFlat[] = R"json({
  "md5": "",
  "device": "i18n_display",
  "displayName": "i18n_display",
  "brand": "i18n_brand",
  "userManual": "https://example.com/manual",
  "productDesc1": "first",
  "productDesc2": "second",
  "productImage": "p.png",
  "brandImage": ":/images/brand.png",
  "tabImage": "",
  "productTypeImage": "type.png",
  "productMImage": "m.png",
  "aiChatImage": 7,
  "deviceCreateMode": 2,
  "inputDevice": "mic",
  "enableFunctions": "voice,translate",
  "disableFunctions": "ppt",
  "downloadUrl": "https://example.com/dl",
  "protocol": "hid2",
  "searchUrl": "https://example.com/s",
  "serviceImage": "",
  "emailAddress": "help@example.com",
  "titleImage": "title.png",
  "titleText": "Title",
  "edition": "pro",
  "copyRight": "(c)",
  "telephone": "123",
  "backgroundColor": "#1A2B3C",
  "aiThemeColor": "#",
  "titleTextColor": "ffffff",
  "typingBackColor": "##12",
  "mKeyShortClick": true,
  "useProxy": "true",
  "aiUIMode": "side",
  "aiCollection": "aiTab",
  "ledControl": true,
  "hasGuidePage": true,
  "speakerFunc": true,
  "enablePrivate": true,
  "privateUrl": "https://example.com/p",
  "enableDevicePage": true,
  "pptMode": "ppt",
  "enableWordToImage": true,
  "longPressAiToAiPage": true,
  "searchEngineFilter": "google",
  "outModeFilter": "type",
  "hiddenMenu": "menu1",
  "customMenu": "custom",
  "enableTabButtons": true,
  "hiddenSubModuleUi": {"b": 1, "a": [true]},
  "showShortcutkeyBtn": true,
  "buttons": [{"id": 1}],
  "noLightingEffect": true,
  "identification": [
    {"name": "K1", "vid": "046D", "pid": "", "usagePage": "FF00", "model": 12},
    7,
    {"name": "BLE", "uuid": "abc", "vid": "1234", "rawdata": true},
    {"name": "raw", "reportId": "2", "vid": "1", "pid": "2", "rawdata": true, "ignore": true}
  ],
  "KeyAction": [
    {"key": "searchClick", "action": "2", "url": "https://example.com/a", "mark": "m", "extra": "e"},
    "skipped",
    {"key": "translateClick", "action": 1}
  ],
  "devTab": [
    {"tabName": "i18n_tab_home", "tabCode": "ignored", "tabId": "home", "url": "u"},
    "skipped",
    {"tabName": "plain", "tabId": "x#device"}
  ],
  "setting": {"volume": 3},
  "driverSetting": {"device": "not read"},
  "uiPages": {"ai_long_function": "7"},
  "systemListenMode": "not read",
  "unknownKey": "ignored"
})json";

} // namespace

TEST_F(FlatLayoutTest, EmptyObjectGivesTheDefaultImagesAndTexts) {
    // With no keys at all, the four images fall back to fixed file names inside the product folder
    // and the two AI texts to navTab and main.
    const ProductInfo info = loaded("{}");
    const QString folder = dir.filePath(QStringLiteral("p"));
    EXPECT_EQ(info.productImage, folder + QStringLiteral("/device.png"));
    EXPECT_EQ(info.brandImage, folder + QStringLiteral("/brand.png"));
    EXPECT_EQ(info.icon, folder + QStringLiteral("/tab.png"));
    EXPECT_EQ(info.serviceImage, folder + QStringLiteral("/service.png"));
    EXPECT_EQ(info.aiCollection, QStringLiteral("navTab"));
    EXPECT_EQ(info.aiUIMode, QStringLiteral("main"));
    EXPECT_EQ(info.folder, folder);
    EXPECT_EQ(info.configFile, folder + QStringLiteral("/device.json"));
    EXPECT_TRUE(info.identifications.empty());
    EXPECT_TRUE(info.keyActions.empty());
    EXPECT_TRUE(info.tabs.empty());
    EXPECT_TRUE(info.titleImage.isEmpty());
    EXPECT_TRUE(info.productTypeImage.isEmpty());
    EXPECT_TRUE(info.hiddenSubModuleUi.isEmpty());
    // enableAllVoice starts out true, while ledControl and hasGuidePage start out false.
    EXPECT_TRUE(info.enableAllVoice);
    EXPECT_FALSE(info.ledControl);
    EXPECT_FALSE(info.hasGuidePage);
    EXPECT_TRUE(info.mouseButtons.isEmpty());
}

TEST_F(FlatLayoutTest, FullFileFillsEveryFlatField) {
    const ProductInfo info = loaded(kFullFlat);
    // Relative image names are joined to the folder, a ":/" resource path stays as written, and
    // empty tabImage or serviceImage fall back to tab.png and service.png.
    const QString folder = dir.filePath(QStringLiteral("p")) + QLatin1Char('/');

    EXPECT_EQ(info.name, QStringLiteral("Pointer One"));
    EXPECT_EQ(info.displayName, QStringLiteral("Pointer One"));
    EXPECT_EQ(info.rawDisplayName, QStringLiteral("i18n_display"));
    EXPECT_EQ(info.brand, QStringLiteral("Acme"));
    EXPECT_EQ(info.userManual, QStringLiteral("https://example.com/manual"));
    EXPECT_EQ(info.productDesc1, QStringLiteral("first"));
    EXPECT_EQ(info.productDesc2, QStringLiteral("second"));
    EXPECT_EQ(info.productImage, folder + QStringLiteral("p.png"));
    EXPECT_EQ(info.brandImage, QStringLiteral(":/images/brand.png"));
    EXPECT_EQ(info.icon, folder + QStringLiteral("tab.png"));
    EXPECT_EQ(info.productTypeImage, folder + QStringLiteral("type.png"));
    EXPECT_EQ(info.productMImage, folder + QStringLiteral("m.png"));
    // aiChatImage is the number 7 in the file; anything that is not a string gives an empty image.
    EXPECT_EQ(info.aiChatImage, QString()) << "a number is no image name";
    EXPECT_EQ(info.deviceCreateMode, 2);
    EXPECT_EQ(info.inputDevice, QStringLiteral("mic"));
    EXPECT_EQ(info.enableFunctions, QStringLiteral("voice,translate"));
    EXPECT_EQ(info.disableFunctions, QStringLiteral("ppt"));
    EXPECT_EQ(info.downloadUrl, QStringLiteral("https://example.com/dl"));
    EXPECT_EQ(info.protocol, QStringLiteral("hid2"));
    EXPECT_EQ(info.searchUrl, QStringLiteral("https://example.com/s"));
    EXPECT_EQ(info.serviceImage, folder + QStringLiteral("service.png"));
    EXPECT_EQ(info.emailAddress, QStringLiteral("help@example.com"));
    EXPECT_EQ(info.titleImage, folder + QStringLiteral("title.png"));
    EXPECT_EQ(info.titleText, QStringLiteral("Title"));
    EXPECT_EQ(info.edition, QStringLiteral("pro"));
    EXPECT_EQ(info.copyRight, QStringLiteral("(c)"));
    EXPECT_EQ(info.telephone, QStringLiteral("123"));
    // Exactly one leading '#' is dropped: "#1A2B3C" gives "1A2B3C", "#" gives an empty text and
    // "##12" gives "#12".
    EXPECT_EQ(info.backgroundColor, QStringLiteral("1A2B3C"));
    EXPECT_EQ(info.aiThemeColor, QString());
    EXPECT_EQ(info.titleTextColor, QStringLiteral("ffffff"));
    EXPECT_EQ(info.typingBackColor, QStringLiteral("#12")) << "only one '#' goes";
    EXPECT_TRUE(info.mKeyShortClick);
    EXPECT_FALSE(info.useProxy) << "a flat switch is a JSON bool; text reads false";
    EXPECT_EQ(info.aiUIMode, QStringLiteral("side"));
    EXPECT_EQ(info.aiCollection, QStringLiteral("aiTab"));
    EXPECT_TRUE(info.ledControl);
    EXPECT_TRUE(info.hasGuidePage);
    EXPECT_TRUE(info.speakerFunc);
    EXPECT_TRUE(info.enablePrivate);
    EXPECT_EQ(info.privateUrl, QStringLiteral("https://example.com/p"));
    EXPECT_TRUE(info.enableDevicePage);
    EXPECT_EQ(info.pptMode, QStringLiteral("ppt"));
    EXPECT_TRUE(info.enableWordToImage);
    EXPECT_TRUE(info.longPressAiToAiPage);
    EXPECT_EQ(info.searchEngineFilter, QStringLiteral("google"));
    EXPECT_EQ(info.outModeFilter, QStringLiteral("type"));
    EXPECT_EQ(info.hiddenMenu, QStringLiteral("menu1"));
    EXPECT_EQ(info.customMenu, QStringLiteral("custom"));
    EXPECT_TRUE(info.enableTabButtons);
    // Objects and arrays are kept as compact JSON text. QJsonObject orders keys, so {"b": 1, "a":
    // [true]} comes back as {"a":[true],"b":1}.
    EXPECT_EQ(info.hiddenSubModuleUi, QStringLiteral(R"({"a":[true],"b":1})"));
    EXPECT_TRUE(info.showShortcutkeyBtn);
    EXPECT_EQ(info.buttons, QStringLiteral(R"([{"id":1}])"));
    EXPECT_TRUE(info.noLightingEffect);
    // The setting object becomes userSetting.
    EXPECT_EQ(producttest::compact(info.userSetting), QStringLiteral(R"({"volume":3})"));

    // Cloud-only fields keep their construction values in the flat layout.
    EXPECT_TRUE(info.systemListenMode.isEmpty());
    EXPECT_TRUE(info.driverSetting.isEmpty());
    EXPECT_TRUE(info.uiPages.isEmpty());
    EXPECT_TRUE(info.mouseButtons.isEmpty());
    EXPECT_TRUE(info.enableAllVoice);
    EXPECT_FALSE(info.spareFlag);
}

TEST_F(FlatLayoutTest, IdentificationEntries) {
    const ProductInfo info = loaded(kFullFlat);
    // The non-object entry 7 is kept too, so indexes stay in step with the file's array.
    ASSERT_EQ(info.identifications.size(), 4u);

    const DeviceIdentification& k1 = info.identifications[0];
    EXPECT_EQ(k1.name, QStringLiteral("K1"));
    // Ids are hex text: "046D" gives 0x046D and "FF00" gives 0xFF00, while an empty text gives -1
    // and a missing reportId gives 0.
    EXPECT_EQ(k1.vid, 0x046D);
    EXPECT_EQ(k1.pid, -1) << "an empty text";
    EXPECT_EQ(k1.usagePage, 0xFF00);
    EXPECT_EQ(k1.reportId, 0) << "missing";
    EXPECT_EQ(k1.model, 12);
    EXPECT_FALSE(k1.rawdata) << "missing rawdata reads false";
    EXPECT_FALSE(k1.isBluetooth());

    const DeviceIdentification& notObject = info.identifications[1];
    EXPECT_EQ(notObject.reportId, 0);
    EXPECT_EQ(notObject.vid, 0);
    EXPECT_EQ(notObject.pid, 0);
    EXPECT_EQ(notObject.usagePage, 0);
    // A non-object entry gets zero ids and the same default model as the Bluetooth entry below.
    EXPECT_EQ(notObject.model, 99999999);
    EXPECT_FALSE(notObject.rawdata);

    const DeviceIdentification& ble = info.identifications[2];
    EXPECT_TRUE(ble.isBluetooth());
    EXPECT_EQ(ble.uuid, QStringLiteral("abc"));
    // A uuid makes the entry Bluetooth, and its vid "1234" is then not read.
    EXPECT_EQ(ble.vid, -1) << "a Bluetooth entry reads no HID key";
    EXPECT_EQ(ble.reportId, -1);
    EXPECT_TRUE(ble.rawdata);
    EXPECT_EQ(ble.model, 99999999);

    const DeviceIdentification& raw = info.identifications[3];
    // reportId is read from the text "2", and both flags come from JSON bools.
    EXPECT_EQ(raw.reportId, 2);
    EXPECT_TRUE(raw.rawdata);
    EXPECT_TRUE(raw.ignore);
}

TEST_F(FlatLayoutTest, KeyActionsAndTabs) {
    ProductInfo info = loaded(kFullFlat);
    // The "skipped" string is dropped, leaving two of the three actions.
    ASSERT_EQ(info.keyActions.size(), 2u);
    EXPECT_EQ(info.keyActions[0].url, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(info.keyActions[0].extra, QStringLiteral("e"));
    EXPECT_EQ(info.keyActions[1].action, QString()) << "a number is no text";
    EXPECT_EQ(info.keyActions[0].window, nullptr);

    // findKeyAction compares whole keys ignoring case, so "search" does not find "searchClick".
    EXPECT_EQ(info.findKeyAction(QStringLiteral("SEARCHCLICK")), &info.keyActions[0]);
    EXPECT_EQ(info.findKeyAction(QStringLiteral("translateclick")), &info.keyActions[1]);
    EXPECT_EQ(info.findKeyAction(QStringLiteral("search")), nullptr);

    ASSERT_EQ(info.tabs.size(), 2u);
    // tabName is translated, while tabCode keeps the name as written; the file's own tabCode key
    // is not used. A tab without a translation keeps the same text in both.
    EXPECT_EQ(info.tabs[0].tabName, QStringLiteral("Home"));
    EXPECT_EQ(info.tabs[0].tabCode, QStringLiteral("i18n_tab_home")) << "the name as written";
    EXPECT_EQ(info.tabs[0].tabId, QStringLiteral("home"));
    EXPECT_EQ(info.tabs[1].tabName, QStringLiteral("plain"));
    EXPECT_EQ(info.tabs[1].tabCode, QStringLiteral("plain"));
    // A tabId of "x#device" is cleared; the ids table in DeviceTabMarkAndRemark shows more of this
    // rule.
    EXPECT_TRUE(info.tabs[1].tabId.isEmpty());
}

TEST_F(FlatLayoutTest, Md5DecidesTheLayout) {
    // An empty md5 is the flat layout.
    const ProductInfo flat = loaded(R"({"md5": "", "protocol": "x", "device": "D"})", "a");
    EXPECT_EQ(flat.protocol, QStringLiteral("x"));
    EXPECT_EQ(flat.name, QStringLiteral("D"));
    EXPECT_EQ(flat.aiCollection, QStringLiteral("navTab"));

    // Any other md5 ignores every flat key; only the start-up cloud pass runs.
    testsupport::LogCapture::instance().clear();
    // With a nonempty md5 the flat keys and image defaults are skipped. The name comes from
    // driverSetting.device, but identification is still read, so vid "1" gives 1. md5 and
    // configFile are kept, and the cloud pass logs its line exactly once.
    const ProductInfo cloud = loaded(R"({"md5": "abc", "protocol": "x", "device": "D",
        "productImage": "p.png", "identification": [{"name": "n", "vid": "1"}],
        "driverSetting": {"device": "Cloud"}})",
                                     "b");
    EXPECT_TRUE(cloud.protocol.isEmpty());
    EXPECT_EQ(cloud.name, QStringLiteral("Cloud"));
    EXPECT_TRUE(cloud.productImage.isEmpty());
    EXPECT_TRUE(cloud.serviceImage.isEmpty());
    EXPECT_TRUE(cloud.aiCollection.isEmpty());
    EXPECT_EQ(cloud.md5, QStringLiteral("abc"));
    EXPECT_EQ(cloud.configFile, dir.filePath(QStringLiteral("b/device.json")));
    ASSERT_EQ(cloud.identifications.size(), 1u);
    EXPECT_EQ(cloud.identifications[0].vid, 1);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("[云端配置] 读取云端配置(本地)"))
                  .size(),
              1);
}

// Plain keys must match exactly, so "Protocol", "TitleText" and "LedControl" are ignored.
// displayName and brand also try the key in all lower case: "displayname" is found, but "Brand" is
// not, because its lower form is "brand".
TEST_F(FlatLayoutTest, PlainKeysMatchExactlyWhileResolvingReadersTakeLowerCase) {
    const ProductInfo info = loaded(R"({"Protocol": "x", "TitleText": "t", "LedControl": true,
        "displayname": "lower", "Brand": "B"})");
    EXPECT_TRUE(info.protocol.isEmpty());
    EXPECT_TRUE(info.titleText.isEmpty());
    EXPECT_FALSE(info.ledControl);
    EXPECT_EQ(info.displayName, QStringLiteral("lower"));
    EXPECT_TRUE(info.brand.isEmpty()) << "only the all-lower-case form is tried";
}

TEST_F(FlatLayoutTest, DisplayNameByLanguageFallsBackToEnglishThenEmpty) {
    // Here the "jp" value is preferred over "en", and its i18n text is translated.
    EXPECT_EQ(
        loaded(R"({"displayName": {"en": "English", "jp": "i18n_display"}})", "a").displayName,
        QStringLiteral("Pointer One"));
    // Without a "jp" value the "en" value is used and translated, while rawDisplayName keeps the
    // untranslated key.
    const ProductInfo english =
        loaded(R"({"displayName": {"en": "i18n_display", "de": "Z"}})", "c");
    EXPECT_EQ(english.displayName, QStringLiteral("Pointer One"));
    EXPECT_EQ(english.rawDisplayName, QStringLiteral("i18n_display"));
    // With neither language present, both names stay empty rather than taking another language.
    const ProductInfo none = loaded(R"({"displayName": {"de": "Zeiger"}})", "b");
    EXPECT_TRUE(none.displayName.isEmpty());
    EXPECT_TRUE(none.rawDisplayName.isEmpty());
}

// Each key has the wrong JSON type. Lists become empty, JSON texts stay empty, 1.5 is not taken as
// an integer mode and gives 0, a numeric productImage falls back to device.png, and the text
// "true" does not set showHiddenTab.
TEST_F(FlatLayoutTest, WrongTypesGiveNeutralValues) {
    const ProductInfo info = loaded(R"({"identification": {"vid": "1"}, "KeyAction": "x",
        "devTab": 3, "setting": [1], "buttons": {"a": 1}, "hiddenSubModuleUi": "{}",
        "deviceCreateMode": 1.5, "aiUIMode": 5, "productImage": 5, "showHiddenTab": "true"})");
    EXPECT_TRUE(info.identifications.empty());
    EXPECT_TRUE(info.keyActions.empty());
    EXPECT_TRUE(info.tabs.empty());
    EXPECT_TRUE(info.userSetting.isEmpty());
    EXPECT_TRUE(info.buttons.isEmpty());
    EXPECT_TRUE(info.hiddenSubModuleUi.isEmpty());
    EXPECT_EQ(info.deviceCreateMode, 0);
    EXPECT_TRUE(info.aiUIMode.isEmpty());
    EXPECT_EQ(info.productImage, dir.filePath(QStringLiteral("p/device.png")));
    EXPECT_FALSE(info.showHiddenTab);
}

TEST_F(FlatLayoutTest, DeviceTabMarkAndRemark) {
    struct Case {
        const char* json;
        const char* mark;
        const char* remark;
    };
    // remark alone becomes the mark, and mark alone is dropped. With both present each keeps its
    // own value. A mark array joins its strings with ',' and skips the 3, while a numeric mark
    // gives empty and leaves the remark.
    const Case cases[] = {
        {R"({"remark": "r"})", "r", ""},
        {R"({"mark": "m"})", "", ""},
        {R"({"mark": "m", "remark": "r"})", "m", "r"},
        {R"({"mark": ["a", 3, "b"], "remark": "r"})", "a,b", "r"},
        {R"({"mark": 5, "remark": "r"})", "", "r"},
        {R"({})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const DeviceTab tab = DeviceTab::fromJson(object(c.json));
        EXPECT_EQ(tab.mark, QString::fromUtf8(c.mark));
        EXPECT_EQ(tab.remark, QString::fromUtf8(c.remark));
    }

    const struct {
        const char* tabId;
        const char* expected;
    } ids[] = {{"ai", "ai"}, {"#ai", ""}, {"mydevice", ""}, {"Device", "Device"}};
    for (const auto& c : ids) {
        SCOPED_TRACE(c.tabId);
        QJsonObject json;
        json.insert(QStringLiteral("tabId"), QString::fromUtf8(c.tabId));
        EXPECT_EQ(DeviceTab::fromJson(json).tabId, QString::fromUtf8(c.expected));
    }

    const DeviceTab tab = DeviceTab::fromJson(
        object(R"({"hidden": true, "edited": "true", "clickBackToHome": "1", "action": "2"})"));
    EXPECT_TRUE(tab.hidden);
    EXPECT_FALSE(tab.edited) << "a JSON bool only";
    EXPECT_TRUE(tab.clickBackToHome) << "read leniently";
    EXPECT_EQ(tab.action, QStringLiteral("2"));
    EXPECT_EQ(tab.runtimeValue, 0);
}

TEST_F(FlatLayoutTest, BluetoothLookupAndSharedIdentification) {
    // Entry 0 is HID only, entry 1 needs a name and a uuid, and entry 2 has a uuid but no name.
    ProductInfo info = loaded(R"({"identification": [
        {"name": "Pointer", "vid": "1", "pid": "2"},
        {"name": "Pointer Pro", "uuid": "AB-CD", "model": 5},
        {"uuid": "EF01", "model": 6}]})");
    struct Case {
        const char* name;
        const char* uuids;
        int index; // -1: none
    };
    // The uuid list is split on ';' and compared ignoring case. The given name must be found
    // inside the entry name ignoring case, so "POINTER" fits "Pointer Pro" but "Pointer Pro Max"
    // does not. An entry without a name takes any name, and a HID entry never answers.
    const Case cases[] = {
        {"pointer pro", "xx;ab-cd;yy", 1},
        {"POINTER", "ab-cd", 1},
        {"Pointer Pro Max", "ab-cd", -1},
        {"anything", "ef01", 2},
        {"Pointer", "zz", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceIdentification* found =
            info.getIdentify(QString::fromUtf8(c.name), QString::fromUtf8(c.uuids));
        EXPECT_EQ(found, c.index < 0 ? nullptr : &info.identifications[c.index]);
    }
    // A product without entries finds nothing.
    EXPECT_EQ(ProductInfo().getIdentify(QStringLiteral("x"), QStringLiteral("y")), nullptr);

    // HID entries are shared when vid and pid match (1/2 but not 1/3), Bluetooth entries when the
    // uuid does. The two kinds never share, and the check is used from either side.
    ProductInfo hid;
    hid.addIdentification(object(R"({"vid": "1", "pid": "2"})"));
    ProductInfo otherHid;
    otherHid.addIdentification(object(R"({"vid": "1", "pid": "3"})"));
    ProductInfo ble;
    ble.addIdentification(object(R"({"uuid": "EF01", "model": 6})"));
    EXPECT_TRUE(info.sharesIdentification(hid));
    EXPECT_FALSE(info.sharesIdentification(otherHid));
    EXPECT_TRUE(ble.sharesIdentification(info));
    EXPECT_FALSE(ble.sharesIdentification(hid));
}

TEST_F(FlatLayoutTest, SetBasicInfoResolvesOnlyTheImages) {
    ProductInfo info;
    // setBasicInfo keeps the brand untranslated, joins the icon to the folder, keeps the resource
    // path and gives an empty product image no default file name.
    info.setBasicInfo(QStringLiteral("/f"), QStringLiteral("i18n_brand"), QStringLiteral("n"),
                      QStringLiteral("d"), QStringLiteral("t.png"), QStringLiteral(":/b.png"),
                      QString(), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(info.brand, QStringLiteral("i18n_brand"));
    EXPECT_EQ(info.icon, QStringLiteral("/f/t.png"));
    EXPECT_EQ(info.brandImage, QStringLiteral(":/b.png"));
    EXPECT_TRUE(info.productImage.isEmpty());
    EXPECT_EQ(info.userManual, QStringLiteral("m"));
    EXPECT_EQ(info.productDesc2, QStringLiteral("2"));
}
