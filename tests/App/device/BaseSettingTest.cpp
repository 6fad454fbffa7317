/*
 * Checks BaseSetting, a reflected settings record. Building it from a JSON object overrides only
 * the keys present, and state() is 1 after a non-empty object and 0 after an empty one. toJson
 * writes the reflected fields that are not null, plus an entityType tag. Copies and clones keep
 * the values but none of the listeners added with addListener.
 */
#include "device/BaseSetting.h"
#include "orm/Reflection.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(BaseSettingTest, AFileWithOnlyTheNameKeepsEveryOtherDefault) {
    // Only deviceName is given, so every other field must keep its built-in default.
    const BaseSetting s(QJsonObject{{QStringLiteral("deviceName"), QStringLiteral("pointer")}});
    EXPECT_EQ(s.state(), 1);
    EXPECT_EQ(s.deviceName, QStringLiteral("pointer"));
    EXPECT_EQ(s.serialNumber, QStringLiteral("sn"));
    EXPECT_EQ(s.asr_languageAndAccent, QStringLiteral("main"));
    EXPECT_EQ(s.shortcut_typing, QStringLiteral("F2"));
    EXPECT_EQ(s.shortcut_translation, QStringLiteral("F12"));
    EXPECT_EQ(s.shortcut_search, QStringLiteral("F11"));
    EXPECT_TRUE(s.asr_enablePtt);
    EXPECT_TRUE(s.asr_enableWpgs);
    EXPECT_TRUE(s.record_enableMicTray);
    EXPECT_EQ(s.mKey_functionIndex, -1);
    EXPECT_EQ(s.double_subtitle_ui_fontSize, 18);
    EXPECT_EQ(s.double_subtitle_ui_speaker_fontColor, QStringLiteral("#EF9612"));
    // Only the query suffix of search_engine is fixed here.
    EXPECT_TRUE(s.search_engine.endsWith(QStringLiteral("/s?wd="))) << qPrintable(s.search_engine);
}

TEST(BaseSettingTest, AnEmptyObjectChangesNothing) {
    const BaseSetting fromEmpty{QJsonObject()};
    const BaseSetting fresh;
    EXPECT_EQ(fromEmpty.state(), 0);
    EXPECT_EQ(fromEmpty.toJson(), fresh.toJson());
    EXPECT_EQ(fresh.deviceName, QStringLiteral("unknown"));
}

TEST(BaseSettingTest, JsonFormHoldsTheFortyFieldsAndTheTag) {
    BaseSetting s;
    s.slider_value = 7;
    // slider_value is not among the 40 reflected fields, so it never reaches the JSON and reads
    // back as 0. The null mKey_function is dropped and entityType is added, which again makes 40
    // keys.
    s.mKey_function = INT_MAX; // a null int is left out
    const QJsonObject json = QJsonDocument::fromJson(s.toJson()).object();
    EXPECT_EQ(s.reflection()->fields().size(), 40);
    EXPECT_EQ(s.reflection()->className(), QStringLiteral("BaseSetting"));
    EXPECT_EQ(json.size(), 40) << "40 fields, one null, plus entityType";
    EXPECT_FALSE(json.contains(QStringLiteral("slider_value")));
    EXPECT_FALSE(json.contains(QStringLiteral("mKey_function")));
    EXPECT_EQ(json.value(QStringLiteral("entityType")), QJsonValue(QStringLiteral("DataCore")));

    s.mKey_function = 4;
    s.double_subtitle_ui_disable = true;
    s.audio_input_device = QStringLiteral("Mic");
    // A round trip through toJson and the JSON constructor gives back the same text.
    BaseSetting back(QJsonDocument::fromJson(s.toJson()).object());
    EXPECT_EQ(back.toJson(), s.toJson());
    EXPECT_EQ(back.slider_value, 0);
}

TEST(BaseSettingTest, CopiesAndClonesCarryNoListeners) {
    BaseSetting s;
    int calls = 0;
    // The listener is registered on s alone, so the copy and the clone made later fire nothing.
    s.addListener([&](const QString&, const QVariant&, const QVariant&) { ++calls; });
    s.slider_value = 3;
    BaseSetting copy(s);
    std::unique_ptr<DataCore> clone(s.clone());
    EXPECT_EQ(copy.slider_value, 3);
    copy.setValue(QStringLiteral("deviceName"), QStringLiteral("x"));
    clone->setValue(QStringLiteral("deviceName"), QStringLiteral("y"));
    EXPECT_EQ(calls, 0);
    // The field name is matched without regard to case, and only s's own listener runs.
    s.setValue(QStringLiteral("DEVICENAME"), QStringLiteral("z"));
    EXPECT_EQ(calls, 1);
}

} // namespace
