/*
 * Checks LangHelper, which loads one language's texts from a JSON file in a folder and looks them
 * up by key. loadLangJson falls back to en.json when the requested file is missing and keeps the
 * current texts when neither file exists. It replaces the whole set otherwise, and empties it when
 * the JSON does not parse. getUIString trims the key and returns the given default for a key it
 * lacks, and containCode reports whether a key is present. The texts are shared static state, so
 * SetUp first loads an empty language.
 */
#include "LangHelper.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// A language folder (path ending in "/") to write language files into.
class LangHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash is needed because file names are appended directly to the folder.
        folder = dir.path() + QLatin1Char('/');
        // Start every test from empty texts.
        put("empty", "{}");
        LangHelper::loadLangJson(folder, QStringLiteral("empty"));
    }
    void put(const char* code, const QByteArray& json) {
        QFile file(folder + QLatin1String(code) + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    static QString text(const char* key) {
        // The default text, returned for any key not found.
        return LangHelper::getUIString(QLatin1String(key), QStringLiteral("默认"));
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(LangHelperTest, MissingLanguageFallsBackToEnglish) {
    put("en", R"({"i18n_ok":"OK"})");
    LangHelper::loadLangJson(folder, QStringLiteral("de"));
    EXPECT_EQ(text("i18n_ok"), QStringLiteral("OK"));
}

TEST_F(LangHelperTest, NoFileAtAllWarnsAndKeepsTheCurrentTexts) {
    // zh is loaded first, so the failed load that follows can be seen keeping its text.
    put("zh", R"({"i18n_ok":"好"})");
    LangHelper::loadLangJson(folder, QStringLiteral("zh"));
    testsupport::LogCapture log;
    QTemporaryDir other;
    // A folder holding neither fr.json nor the en.json fallback.
    LangHelper::loadLangJson(other.path() + QLatin1Char('/'), QStringLiteral("fr"));
    EXPECT_EQ(text("i18n_ok"), QStringLiteral("好"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("open language file  \"%1/en.json\"  failed!").arg(other.path())))
        << log.lines().join('\n').toStdString();
}

TEST_F(LangHelperTest, KeysAreTrimmedBeforeTheLookup) {
    put("en", R"({"i18n_ok":"OK", " spaced ":"never", "count":3})");
    LangHelper::loadLangJson(folder, QStringLiteral("en"));
    struct Case {
        const char* key;
        bool contained;
        const char* text;
    };
    const Case cases[] = {
        {"i18n_ok", true, "OK"},     {"  i18n_ok\t", true, "OK"},
        {" spaced ", false, "默认"}, // a member with blanks around its name is out of reach
        {"spaced", false, "默认"},   {"count", true, ""}, // not a string: empty, not the default
        {"absent", false, "默认"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LangHelper::containCode(QLatin1String(c.key)), c.contained);
        EXPECT_EQ(text(c.key), QString::fromUtf8(c.text));
    }
}

TEST_F(LangHelperTest, LoadingAnotherLanguageDropsKeysItLacks) {
    put("zh", R"({"a":"甲","b":"乙"})");
    put("en", R"({"a":"A"})");
    LangHelper::loadLangJson(folder, QStringLiteral("zh"));
    EXPECT_EQ(text("b"), QStringLiteral("乙"));
    // Loading en replaces the set rather than merging into it, so b from zh is gone.
    LangHelper::loadLangJson(folder, QStringLiteral("en"));
    EXPECT_EQ(text("a"), QStringLiteral("A"));
    EXPECT_EQ(text("b"), QStringLiteral("默认"));
}

TEST_F(LangHelperTest, TextsWithEscapedQuotesAndBackslashesStillLoad) {
    // One quoted word used to blank every UI text of the language.
    put("en", R"({"quote":"Press \"OK\"","path":"C:\\Pelorin","line":"a\nb"})");
    LangHelper::loadLangJson(folder, QStringLiteral("en"));
    EXPECT_EQ(text("quote"), QStringLiteral("Press \"OK\""));
    EXPECT_EQ(text("path"), QStringLiteral("C:\\Pelorin"));
    EXPECT_EQ(text("line"), QStringLiteral("a\nb"));
}

TEST_F(LangHelperTest, UnparsableFileEmptiesTheTexts) {
    put("en", R"({"a":"A"})");
    put("xx", R"({"a": )");
    LangHelper::loadLangJson(folder, QStringLiteral("en"));
    // A file that fails to parse leaves no texts at all, unlike a missing file, which keeps the
    // current ones.
    LangHelper::loadLangJson(folder, QStringLiteral("xx"));
    EXPECT_FALSE(LangHelper::containCode(QStringLiteral("a")));
    EXPECT_EQ(text("a"), QStringLiteral("默认"));
}

} // namespace
