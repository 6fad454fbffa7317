// The four device settings records: their field lists, defaults, JSON form and by-name access,
// checked against tables written out here rather than taken from the records' own registries.
#include "device/BaseSetting.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "orm/Meta_Field.h"
#include "orm/Reflection.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <typeinfo>

namespace {

QJsonObject jsonOf(const DataCore& record) {
    return QJsonDocument::fromJson(record.toJson()).object();
}

// Takes base by value so the caller's table stays untouched; keys from extra replace those in
// base, so later layers win. For example, merging {deviceName:"unknown"} with {deviceName:"mouse"}
// yields "mouse". This is why each case layers the subclass overrides last.
QJsonObject merged(QJsonObject base, const QJsonObject& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Every base field with the default of a plain new record. search_engine is left to the
// deployment and checked by its form only.
const QJsonObject& baseDefaults() {
    // 39 entries. Adding search_engine makes the 40 registered fields that the Base case expects.
    // Built once on first call and returned by reference, so callers copy it before changing it.
    static const QJsonObject d{
        {"key", ""},
        {"deviceName", "unknown"},
        {"serialNumber", "sn"},
        {"record_enableMicTray", true},
        {"asr_languageAndAccent", "main"},
        {"asr_typingOutputMode", 0},
        {"asr_enablePtt", true},
        {"asr_enableWpgs", true},
        {"snapshot_ocrLanguage", "auto"},
        {"snapshot_tranFromLanguage", "auto"},
        {"snapshot_tranToLanguage", "en"},
        {"snapshot_shortcut", "Ctrl+Q"},
        {"getword_enable", false},
        {"getword_tranFromLanguage", "auto"},
        {"getword_tranToLanguage", "en"},
        {"translation_fromLanguage", "auto"},
        {"translation_toLanguage", "en"},
        {"translation_dialogMode", false},
        {"translation_fontSize", 9},
        {"mKey_functions", ""},
        {"mKey_functionIndex", -1},
        {"mKey_function", -1},
        {"shortcut_typing", "F2"},
        {"shortcut_translation", "F12"},
        {"shortcut_search", "F11"},
        {"isWin11", false},
        {"mKeyLong_function", -1},
        {"mKeyShort_function", -1},
        {"chat_enable", false},
        {"double_subtitle_ui_identify_disable", false},
        {"double_subtitle_ui_disable", false},
        {"double_subtitle_ui_trans_disable", false},
        {"double_subtitle_ui_fontSize", 18},
        {"double_subtitle_ui_speaker_fontColor", "#EF9612"},
        {"double_subtitle_ui_record_fontColor", "#FFFFFF"},
        {"double_subtitle_ui_bakColor", "#000000"},
        {"double_subtitle_identifyLanguage", "auto"},
        {"double_subtitle_transLanguage", "en"},
        {"audio_input_device", ""},
    };
    return d;
}

// mKey_searchEngine is a deployment host, checked by its form only.
const QJsonObject& mouseFields() {
    // 16 mouse-only fields. With the 39 base entries and both search keys, this gives the Mouse
    // count of 57.
    static const QJsonObject d{
        {"key_MidMouse_LongPress", false},
        {"mKey_shortcut_key", 0},
        {"mKey_shortcut_modifiers", 0},
        {"mKey_shortcut_Str", ""},
        {"slider_value", 0},
        {"mKey_url", ""},
        {"mTab_info", ""},
        {"custom_key", "[0,0,0,0,0,0]"},
        {"voiceKeyLong_function", 7},
        {"voiceKeyShort_function", 7},
        {"trKeyLong_function", 8},
        {"trKeyShort_function", 9},
        {"aiKeyLong_function", 23},
        {"aiKeyShort_function", 21},
        {"programLocation", ""},
        {"fileLocation", ""},
    };
    return d;
}

const QJsonObject& subtitleFields() {
    // 8 subtitle fields. Pointer registers them, but the Zorvik tests below expect a Zorvik record
    // to neither read nor write them.
    static const QJsonObject d{
        {"subtitle_ui_disable", false},
        {"subtitle_ui_identify_disable", false},
        {"subtitle_identifyLanguage", "cn"},
        {"subtitle_transLanguage", "en"},
        {"subtitle_ui_fontSize", 24},
        {"subtitle_ui_identify_fontColor", "#00FF00"},
        {"subtitle_ui_translate_fontColor", "#FFFFFF"},
        {"subtitle_ui_bakColor", "#000000"},
    };
    return d;
}

const QJsonObject& overlayFields() {
    // 5 overlay fields, shared by Pointer and Zorvik. mKey_magnifierRatio is the only non-integer
    // number, which is checked separately below.
    static const QJsonObject d{
        {"mKey_cursorColor", "#FF0000"}, {"mKey_cursorRadius", 25},
        {"mKey_spotLightRadius", 100},   {"mKey_magnifierSize", "600*400"},
        {"mKey_magnifierRatio", 2.0},
    };
    return d;
}

const QJsonObject& zorvikFields() {
    // 8 Zorvik-only fields. Together with 39 base, 5 overlay and search_engine they give Zorvik's
    // 53.
    static const QJsonObject d{
        {"m_enableScale", true},        {"m_enableEdgeScroll", true},
        {"m_enableSmoothScroll", true}, {"m_fingerLeftSwing", 1},
        {"m_fingerRightSwing", 1},      {"m_gptMode", false},
        {"m_hiddenMenu", ""},           {"m_category", 5},
    };
    return d;
}

// One row per record class, driving every parameterised test below. The field tables are written
// out by hand so that a registry change shows up as a mismatch instead of silently updating the
// expectation.
struct RecordCase {
    const char* name;
    // Returns a heap record that each test wraps in a unique_ptr at once.
    std::function<BaseSetting*()> make;
    // Builds the record from a stored JSON object, as when the settings are read from a file.
    std::function<BaseSetting*(const QJsonObject&)> load;
    const std::type_info* type;
    QString registryName;
    int kind;
    // Registered fields including search_engine and, where present, mKey_searchEngine; it does not
    // count the entityType tag.
    int fieldCount;
    // Every registered field except the two search defaults, with a new record's value.
    QJsonObject defaults;
    // The fields where a record read from a file starts out other than a new record.
    QJsonObject loadStart;
    // True only for Mouse, the one case that registers mKey_searchEngine.
    bool hasSearchHost;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes; found by
// argument-dependent lookup in this namespace.
std::ostream& operator<<(std::ostream& out, const RecordCase& c) {
    return out << c.name;
}

std::vector<RecordCase> recordCases() {
    // The base values that Mouse and Pointer are expected to start from when loaded from a file,
    // in place of their own constructor values. For example, a loaded Mouse lacking deviceName
    // should show "unknown", not "mouse".
    const QJsonObject unchangedBase{
        {"deviceName", "unknown"}, {"mKey_functions", ""}, {"mKey_functionIndex", -1}};
    // Counts: Base 39+1=40, Mouse 39+16+2=57, Pointer 39+8+5+1=53, Zorvik 39+5+8+1=53. Zorvik's
    // load-start row holds Pointer's constructor values, so a loaded Zorvik record is expected to
    // begin as a Pointer one.
    return {
        {"Base", [] { return new BaseSetting; },
         [](const QJsonObject& j) { return new BaseSetting(j); }, &typeid(BaseSetting),
         "BaseSetting", 2, 40, baseDefaults(), QJsonObject(), false},
        {"Mouse", [] { return new MouseSetting; },
         [](const QJsonObject& j) { return new MouseSetting(j); }, &typeid(MouseSetting),
         "ZuruzuControlSetting", 1, 57,
         merged(
             merged(baseDefaults(), mouseFields()),
             {{"deviceName", "mouse"}, {"mKey_functions", "7,8,16;11"}, {"mKey_functionIndex", 0}}),
         unchangedBase, true},
        {"Pointer", [] { return new PointerSetting; },
         [](const QJsonObject& j) { return new PointerSetting(j); }, &typeid(PointerSetting),
         "ZuruzuControlSetting", 0, 53,
         merged(
             merged(merged(baseDefaults(), subtitleFields()), overlayFields()),
             {{"deviceName", "pointer"}, {"mKey_functions", "3,2,0,1"}, {"mKey_functionIndex", 0}}),
         unchangedBase, false},
        {"Zorvik", [] { return new ZorvikMouseSetting; },
         [](const QJsonObject& j) { return new ZorvikMouseSetting(j); },
         &typeid(ZorvikMouseSetting), "ZuruzuControlSetting", 1, 53,
         merged(merged(merged(baseDefaults(), overlayFields()), zorvikFields()),
                {{"deviceName", "zorvikmouse"},
                 {"mKey_functions", "-1,4"},
                 {"mKey_functionIndex", -1},
                 {"mKey_function", -1}}),
         QJsonObject{{"deviceName", "pointer"},
                     {"mKey_functions", "3,2,0,1"},
                     {"mKey_functionIndex", 0},
                     {"mKey_function", -1}},
         false},
    };
}

// A set makes comparisons ignore key order; JSON keys are already unique, so nothing is lost.
QSet<QString> keysOf(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

class SettingsRecordTest : public ::testing::TestWithParam<RecordCase> {
protected:
    // The registered keys of the case: the table's fields and the two search defaults.
    QSet<QString> expectedFieldKeys() const {
        // The tables omit the two search keys because their values vary by deployment, so they are
        // added back here by name only.
        QSet<QString> keys = keysOf(GetParam().defaults);
        keys.insert(QStringLiteral("search_engine"));
        if (GetParam().hasSearchHost)
            keys.insert(QStringLiteral("mKey_searchEngine"));
        return keys;
    }

    // The table's view of a record: its JSON without the two deployment defaults.
    static QJsonObject comparable(QJsonObject json) {
        // Strips the deployment-dependent search values and the type tag, so the rest can be
        // compared to a table with plain equality. Removing a key the record lacks does nothing.
        json.remove(QStringLiteral("search_engine"));
        json.remove(QStringLiteral("mKey_searchEngine"));
        json.remove(QStringLiteral("entityType"));
        return json;
    }
};

TEST_P(SettingsRecordTest, DefaultJsonHoldsExactlyTheTableKeysAndTheTag) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    const QJsonObject json = jsonOf(*record);
    QSet<QString> expected = expectedFieldKeys();
    // Stops before checking the record if the hand-written table does not match its own count, so
    // a miscounted table is not blamed on the record.
    ASSERT_EQ(expected.size(), GetParam().fieldCount) << "the table itself is off";
    expected.insert(QStringLiteral("entityType"));
    // The JSON must hold exactly the fields plus one tag. For Mouse that is 57 + 1 = 58 keys.
    EXPECT_EQ(keysOf(json), expected);
    // Every class writes the same tag, not its own class or registry name.
    EXPECT_EQ(json.value(QStringLiteral("entityType")).toString(), QStringLiteral("DataCore"));
    EXPECT_EQ(record->reflection()->fields().size(), GetParam().fieldCount);
}

TEST_P(SettingsRecordTest, NewRecordHoldsTheTableDefaults) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    const QJsonObject json = jsonOf(*record);
    EXPECT_EQ(comparable(json), GetParam().defaults);
    // A freshly built record is expected to report state 0.
    EXPECT_EQ(record->state(), 0);

    // Only the form of the deployment search values is checked: a secure address ending in a query
    // prefix, and for Mouse a bare host with no slash.
    const QString search = json.value(QStringLiteral("search_engine")).toString();
    EXPECT_TRUE(search.startsWith(QStringLiteral("https://"))) << qPrintable(search);
    EXPECT_TRUE(search.endsWith(QStringLiteral("/s?wd="))) << qPrintable(search);
    if (GetParam().hasSearchHost) {
        const QString host = json.value(QStringLiteral("mKey_searchEngine")).toString();
        EXPECT_FALSE(host.isEmpty());
        EXPECT_FALSE(host.contains(QLatin1Char('/')))
            << "a host, not an address: " << qPrintable(host);
    }
}

TEST_P(SettingsRecordTest, KindRegistryAndTypeFollowTheClass) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    EXPECT_EQ(record->settingKind(), GetParam().kind);
    EXPECT_EQ(record->reflection()->className(), GetParam().registryName);
    EXPECT_EQ(typeid(*record), *GetParam().type);
    std::unique_ptr<BaseSetting> other(GetParam().make());
    // Two instances must share the same registry object, compared by address.
    EXPECT_EQ(record->reflection(), other->reflection()) << "one registry per class";
}

// The file mixes one real field, an unknown key, a wrong-case copy of the real field and a foreign
// tag. Only the real field may be taken.
TEST_P(SettingsRecordTest, StoredFileLackingKeysStartsFromTheConstructorDefaultsOnly) {
    const QJsonObject file{{"serialNumber", "SN-9"},
                           {"not_a_field", 5},
                           {"SERIALNUMBER", "wrong case"},
                           {"entityType", "Other"}};
    std::unique_ptr<BaseSetting> record(GetParam().load(file));
    // Missing keys take the defaults overlaid with the load-start values. For example, a loaded
    // Pointer expects deviceName "unknown" and mKey_functionIndex -1.
    QJsonObject expected = merged(GetParam().defaults, GetParam().loadStart);
    expected.insert(QStringLiteral("serialNumber"), QStringLiteral("SN-9"));
    const QJsonObject json = jsonOf(*record);
    EXPECT_EQ(comparable(json), expected);
    // fieldCount keys plus the tag means neither not_a_field nor SERIALNUMBER was copied into the
    // output. The tag line after it shows "Other" was replaced.
    EXPECT_EQ(keysOf(json).size(), GetParam().fieldCount + 1) << "unknown keys stay out";
    EXPECT_EQ(json.value(QStringLiteral("entityType")).toString(), QStringLiteral("DataCore"));
    // A record built from a file is expected to report state 1.
    EXPECT_EQ(record->state(), 1);
}

TEST_P(SettingsRecordTest, StoredFileRestoresEveryFieldItHolds) {
    // Every field changed by name, so that a field the file form drops or misreads shows.
    std::unique_ptr<BaseSetting> original(GetParam().make());
    const QJsonObject defaults = jsonOf(*original);
    // Each value is changed by its JSON type: bools flip, numbers add one, and texts gain "7". For
    // example, translation_fontSize goes 9→10, mKey_functionIndex -1→0 and key ""→"7".
    for (const QString& key : expectedFieldKeys()) {
        const QJsonValue v = defaults.value(key);
        if (v.isBool())
            original->setValue(key, QVariant(!v.toBool()));
        else if (v.isDouble())
            original->setValue(key, QVariant(v.toDouble() + 1));
        else
            original->setValue(key, QVariant(v.toString() + QStringLiteral("7")));
    }
    const QJsonObject changed = jsonOf(*original);
    // Guards the round trip itself. A setValue that silently failed would leave a field at its
    // default, and the final equality could then pass without testing that field.
    for (const QString& key : expectedFieldKeys())
        EXPECT_NE(changed.value(key), defaults.value(key)) << qPrintable(key);

    // Every key is present in changed, so the load-start values play no part and the output must
    // match byte for byte, including the search keys.
    std::unique_ptr<BaseSetting> back(GetParam().load(changed));
    EXPECT_EQ(jsonOf(*back), changed);
}

TEST_P(SettingsRecordTest, CloneCopiesEveryMemberButNoCallback) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    int calls = 0;
    record->addListener([&calls](const QString&, const QVariant&, const QVariant&) { ++calls; });
    record->setValue(QStringLiteral("serialNumber"), QStringLiteral("X-1"));
    record->slider_value = 42; // a member, not a field of most records
    // Setting the serial number by name notifies once; assigning the member directly notifies
    // nothing, so the count stays 1.
    ASSERT_EQ(calls, 1);

    // clone returns a DataCore pointer, but its dynamic type must be the case's class.
    std::unique_ptr<DataCore> clone(record->clone());
    EXPECT_EQ(typeid(*clone), *GetParam().type);
    // The clone starts at state 0 even though the original has been changed.
    EXPECT_EQ(clone->state(), 0);
    EXPECT_EQ(jsonOf(*clone), jsonOf(*record));
    // slider_value is registered only for Mouse, so matching JSON alone would not prove it was
    // copied for the other cases.
    EXPECT_EQ(static_cast<BaseSetting*>(clone.get())->slider_value, 42);

    clone->setValue(QStringLiteral("serialNumber"), QStringLiteral("X-2"));
    clone->setValue(QStringLiteral("chat_enable"), QVariant(true));
    // The listener stays on the original; the clone starts with none, so its two changes leave the
    // count at 1.
    EXPECT_EQ(calls, 1) << "the clone's changes reach no callback of the original";
    EXPECT_EQ(record->serialNumber, QStringLiteral("X-1"));
}

TEST_P(SettingsRecordTest, EveryFieldIsFoundByNameInCapitals) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    const QJsonObject json = jsonOf(*record);
    for (const QString& key : expectedFieldKeys()) {
        // Lookup is expected to ignore case; for example, "CHAT_ENABLE" finds chat_enable.
        const QVariant value = record->value(key.toUpper());
        // A field holding empty text comes back as an invalid QVariant rather than an empty
        // string. Every other field must convert back to its JSON value.
        if (json.value(key).isString() && json.value(key).toString().isEmpty())
            EXPECT_FALSE(value.isValid()) << qPrintable(key) << ": an empty text is null";
        else
            EXPECT_EQ(QJsonValue::fromVariant(value), json.value(key)) << qPrintable(key);
    }

    QStringList seen;
    record->addListener(
        [&seen](const QString& name, const QVariant& oldValue, const QVariant& newValue) {
            seen << name + QLatin1Char('=') + oldValue.toString() + QLatin1Char('>') +
                        newValue.toString();
        });
    // Upper-case names also work for writing; the stored value changes from the default 9 to 14.
    record->setValue(QStringLiteral("TRANSLATION_FONTSIZE"), QVariant(14));
    EXPECT_EQ(record->translation_fontSize, 14);
    // The listener gets the name exactly as passed, not the registered spelling, along with the
    // old and new values.
    EXPECT_EQ(seen, QStringList{QStringLiteral("TRANSLATION_FONTSIZE=9>14")});
    // After a change by name the record is expected to report state 2.
    EXPECT_EQ(record->state(), 2);
}

TEST_P(SettingsRecordTest, SettingAFieldToItsCurrentValueNotifiesNothing) {
    std::unique_ptr<BaseSetting> record(GetParam().make());
    int calls = 0;
    record->addListener([&calls](const QString&, const QVariant&, const QVariant&) { ++calls; });
    const QJsonObject json = jsonOf(*record);
    // Each field is written twice with its current value: once as the JSON's own variant and once
    // as text (for example 9 as "9", true as "true"). Both must count as unchanged.
    for (const QString& key : expectedFieldKeys()) {
        record->setValue(key, json.value(key).toVariant());
        record->setValue(key, json.value(key).toVariant().toString());
    }
    EXPECT_EQ(calls, 0);
    // No change means no listener call, no state change and identical JSON.
    EXPECT_EQ(record->state(), 0);
    EXPECT_EQ(jsonOf(*record), json);
}

// The name function gives the test instances the suffixes Base, Mouse, Pointer and Zorvik. gtest
// requires these to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Records, SettingsRecordTest, ::testing::ValuesIn(recordCases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SettingsRecordKinds, ZorvikIsAPointerRecordButNotAMouseRecord) {
    std::unique_ptr<BaseSetting> record(new ZorvikMouseSetting);
    // Zorvik derives from PointerSetting, not MouseSetting, yet its settingKind of 1 matches Mouse
    // in the cases above.
    EXPECT_NE(dynamic_cast<PointerSetting*>(record.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MouseSetting*>(record.get()), nullptr);
    // The registry name is the same as Pointer's, but the registry object must differ. The
    // temporary Pointer lives until the comparison is done.
    EXPECT_NE(record->reflection(), PointerSetting().reflection()) << "a registry of its own";
}

TEST(SettingsRecordKinds, MouseRegistryHasAClassNameThatTheJsonDoesNotCarry) {
    const MouseSetting record;
    EXPECT_EQ(record.reflection()->className(), QStringLiteral("ZuruzuControlSetting"));
    const QByteArray json = record.toJson();
    // Checked on the raw bytes, so the name must appear in no key and no value.
    EXPECT_FALSE(json.contains("ZuruzuControlSetting")) << json.constData();
}

// slider_value and custom_key are registered for Mouse only.
TEST(SettingsRecordKinds, MouseFileRestoresSliderValueOtherRecordsIgnoreIt) {
    const QJsonObject file{
        {"deviceName", "mouse"}, {"slider_value", 6}, {"custom_key", "[1,2,3,4,5,6]"}};
    const MouseSetting mouse(file);
    EXPECT_EQ(mouse.slider_value, 6);
    EXPECT_EQ(mouse.custom_key, QStringLiteral("[1,2,3,4,5,6]"));

    // A pointer file holding mouse-only keys: neither read nor written back.
    const PointerSetting pointer(file);
    // The Pointer keeps its default 0 for slider_value. The deviceName from the file still wins
    // over the class's own "pointer".
    EXPECT_EQ(pointer.slider_value, 0);
    const QJsonObject json = jsonOf(pointer);
    EXPECT_FALSE(json.contains(QStringLiteral("slider_value")));
    EXPECT_FALSE(json.contains(QStringLiteral("custom_key")));
    EXPECT_EQ(json.value(QStringLiteral("deviceName")).toString(), QStringLiteral("mouse"));
}

TEST(SettingsRecordKinds, MagnifierRatioRoundTripsAsANumber) {
    PointerSetting record;
    const QJsonValue stored = jsonOf(record).value(QStringLiteral("mKey_magnifierRatio"));
    // The ratio must be written as a JSON number, not as text.
    ASSERT_TRUE(stored.isDouble());
    EXPECT_EQ(stored.toDouble(), 2.0);

    // 3.5 surviving the round trip shows the value is not cut to a whole number.
    record.mKey_magnifierRatio = 3.5;
    const PointerSetting back(QJsonDocument::fromJson(record.toJson()).object());
    EXPECT_EQ(back.mKey_magnifierRatio, 3.5);
    EXPECT_EQ(back.reflection()->field(QStringLiteral("mKey_magnifierRatio"))->typeCode(), 1);
}

TEST(SettingsRecordKinds, NullNumbersStayOutOfTheFileAndBackKeepsTheDefaults) {
    PointerSetting record;
    // The largest double and INT_MAX are treated as null numbers and left out of the JSON. A false
    // bool is written all the same.
    record.mKey_magnifierRatio = std::numeric_limits<double>::max();
    record.mKey_cursorRadius = INT_MAX;
    record.getword_enable = false;
    const QJsonObject json = jsonOf(record);
    EXPECT_FALSE(json.contains(QStringLiteral("mKey_magnifierRatio")));
    EXPECT_FALSE(json.contains(QStringLiteral("mKey_cursorRadius")));
    EXPECT_TRUE(json.contains(QStringLiteral("getword_enable"))) << "a bool is always written";

    // With those keys absent, loading keeps the constructor values 2.0 and 25, not the null
    // markers.
    const PointerSetting back(json);
    EXPECT_EQ(back.mKey_magnifierRatio, 2.0);
    EXPECT_EQ(back.mKey_cursorRadius, 25);
}

TEST(SettingsRecordZorvik, SubtitleMembersAreNeitherStoredNorRead) {
    // A copy of the static table, changed so that a read would be visible as 30 and true rather
    // than the defaults.
    QJsonObject file = subtitleFields();
    file.insert(QStringLiteral("subtitle_ui_fontSize"), 30);
    file.insert(QStringLiteral("subtitle_ui_disable"), true);
    file.insert(QStringLiteral("deviceName"), QStringLiteral("zorvikmouse"));
    const ZorvikMouseSetting record(file);
    EXPECT_EQ(record.subtitle_ui_fontSize, 24);
    EXPECT_FALSE(record.subtitle_ui_disable);

    const QJsonObject json = jsonOf(record);
    for (const QString& key : subtitleFields().keys())
        EXPECT_FALSE(json.contains(key)) << qPrintable(key);
}

TEST(SettingsRecordZorvik, BynameLookupOfASubtitleFieldWarnsAndFindsNothing) {
    auto& log = testsupport::LogCapture::instance();
    ZorvikMouseSetting record;
    // Cleared after construction so that only messages from the lookup are counted.
    log.clear();
    EXPECT_FALSE(record.value(QStringLiteral("subtitle_ui_identify_disable")).isValid());
    // Exactly one captured message names the unregistered field.
    EXPECT_EQ(log.matching(QStringLiteral("subtitle_ui_identify_disable")).size(), 1);

    int calls = 0;
    record.addListener([&calls](const QString&, const QVariant&, const QVariant&) { ++calls; });
    // Writing an unregistered name changes neither the member nor the listener count.
    record.setValue(QStringLiteral("subtitle_ui_fontSize"), QVariant(40));
    EXPECT_EQ(record.subtitle_ui_fontSize, 24);
    EXPECT_EQ(calls, 0);
}

TEST(SettingsRecordZorvik, CloneKeepsTheUnregisteredMembers) {
    ZorvikMouseSetting record;
    // Non-ASCII text, to check that the unregistered subtitle members and a registered text field
    // are both copied as they are.
    record.m_hiddenMenu = QStringLiteral("[\"语音设置\",\"录音记录\"]");
    record.subtitle_ui_fontSize = 31;
    record.subtitle_ui_identify_disable = true;
    std::unique_ptr<DataCore> copy(record.clone());
    auto* clone = dynamic_cast<ZorvikMouseSetting*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_hiddenMenu, record.m_hiddenMenu);
    EXPECT_EQ(clone->subtitle_ui_fontSize, 31);
    EXPECT_TRUE(clone->subtitle_ui_identify_disable);
}

TEST(SettingsRecordParts, LanguageAccentAndOption) {
    struct Case {
        const char* text;
        const char* language;
        const char* accent;
        const char* option;
    };
    // asr_languageAndAccent splits at commas into language, accent and option; missing parts
    // become empty. For example, "zh,cn,x" gives zh/cn/x and ",cn" gives an empty language with
    // accent cn.
    const Case cases[] = {
        {"zh", "zh", "", ""},  {"zh,cn", "zh", "cn", ""}, {"zh,cn,x", "zh", "cn", "x"},
        {"zh,", "zh", "", ""}, {",cn", "", "cn", ""},     {"", "", "", ""},
    };
    for (const Case& c : cases) {
        BaseSetting record;
        record.asr_languageAndAccent = QString::fromUtf8(c.text);
        EXPECT_EQ(record.asrLanguage(), QString::fromUtf8(c.language)) << c.text;
        EXPECT_EQ(record.asrAccent(), QString::fromUtf8(c.accent)) << c.text;
        EXPECT_EQ(record.asrLanguageOption(), QString::fromUtf8(c.option)) << c.text;
    }
}

TEST(SettingsRecordParts, SizePairs) {
    struct Case {
        const char* text;
        int width;
        int height;
    };
    // Either "*" or "," separates exactly two parts. Any other count gives 0×0, and a part that is
    // not a number gives 0 for that side only: "a*400" → 0×400 and "3*4,5" → 3×0.
    const Case cases[] = {
        {"600*400", 600, 400}, {"600,400", 600, 400}, {"600", 0, 0},
        {"1*2*3", 0, 0},       {"a*400", 0, 400},     {"", 0, 0},
        {"3*4,5", 3, 0},       {"1,2,3", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseSetting::parseSizePair(QString::fromUtf8(c.text)), QSize(c.width, c.height))
            << c.text;
}

TEST(SettingsRecordParts, ColoursNeedTheLeadingHash) {
    struct Case {
        const char* text;
        QColor colour;
    };
    // Text without a leading "#", and empty text, are expected to give opaque black. The other two
    // rows parse as ordinary hex colours with full alpha.
    const Case cases[] = {
        {"", QColor(0, 0, 0, 255)},
        {"FF0000", QColor(0, 0, 0, 255)},
        {"#00FF00", QColor(0, 255, 0)},
        {"#EF9612", QColor(0xEF, 0x96, 0x12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseSetting::colorFromText(QString::fromUtf8(c.text)), c.colour) << c.text;
}

} // namespace
