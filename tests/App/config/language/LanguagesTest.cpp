/*
 * Tests how Languages binds settings and how it loads them from edition files. addLanguageSetting
 * takes a language name, a category, an area and an "id,TYPE" engine string, and turns them into
 * settings that findSetting, settingsOfCategory and settingsBySection expose. EditionTest drives
 * the same binding from JSON files through selectEdition and selectDeviceEdition. It counts
 * initialize_finished emissions and sets RunEnv::currentDevice and RunEnv::area, which the area
 * rule reads during each load. Every loop clears LogCapture before each case, so counts such as
 * logged("Key") refer to that case alone.
 */
#include "LanguagesFixture.h"

#include "config/language/EngineConfig.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"

namespace {

using testsupport::LogCapture;

// Each engine string is an engine id and a type name joined by a comma, the form the engine
// argument takes throughout.
const QString kXfAsr = QStringLiteral("93a0e46b,XF_ASR");
const QString kGoogleAsr = QStringLiteral("default,GOOGLE_ASR");
const QString kMicrosoftAsr = QStringLiteral("default,MICROSOFT_ASR");

using LanguageSettingsTest = LanguagesFixture;

// On a miss, findSetting cuts the key at its last comma, retries, and logs a line containing
// "Key". For example, "zh_cn,mandarin,,anything" is cut to "zh_cn,mandarin,", which is bound, so
// it is found and counts as retried. "zh_cn,mandarin" is cut to "zh_cn", which is not bound, so
// the result is null after a retry. "ja_jp" has no comma, so there is no retry.
TEST_F(LanguageSettingsTest, FindSettingRetriesWithTheKeyCutAtItsLastComma) {
    // The spaces around the language name do not stop the binding; its parameter key is the one
    // with a trailing comma.
    languages.addLanguageSetting(QStringLiteral(" 中文简体,XF普通话 "), QStringLiteral("ASR"), 1,
                                 kXfAsr);
    languages.addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1, kXfAsr);
    const struct {
        const char* key;
        const char* found; // parameter key of the setting found, null: none
        bool retried;
    } cases[] = {
        {"zh_cn,mandarin,", "zh_cn,mandarin,", false},
        {"zh_cn,mandarin,,anything", "zh_cn,mandarin,", true},
        {"en_us", "en_us", false},
        {"en_us,xx", "en_us", true},
        {"zh_cn,mandarin", nullptr, true},
        {"ja_jp", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        LogCapture::instance().clear();
        const Languages::LanguageSetting* setting =
            languages.findSetting(Engines::ASR, QString::fromUtf8(c.key));
        if (c.found) {
            ASSERT_NE(setting, nullptr);
            EXPECT_EQ(setting->param->paramKey(), QString::fromUtf8(c.found));
        } else {
            EXPECT_EQ(setting, nullptr);
        }
        // A retry shows only through its log line, which is why the capture is cleared at the top
        // of each iteration.
        EXPECT_EQ(logged(QStringLiteral("Key")) > 0, c.retried);
    }
    // Nothing is bound under TRANS, so a key that ASR resolves finds nothing there.
    EXPECT_EQ(languages.findSetting(Engines::TRANS, QStringLiteral("en_us")), nullptr);
}

// Only the first case binds. An unknown engine id or language name is skipped with exactly one
// warning, while an empty language, category or engine string is skipped without any "not found"
// line.
TEST_F(LanguageSettingsTest, BindingTakesItsTypeFromTheEngineAndSkipsWhatItCannotResolve) {
    const struct {
        const char* language;
        const char* category;
        QString engine;
        bool bound;
        const char* warning;
    } cases[] = {
        {"  中文简体 ", "ASR", kGoogleAsr, true, nullptr},
        {"中文简体", "ASR", QStringLiteral("nobody,GOOGLE_ASR"), false,
         "Engine is not found: language -"},
        {" 不存在 ", "ASR", kGoogleAsr, false, "Language param is not found: language -"},
        {"", "ASR", kGoogleAsr, false, nullptr},
        {"中文简体", "", kGoogleAsr, false, nullptr},
        {"中文简体", "ASR", QString(), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        LogCapture::instance().clear();
        // The count before the call lets each case check that it added at most its own binding.
        const int before = languages.settingsOfCategory(Engines::ASR).size();
        languages.addLanguageSetting(QString::fromUtf8(c.language), QString::fromUtf8(c.category),
                                     1, c.engine);
        EXPECT_EQ(languages.settingsOfCategory(Engines::ASR).size(), before + (c.bound ? 1 : 0));
        if (c.warning) {
            const QStringList lines = LogCapture::instance().matching(QString::fromUtf8(c.warning));
            ASSERT_EQ(lines.size(), 1);
            // The warning carries the language exactly as given, spaces included, so it must
            // contain the untrimmed text.
            EXPECT_TRUE(lines.first().contains(QString::fromUtf8(c.language))) << "untrimmed";
        } else {
            EXPECT_EQ(logged(QStringLiteral("not found")), 0);
        }
    }
    // The first case's binding has the code "cmn-Hans-CN", and both its param and engine types
    // come from the engine string's type part.
    const Languages::LanguageSetting* bound =
        languages.findSetting(Engines::ASR, QStringLiteral("cmn-Hans-CN"));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->param->type, Engines::GOOGLE_ASR);
    EXPECT_EQ(bound->engine->type, Engines::GOOGLE_ASR);
    // The section key joins the setting id (0 for the first binding here) and the trimmed language
    // name with a dash.
    EXPECT_EQ(languages.settingsBySection().value(QStringLiteral("0-中文简体")), bound);
}

// Repeated UI names get a running number in order of appearance, while unique names stay bare.
// Each key is the code, or "code,accent" when an accent is set: here "英语" appears as 1 and 2, and
// c gives "en_us,x".
TEST_F(LanguageSettingsTest, ComboItemsNumberRepeatedNamesInOrder) {
    Languages::LanguageParam a, b, c;
    a.uiName = QStringLiteral("英语");
    a.code = QStringLiteral("en");
    b.uiName = QStringLiteral("日语");
    b.code = QStringLiteral("ja");
    c.uiName = QStringLiteral("英语");
    c.code = QStringLiteral("en_us");
    c.accent = QStringLiteral("x");
    QStringList names;
    QList<QVariant> keys;
    Languages::toComboItems(QVector<Languages::LanguageParam*>{&a, &b, &c}, names, keys);
    EXPECT_EQ(names, QStringList({"英语1", "日语", "英语2"}));
    EXPECT_EQ(keys, QList<QVariant>({QVariant(QStringLiteral("en")), QVariant(QStringLiteral("ja")),
                                     QVariant(QStringLiteral("en_us,x"))}));
}

// The settings are sorted by area, then by id. The bindings get ids 0, 1, 2 with areas 2, 1, 1, so
// the area-1 settings come first as ja-JP (id 1) then cmn-Hans-CN (id 2), followed by en-US (area
// 2).
TEST_F(LanguageSettingsTest, SettingsOfCategorySortByAreaThenId) {
    languages.addLanguageSetting(QStringLiteral("英语,英语-美国"), QStringLiteral("ASR"), 2,
                                 kGoogleAsr);
    languages.addLanguageSetting(QStringLiteral("日语,日语"), QStringLiteral("ASR"), 1, kGoogleAsr);
    languages.addLanguageSetting(QStringLiteral("中文简体"), QStringLiteral("ASR"), 1, kGoogleAsr);
    QStringList order;
    for (const auto* setting : languages.settingsOfCategory(Engines::ASR))
        order << setting->param->code;
    EXPECT_EQ(order, QStringList({"ja-JP", "cmn-Hans-CN", "en-US"}));
}

/// Edition files and the area rule.
class EditionTest : public LanguagesFixture {
protected:
    void SetUp() override {
        LanguagesFixture::SetUp();
        // Every emission of initialize_finished is counted, so tests can tell a real load from a
        // call that did nothing.
        QObject::connect(&languages, &Languages::initialize_finished, [this] { ++finished; });
    }
    // The area rule reads useProxy through RunEnv::currentDevice, which is why the device and its
    // product are linked before use.
    void useDevice(bool useProxy) {
        product.useProxy = useProxy;
        device.productInfo = &product;
        RunEnv::currentDevice = &device;
    }
    /// The engine types and areas of the ASR bindings after loading the one item.
    QStringList bindingsOf(const QByteArray& item) {
        // The edition is written as a one-item array and loaded with true, which reloads even when
        // "main" is already the current edition.
        writeEdition(QStringLiteral("main"), "[" + item + "]");
        languages.selectDeviceEdition(QStringLiteral("main"), true);
        QStringList result;
        for (const auto* setting : languages.settingsOfCategory(Engines::ASR))
            result << QStringLiteral("%1@%2")
                          .arg(Engines::typeName(setting->engine->type))
                          .arg(setting->area);
        return result;
    }

    int finished = 0;
    ProductInfo product;
    DeviceContext device;
};

// With a proxy device, area 0 is treated as 1 and reads "area1". Area 2 reads "area2" and falls
// back to "area" when that key is absent. An "area1" that is present wins even when it is empty,
// and area 3 binds nothing even with "area" given. A device without proxy reads "area1" and stores
// area 1. With no device, "area" is read and the area is stored as 1.
TEST_F(EditionTest, AreaRuleChoosesTheEngineSetting) {
    const QByteArray g = R"("type":"ASR","language":"中文简体")";
    const struct {
        const char* name;
        int useProxy; // -1: no current device
        int area;
        QByteArray item;
        QStringList expected;
    } cases[] = {
        {"area 0 counts as 1",
         1,
         0,
         "{" + g + R"(,"area1":"default,GOOGLE_ASR","area":"default,MICROSOFT_ASR"})",
         {"GOOGLE_ASR@1"}},
        {"abroad falls back to area",
         1,
         2,
         "{" + g + R"(,"area1":"default,GOOGLE_ASR","area":"default,MICROSOFT_ASR"})",
         {"MICROSOFT_ASR@2"}},
        {"abroad with only area1", 1, 2, "{" + g + R"(,"area1":"default,GOOGLE_ASR"})", {}},
        {"abroad uses area2",
         1,
         2,
         "{" + g + R"(,"area1":"default,GOOGLE_ASR","area2":"default,MICROSOFT_ASR"})",
         {"MICROSOFT_ASR@2"}},
        {"present empty area1 wins",
         1,
         1,
         "{" + g + R"(,"area1":"","area":"default,MICROSOFT_ASR"})",
         {}},
        {"unknown area has no key", 1, 3, "{" + g + R"(,"area":"default,MICROSOFT_ASR"})", {}},
        {"no area mode ignores the area",
         0,
         2,
         "{" + g + R"(,"area1":"default,GOOGLE_ASR","area2":"default,MICROSOFT_ASR"})",
         {"GOOGLE_ASR@1"}},
        {"no device reads area",
         -1,
         2,
         "{" + g + R"(,"area":"default,MICROSOFT_ASR"})",
         {"MICROSOFT_ASR@1"}},
        {"not an object", 1, 1, "5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is reset on every case so that -1 really leaves none, instead of inheriting
        // the previous case's device.
        RunEnv::currentDevice = nullptr;
        if (c.useProxy >= 0)
            useDevice(c.useProxy == 1);
        RunEnv::area = c.area;
        EXPECT_EQ(bindingsOf(c.item), c.expected);
    }
}

// Both items resolve to the same language, and the second, with another engine id, must replace
// the first, so only one ASR binding remains.
TEST_F(EditionTest, LaterItemReplacesTheEarlierBindingInBothMaps) {
    const QStringList result = bindingsOf(
        R"({"type":"ASR","language":"中文简体,XF普通话","area":"93a0e46b,XF_ASR"},
           {"type":"ASR","language":"中文简体,XF普通话","area":"e20a97d3,XF_ASR"})");
    EXPECT_EQ(result, QStringList({"XF_ASR@1"}));
    const auto* byCode = languages.findSetting(Engines::ASR, QStringLiteral("zh_cn,mandarin,"));
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->engine->id, "e20a97d3");
    // The section map points at the same replacing setting, not at the one it replaced.
    EXPECT_EQ(languages.settingsBySection().value(QStringLiteral("0-中文简体,XF普通话")), byCode);
}

// A missing file logs once, emits nothing and leaves the object uninitialised. An object in place
// of an array is invalid but still finishes, so listeners are told either way.
TEST_F(EditionTest, MissingFileSignalsNothingAndAnInvalidOneStillFinishes) {
    languages.selectDeviceEdition(QStringLiteral("absent"), true);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(languages.isInitialized());
    EXPECT_EQ(logged(QStringLiteral("Language Setting File deosn't exist:")), 1);

    writeEdition(QStringLiteral("broken"), R"({"type":"ASR"})");
    languages.selectDeviceEdition(QStringLiteral("broken"), false);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(languages.isInitialized());
    EXPECT_EQ(logged(QStringLiteral("Language Setting File is invalid: ")), 1);
}

// selectEdition compares the name with RunEnv::edition without regard to case, while
// selectDeviceEdition compares it exactly. Both files exist, so the case of the name decides which
// one loads.
TEST_F(EditionTest, SelectEditionIgnoresCaseAndSelectDeviceEditionDoesNot) {
    writeEdition(QStringLiteral("Main"),
                 R"([{"type":"ASR","language":"中文简体","area":"default,GOOGLE_ASR"}])");
    writeEdition(QStringLiteral("main"),
                 R"([{"type":"ASR","language":"中文简体","area":"default,MICROSOFT_ASR"}])");

    languages.selectEdition(QStringLiteral("Main"));
    EXPECT_EQ(RunEnv::edition, "Main");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(RunEnv::area, 1) << "the failed area request falls back to 1";

    RunEnv::edition = QStringLiteral("main");
    // "Main" matches "main" when case is ignored, so nothing loads and RunEnv::edition keeps its
    // own spelling.
    languages.selectEdition(QStringLiteral("Main"));
    EXPECT_EQ(RunEnv::edition, "main");
    EXPECT_EQ(finished, 1);

    LogCapture::instance().clear();
    // An equal name with false returns without loading or logging anything.
    languages.selectDeviceEdition(QStringLiteral("main"), false);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty());

    languages.selectDeviceEdition(QStringLiteral("Main"), false);
    EXPECT_EQ(RunEnv::edition, "Main");
    EXPECT_EQ(finished, 2);
    // With true the same edition reloads: the old bindings go and their id counter starts again
    // from 0.
    languages.selectDeviceEdition(QStringLiteral("Main"), true);
    EXPECT_EQ(finished, 3);
    ASSERT_EQ(languages.settingsOfCategory(Engines::ASR).size(), 1);
    EXPECT_EQ(languages.settingsOfCategory(Engines::ASR).first()->id, 0) << "the counter restarts";
}

// A hidden start loads the edition at once and asks for the area once its loop serves.
TEST_F(EditionTest, TheAreaRequestCanBeLeftForLater) {
    writeEdition(QStringLiteral("main"),
                 R"([{"type":"ASR","language":"中文简体","area":"default,GOOGLE_ASR"}])");
    RunEnv::area = 0;
    // Passing false loads the edition at once and returns true, but leaves RunEnv::area untouched
    // until queryUserArea runs.
    EXPECT_TRUE(languages.selectEdition(QStringLiteral("main"), false));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(RunEnv::area, 0) << "not asked for yet";
    languages.queryUserArea(nullptr);
    EXPECT_EQ(RunEnv::area, 1) << "the failed area request falls back to 1";
    // "MAIN" matches the loaded edition when case is ignored, so nothing loads and the call
    // returns false.
    EXPECT_FALSE(languages.selectEdition(QStringLiteral("MAIN"), false)) << "loaded already";
}

// An empty edition name falls back to appConfig.edition, and when that is empty too, to "main".
TEST_F(EditionTest, EmptyEditionMeansTheConfiguredOneElseMain) {
    Configurations::get()->appConfig.edition = QStringLiteral("special");
    languages.selectEdition(QString());
    EXPECT_EQ(RunEnv::edition, "special");
    // Both are cleared so the second call can reuse neither the configured name nor the edition
    // just selected.
    Configurations::get()->appConfig.edition.clear();
    RunEnv::edition.clear();
    languages.selectEdition(QString());
    EXPECT_EQ(RunEnv::edition, "main");
}

} // namespace
