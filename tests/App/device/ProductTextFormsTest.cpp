/*
 * Tests pin the exact text forms produced by ProductInfo, DeviceIdentification and DeviceTab:
 * their JSON objects, compared in compact form where QJsonObject orders keys alphabetically, and
 * the dump and identification texts. Each expectation is a complete string, so any change of key,
 * spacing, padding or number format fails a test. One test loads a product through
 * ProductInfo::load from a folder made by the fixture and checks that toJson writes every field
 * from its own source key and leaves the load-only fields out.
 */
#include "ProductConfigFixture.h"

using producttest::compact;
using producttest::object;

namespace {

using ProductTextFormsTest = producttest::ProductConfigTest;

// An HID identification with every id set. Its vid 0x046D appears in the JSON unpadded as "0x46d"
// but in the dump padded to four digits as "0x046d", and reportId 1 is dumped as "0x01".
DeviceIdentification k1() {
    DeviceIdentification entry;
    entry.name = QStringLiteral("K1");
    entry.reportId = 1;
    entry.vid = 0x046D;
    entry.pid = 0xBA;
    entry.usagePage = 0xFF00;
    entry.rawdata = true;
    entry.model = 1001;
    return entry;
}

// An identification that carries a uuid; its dump takes the Bluetooth form with only name, UUID
// and model, leaving out the vid it also holds.
DeviceIdentification bluetooth() {
    DeviceIdentification entry;
    entry.name = QStringLiteral("Air");
    entry.uuid = QStringLiteral("0000ffe0-0000-1000-8000-00805f9b34fb");
    entry.vid = 0x1234;
    entry.model = 7;
    return entry;
}

TEST_F(ProductTextFormsTest, IdentificationJsonAndDump) {
    // Ids are written as lower-case hex strings, the flags under the keys isIgnore and isRawdata,
    // and every key is present even when empty, as the "" uuid shows.
    EXPECT_EQ(compact(k1().toJson()),
              QStringLiteral(R"({"isIgnore":false,"isRawdata":true,"model":1001,"name":"K1",)"
                             R"("pid":"0xba","usagePage":"0xff00","uuid":"","vid":"0x46d"})"));
    EXPECT_EQ(k1().dump(), QStringLiteral(" HID K1: Report ID: 0x01, VID: 0x046d, PID: 0x00ba, "
                                          "Usage Page: 0xff00, Is Rawdata: 1 , Model: 1001"));
    EXPECT_EQ(
        bluetooth().dump(),
        QStringLiteral(" BlueTooth Air: UUID: 0000ffe0-0000-1000-8000-00805f9b34fb Model: 7"));

    // Unset ids: the unsigned 64-bit pattern, in the JSON and the dump alike.
    const DeviceIdentification fresh;
    const QString sixteenF = QStringLiteral("ffffffffffffffff");
    EXPECT_EQ(fresh.toJson().value(QLatin1String("vid")).toString(), "0x" + sixteenF);
    EXPECT_EQ(fresh.toJson().value(QLatin1String("pid")).toString(), "0x" + sixteenF);
    EXPECT_EQ(fresh.toJson().value(QLatin1String("usagePage")).toString(), "0x" + sixteenF);
    // A default identification dumps in the HID form with Is Rawdata 1 and model 99999999, so
    // those are the record's defaults.
    EXPECT_EQ(fresh.dump(), QStringLiteral(" HID : Report ID: 0x%1, VID: 0x%1, PID: 0x%1, "
                                           "Usage Page: 0x%1, Is Rawdata: 1 , Model: 99999999")
                                .arg(sixteenF));
}

TEST_F(ProductTextFormsTest, FreshProductJsonHasEveryKeyWithTheRecordDefaults) {
    // Pins the whole key set of a default record: strings are empty, flags false, deviceCreateMode
    // 0, aiUIMode "main" and userSetting an empty object.
    EXPECT_EQ(
        compact(ProductInfo().toJson()),
        QStringLiteral(
            R"({"aiChatImage":"","aiThemeColor":"","aiUIMode":"main","backgroundColor":"",)"
            R"("brand":"","brandImage":"","buttons":"","customMenu":"","deviceCreateMode":0,)"
            R"("displayName":"","downloadUrl":"","edition":"","emailAddress":"",)"
            R"("enableDevicePage":false,"enableWordToImage":false,"hasGuidePage":false,)"
            R"("hiddenMenu":"","hiddenSubModuleUi":"","icon":"","inputDevice":"",)"
            R"("ledControl":false,"longPressAiToAiPage":false,"mKeyGoogleEngine":false,)"
            R"("mKeyShortClick":false,"name":"","outModeFilter":"","pptMode":"",)"
            R"("productAiImage":"","productAllkeysImage":"","productBottomImage":"",)"
            R"("productDesc1":"","productDesc2":"","productImage":"","productMImage":"",)"
            R"("productTransImage":"","productTypeImage":"","protocol":"",)"
            R"("searchEngineFilter":"","searchUrl":"","serviceImage":"","showHiddenTab":false,)"
            R"("speakerFunc":false,"titleImage":"","titleText":"","titleTextColor":"",)"
            R"("useProxy":false,"userManual":"","userSetting":{}})"));
}

TEST_F(ProductTextFormsTest, ProductJsonTakesEachValueFromItsOwnField) {
    // Every flat key holds its own name, so a value under the wrong key shows at once.
    const char* textKeys[] = {
        "brand",        "displayName",        "userManual",      "protocol",       "searchUrl",
        "downloadUrl",  "emailAddress",       "titleText",       "productDesc1",   "productDesc2",
        "edition",      "inputDevice",        "backgroundColor", "titleTextColor", "aiUIMode",
        "aiThemeColor", "searchEngineFilter", "outModeFilter",   "hiddenMenu",     "customMenu",
        "pptMode"};
    // On load, image names are resolved against the product folder, so each of these comes out as
    // the folder, a slash and the key.
    const char* imageKeys[] = {"productImage",        "productTypeImage", "productMImage",
                               "productTransImage",   "productAiImage",   "productBottomImage",
                               "productAllkeysImage", "brandImage",       "aiChatImage",
                               "serviceImage",        "titleImage"};
    QJsonObject flat;
    for (const char* key : textKeys)
        flat.insert(QLatin1String(key), QLatin1String(key));
    for (const char* key : imageKeys)
        flat.insert(QLatin1String(key), QLatin1String(key));
    // name and icon are read from the source keys "device" and "tabImage"; icon is then resolved
    // as an image.
    flat.insert(QStringLiteral("device"), QStringLiteral("name"));
    flat.insert(QStringLiteral("tabImage"), QStringLiteral("icon"));
    // Fields that are loaded but never written out.
    for (const char* key : {"enableFunctions", "copyRight", "telephone", "typingBackColor",
                            "privateUrl", "aiCollection"})
        flat.insert(QLatin1String(key), QStringLiteral("hidden"));

    const QString folder = productFolder(QStringLiteral("p"));
    ProductInfo info;
    ProductInfo::load(info, folder, flat);
    const QJsonObject json = info.toJson();

    for (const char* key : textKeys)
        EXPECT_EQ(json.value(QLatin1String(key)).toString(), QLatin1String(key)) << key;
    for (const char* key : imageKeys)
        EXPECT_EQ(json.value(QLatin1String(key)).toString(),
                  folder + QLatin1Char('/') + QLatin1String(key))
            << key;
    EXPECT_EQ(json.value(QLatin1String("name")).toString(), QStringLiteral("name"));
    EXPECT_EQ(json.value(QLatin1String("icon")).toString(), folder + QStringLiteral("/icon"));
    // The 48 keys of the default record, so loading adds no key of its own.
    EXPECT_EQ(json.size(), 48);
    // Every value is checked, so a load-only field written out under any key would fail here.
    for (auto it = json.begin(); it != json.end(); ++it)
        EXPECT_NE(it.value().toString(), QStringLiteral("hidden")) << qPrintable(it.key());
}

TEST_F(ProductTextFormsTest, TabJsonLeavesOutUrlAndRuntimeValue) {
    DeviceTab tab;
    tab.tabName = QStringLiteral("Home");
    tab.tabCode = QStringLiteral("home");
    tab.tabId = QStringLiteral("h1");
    tab.url = QStringLiteral("https://example.com");
    tab.appid = QStringLiteral("a");
    tab.version = QStringLiteral("v");
    tab.mark = QStringLiteral("m");
    tab.remark = QStringLiteral("r");
    tab.encryptParam = QStringLiteral("e");
    tab.hidden = true;
    tab.clickBackToHome = true;
    tab.action = QStringLiteral("1");
    tab.runtimeValue = 9;
    // url and runtimeValue are left out, while "edited" is written as false although the test
    // never set it.
    EXPECT_EQ(compact(tab.toJson()),
              QStringLiteral(R"({"action":"1","appid":"a","clickBackToHome":true,"edited":false,)"
                             R"("encryptParam":"e","hidden":true,"mark":"m","remark":"r",)"
                             R"("tabCode":"home","tabId":"h1","tabName":"Home","version":"v"})"));

    const DeviceTab copy = tab;
    // The copy keeps runtimeValue, so it is only toJson that drops it.
    EXPECT_EQ(copy.runtimeValue, 9) << "copied with the record";
}

TEST_F(ProductTextFormsTest, ProductDumpAndIdentificationText) {
    ProductInfo info;
    // Values containing %1, %2B and %11 check that the dump inserts field values without letting
    // them act as QString::arg placeholders; each keeps its percent text.
    info.brand = QStringLiteral("A%2B");
    info.name = QStringLiteral("N%1");
    info.displayName = QStringLiteral("D");
    info.icon = QStringLiteral("i.png");
    info.productImage = QStringLiteral("p.png");
    info.brandImage = QStringLiteral("b.png");
    info.userManual = QStringLiteral("https://m");
    // Both descriptions are set but dumped empty: the dump keeps only their labels.
    info.productDesc1 = QStringLiteral("never shown");
    info.productDesc2 = QStringLiteral("never shown");
    info.edition = QStringLiteral("E%11");
    info.systemListenMode = QStringLiteral("hook");

    const QString dump = QStringLiteral("Brand: A%2B\nName: N%1\nDisplay Name: D\nIcon: i.png\n"
                                        "Product Image: p.png\nBrand Image: b.png\n"
                                        "Product Intro URL: https://m\n"
                                        "Product Description 1: \nProduct Description 2: \n"
                                        "Edition: E%11 systemListenMode: hook");
    EXPECT_EQ(info.dump(), dump);
    // Ten lines, because Edition and systemListenMode share the last one.
    EXPECT_EQ(info.dump().count(QLatin1Char('\n')), 9);

    // The dump sits in a fenced code block, followed by a heading and an empty <ol></ol> when
    // there are no identifications.
    EXPECT_EQ(info.identificationText(), "```\n" + dump + "\n```\n\n#### 识别标识 \n<ol></ol>");

    DeviceIdentification percent = k1();
    percent.name = QStringLiteral("K%2");
    EXPECT_TRUE(percent.dump().startsWith(QStringLiteral(" HID K%2: Report ID: 0x01,")))
        << qPrintable(percent.dump());

    info.identifications = {k1(), bluetooth()};
    // Each identification's dump becomes one <li> element followed by a newline, in list order.
    EXPECT_EQ(info.identificationText(), "```\n" + dump + "\n```\n\n#### 识别标识 \n<ol><li>" +
                                             k1().dump() + "</li>\n<li>" + bluetooth().dump() +
                                             "</li>\n</ol>");
}

} // namespace
