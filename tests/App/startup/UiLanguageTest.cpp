/*
 * Checks how the start-up picks the interface language. A table of cases drives UiLanguage::choose
 * with a system language and a comma-separated code list. A fixture writes a language list file
 * under the app data path and runs UiLanguage::apply against the shared application configuration.
 * Each of those cases then checks both the in-memory language and the stored "/Setting/Language"
 * value. Because that configuration outlives a single case, every fixture case sets the language
 * itself before calling apply.
 */
#include "startup/UiLanguage.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One row of the table: the name becomes the test's suffix, listed is the comma-separated code
// list, and chosen is the code choose must return.
struct LanguageCase {
    const char* name;
    QLocale::Language system;
    const char* listed;
    const char* chosen;
};

class UiLanguageTable : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(UiLanguageTable, ChoosesFromTheSystemLanguageAndTheList) {
    const LanguageCase& c = GetParam();
    EXPECT_EQ(UiLanguage::choose(c.system, QLatin1String(c.listed)), QLatin1String(c.chosen));
}

// The rows expect a listed code that matches the system language (Chinese takes zh or cht), then
// "en" when listed, then the first item as it stands, even when that item is empty.
INSTANTIATE_TEST_SUITE_P(
    Systems, UiLanguageTable,
    ::testing::Values(LanguageCase{"ChineseWithZhListed", QLocale::Chinese, "zh,en", "zh"},
                      LanguageCase{"ChineseWithOnlyChtListed", QLocale::Chinese, "cht,en", "cht"},
                      LanguageCase{"PortugueseFallsToEnglish", QLocale::Portuguese, "zh,en", "en"},
                      LanguageCase{"PortugueseWithoutEnglishTakesTheFirst", QLocale::Portuguese,
                                   "zh,jp", "zh"},
                      LanguageCase{"JapaneseListed", QLocale::Japanese, "zh,jp,en", "jp"},
                      LanguageCase{"GermanNotListed", QLocale::German, "zh,en", "en"},
                      LanguageCase{"EmptyFirstItemIsKept", QLocale::French, ",zh", ""}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        // The row name is the parameter's name, so each row's name must stay unique and use only
        // letters, digits or underscores.
        return std::string(info.param.name);
    });

// The start-up step against the list file of the data root.
class UiLanguageStep : public ::testing::Test {
protected:
    // The third entry has no languageCode; the list-codes case expects only "zh,en", so such an
    // entry gives no code.
    void SetUp() override {
        const QString folder =
            AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language");
        QDir().mkpath(folder);
        QFile list(folder + QStringLiteral("/app_languages.json"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(R"([{"languageCode":"zh","languageName":"中文"},)"
                   R"({"languageCode":"en","languageName":"English"},{"languageName":"x"}])");
    }
    // The same configuration object is shared by every case in the process, so values set in one
    // case are still there in the next.
    AppConfig& config() { return Configurations::get()->appConfig; }
};

TEST_F(UiLanguageStep, ListCodesComeFromTheListFile) {
    EXPECT_EQ(QUIHelper::appLanguageCodes(), QStringLiteral("zh,en"));
}

TEST_F(UiLanguageStep, AnEmptySettingIsChosenAndStoredASetOneIsUntouched) {
    config().setLanguage(QString());
    UiLanguage::apply();
    const QString chosen = config().language;
    // The expectation reuses choose with the machine's real locale, so the case holds whatever
    // language the test host runs in.
    EXPECT_EQ(chosen, UiLanguage::choose(QLocale::system().language(), QStringLiteral("zh,en")));
    EXPECT_EQ(config().value(QStringLiteral("/Setting/Language")).toString(), chosen);

    // Taking the code that was not chosen shows that a set value is kept by the second apply, not
    // merely chosen again.
    const QString other =
        chosen == QLatin1String("zh") ? QStringLiteral("en") : QStringLiteral("zh");
    config().setLanguage(other);
    UiLanguage::apply();
    EXPECT_EQ(config().language, other);
    EXPECT_EQ(config().value(QStringLiteral("/Setting/Language")).toString(), other);
}

TEST_F(UiLanguageStep, AStoredLanguageTheListDoesNotHoldIsChosenAgainFromTheLocale) {
    const QString folder =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language/");
    // Each pack's "which" key names its own code, so reading "which" afterwards shows which pack
    // apply loaded.
    for (const char* code : {"zh", "en"}) {
        QFile pack(folder + QLatin1String(code) + QStringLiteral(".json"));
        ASSERT_TRUE(pack.open(QIODevice::WriteOnly | QIODevice::Truncate));
        pack.write(QByteArray("{\"which\": \"") + code + "\"}");
    }
    const QString expected =
        UiLanguage::choose(QLocale::system().language(), QStringLiteral("zh,en"));
    // Three stored values the list cannot hold: an unknown code, a 6000-character string and a
    // code with a newline; each must be replaced by the locale's choice.
    for (const QString& stored :
         {QStringLiteral("kor"), QString(6000, QLatin1Char('x')), QStringLiteral("en\nzh")}) {
        config().setLanguage(stored);
        UiLanguage::apply();
        EXPECT_EQ(config().language, expected);
        EXPECT_EQ(config().value(QStringLiteral("/Setting/Language")).toString(), expected);
        EXPECT_EQ(LangHelper::getUIString(QStringLiteral("which"), QString()), expected);
    }
}

// With the list file removed there are no codes to check against, so an unlisted stored value must
// survive apply.
TEST_F(UiLanguageStep, WithoutAListAStoredLanguageStays) {
    QFile::remove(AppHelper::instance()->GetAppDataPath() +
                  QStringLiteral("/config/language/app_languages.json"));
    config().setLanguage(QStringLiteral("kor"));
    UiLanguage::apply();
    EXPECT_EQ(config().language, QStringLiteral("kor"));
    EXPECT_EQ(config().value(QStringLiteral("/Setting/Language")).toString(),
              QStringLiteral("kor"));
}

TEST_F(UiLanguageStep, ABrokenListGivesNoCodes) {
    QFile list(AppHelper::instance()->GetAppDataPath() +
               QStringLiteral("/config/language/app_languages.json"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A top-level object instead of an array: the list must then give no codes, and apply must
    // leave an empty setting empty.
    list.write(R"({"languageCode":"zh"})");
    list.close();
    EXPECT_EQ(QUIHelper::appLanguageCodes(), QString());
    config().setLanguage(QString());
    UiLanguage::apply();
    EXPECT_EQ(config().language, QString());
}

} // namespace
