/*
 * Tests for QUIHelper's app-language download, run against a local scripted HTTP server. A list
 * request returns language records that carry md5 values. Each language whose md5 differs from the
 * local list file is then fetched as texts and written under config/language. Before each test the
 * fixture wipes that folder and the server-language state, then answers list requests from `list`
 * and texts requests from `texts`, keyed by the languageCode query value. The tests cover md5
 * skipping, group merging, failure codes, unsafe codes, fallback lists and where log lines come
 * from.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"

#include "config/Configurations.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"

#include "LangHelper.h"
#include "support/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

// The handler answers the list path from `list` and treats every other path as a texts request.
const QByteArray kListPath = "/api/api-product/applicationLanguage/mainAppIdLanguages";
const QByteArray kTextsPath = "/api/api-product/internationalization/mainAppIdJson";

QString languageDir() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language/");
}
QString listFile() {
    return languageDir() + QStringLiteral("app_languages.json");
}

// A file that does not open reads as empty bytes, so comparisons against an earlier read also
// cover a missing file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
using testsupport::writeFile;

// Success envelope with resp_code as the string "0"; tests that need a failing list reply write
// the whole envelope themselves.
QByteArray listReply(const QByteArray& records) {
    return "{\"resp_code\":\"0\",\"resp_msg\":\"ok\",\"datas\":" + records + "}";
}

class AppLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the folder leaves no list file or texts file from an earlier test;
        // serverLanguages and the language setting are reset for the same reason.
        QDir(languageDir()).removeRecursively();
        QUIHelper::serverLanguages = QJsonArray();
        Configurations::get()->appConfig.language = QStringLiteral("en");
        LogCapture::instance().clear();
        // The handler reads `list` and `texts` when each request arrives, so a test may change
        // them between runList calls. A code missing from `texts` gets a resp_code "1" failure
        // reply.
        fixture.server.setHandler([this](const RecordedRequest& request) {
            if (request.path() == kListPath)
                return ScriptedReply::text(list);
            const QString code = request.queryValue(QStringLiteral("languageCode"));
            return ScriptedReply::text(
                texts.value(code, "{\"resp_code\":\"1\",\"resp_msg\":\"no\"}"));
        });
    }
    int textRequests() const { return fixture.server.count(kTextsPath); }
    // Codes in the order their texts requests arrived, taken from the languageCode query value.
    QStringList requestedCodes() const {
        QStringList codes;
        for (const RecordedRequest& r : fixture.server.requests)
            if (r.path() == kTextsPath)
                codes << r.queryValue(QStringLiteral("languageCode"));
        return codes;
    }
    // Runs the list request and waits until its reply and the texts replies are handled.
    void runList(int expectedTextRequests) {
        // Waits first for a requestAppLanguageList log line, which shows the list reply was
        // handled. Then it waits for the list request plus the expected texts requests; for
        // example, runList(2) waits for 3 requests in all.
        QUIHelper::requestAppLanguages();
        ASSERT_TRUE(testsupport::waitUntil([] {
            return !LogCapture::instance()
                        .matching(QStringLiteral("requestAppLanguageList"))
                        .isEmpty();
        }));
        ASSERT_TRUE(fixture.waitForRequests(1 + expectedTextRequests));
        // Time for texts replies, and for requests that must not come.
        testsupport::waitUntil([] { return false; }, 300);
        EXPECT_EQ(textRequests(), expectedTextRequests);
    }

    HttpFixture fixture;
    QByteArray list;
    QMap<QString, QByteArray> texts;
};

TEST_F(AppLanguages, WithoutAListFileTheServerLanguageIsFetchedAndRecordedAsText) {
    // No list file exists: the single zh record is new, so exactly one texts request follows, and
    // its "common" group is flattened into zh.json.
    list = listReply(R"([{"languageCode":"zh","languageName":"中文","md5":"m1"}])");
    texts["zh"] = R"({"resp_code":"0","datas":{"common":{"ok":"好"}}})";
    EXPECT_TRUE(QUIHelper::appLanguageCodes().isEmpty()) << "no built-in codes here";
    runList(1);
    ASSERT_EQ(fixture.server.requests.first().path(), kListPath);
    EXPECT_EQ(QJsonDocument::fromJson(readAll(languageDir() + QStringLiteral("zh.json"))).object(),
              (QJsonObject{{QStringLiteral("ok"), QStringLiteral("好")}}));
    // The exact bytes are checked: the written list puts ": " after each key and no space between
    // fields.
    EXPECT_EQ(
        QString::fromUtf8(readAll(listFile())),
        QStringLiteral("[{\"languageCode\": \"zh\",\"languageName\": \"中文\",\"md5\": \"m1\"}]"));
    EXPECT_EQ(QUIHelper::appLanguageCodes(), QStringLiteral("zh"));
}

TEST_F(AppLanguages, TheSameMd5IsNotAskedForAgain) {
    // Local md5s: zh m1, en e1. Server md5s: zh m1 (same), en e2 (changed), de d1 (not local).
    // Only en and de are fetched, and zh is logged once as unchanged.
    writeFile(listFile(), R"([{"languageCode":"zh","languageName":"中文","md5":"m1"},
                            {"languageCode":"en","languageName":"English","md5":"e1"}])");
    list = listReply(R"([{"languageCode":"zh","languageName":"中文","md5":"m1"},
                         {"languageCode":"en","languageName":"English","md5":"e2"},
                         {"languageCode":"de","languageName":"Deutsch","md5":"d1"}])");
    texts["en"] = R"({"resp_code":"0","datas":{"a":{"k":"v"}}})";
    texts["de"] = R"({"resp_code":"0","datas":{"a":{"k":"w"}}})";
    runList(2);
    EXPECT_EQ(requestedCodes().size(), 2);
    EXPECT_TRUE(requestedCodes().contains(QStringLiteral("en")));
    EXPECT_TRUE(requestedCodes().contains(QStringLiteral("de"))) << "missing locally";
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("has the same md5:"))
                  .filter(QStringLiteral("zh"))
                  .size(),
              1);
    // Recording can lag behind the requests, so this waits until three codes (two commas) are
    // listed before reading the file.
    testsupport::waitUntil(
        [] { return QUIHelper::appLanguageCodes().count(QLatin1Char(',')) == 2; });
    const QJsonArray recorded = QJsonDocument::fromJson(readAll(listFile())).array();
    // The rewritten list follows the server's order and carries en's new md5 e2.
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded.at(1).toObject().value(QStringLiteral("md5")).toString(),
              QStringLiteral("e2"));
    EXPECT_EQ(recorded.at(2).toObject().value(QStringLiteral("languageCode")).toString(),
              QStringLiteral("de"));
}

TEST_F(AppLanguages, LaterGroupsWinAndOnlyTheCurrentLanguageReloads) {
    // zh is the current language, so only its texts reload into LangHelper.
    Configurations::get()->appConfig.language = QStringLiteral("zh");
    list = listReply(R"([{"languageCode":"zh","languageName":"中文","md5":"m2"},
                         {"languageCode":"en","languageName":"English","md5":"e2"}])");
    // QJsonObject keeps keys sorted, so group "a" is merged before "b" and b's "dup" wins. The
    // flattened result holds dup, onlyB and zhKey, which is 3 keys.
    texts["zh"] = R"({"resp_code":"0","datas":{"b":{"dup":"from b","onlyB":"1"},
                                              "a":{"dup":"from a","zhKey":"中"}}})";
    texts["en"] = R"({"resp_code":"0","datas":{"a":{"enKey":"english"}}})";
    runList(2);
    // Waits for en.json so that both texts replies are handled before the checks.
    testsupport::waitUntil([] { return QFile::exists(languageDir() + QStringLiteral("en.json")); });
    const QJsonObject zh =
        QJsonDocument::fromJson(readAll(languageDir() + QStringLiteral("zh.json"))).object();
    EXPECT_EQ(zh.value(QStringLiteral("dup")).toString(), QStringLiteral("from b"));
    EXPECT_EQ(zh.size(), 3);
    EXPECT_EQ(LangHelper::getUIString(QStringLiteral("zhKey"), QStringLiteral("none")),
              QStringLiteral("中"));
    // en texts were saved but not loaded, because en is not the current language.
    EXPECT_EQ(LangHelper::getUIString(QStringLiteral("enKey"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(AppLanguages, OnlyTheTextZeroCountsAsSuccess) {
    writeFile(listFile(), R"([{"languageCode":"zh","languageName":"中文","md5":""}])");
    const QByteArray before = readAll(listFile());
    // resp_code is the number 0, not the string "0", so the reply fails: one error line, the list
    // file untouched, and serverLanguages still empty.
    list = R"({"resp_code":0,"resp_msg":"number","datas":[{"languageCode":"zh","md5":"x"}]})";
    runList(0);
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("requestAppLanguageList failed:"), QsLogging::ErrorLevel)
                  .size(),
              1);
    EXPECT_EQ(readAll(listFile()), before);
    EXPECT_TRUE(QUIHelper::serverLanguages.isEmpty());

    // A failing texts reply records nothing either.
    list = listReply(R"([{"languageCode":"zh","languageName":"中文","md5":"x"}])");
    // Empty datas counts as failure, so neither zh.json nor the new md5 "x" is written.
    texts["zh"] = R"({"resp_code":"0","datas":{}})";
    // Clearing the requests and the log makes runList's waits count only this second round.
    fixture.server.requests.clear();
    LogCapture::instance().clear();
    runList(1);
    EXPECT_FALSE(QFile::exists(languageDir() + QStringLiteral("zh.json"))) << "empty datas";
    EXPECT_EQ(readAll(listFile()), before);
}

TEST_F(AppLanguages, ListJsonIsTheFileBeforeAndTheServerListAfter) {
    // With no list file, the current list JSON equals the built-in list.
    EXPECT_EQ(QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8()),
              QJsonDocument::fromJson(QUIHelper::builtinAppLanguages().toUtf8()));
    // 118 UTF-8 bytes against 114 UTF-16 units shows the built-in list holds non-ASCII text.
    EXPECT_EQ(QUIHelper::builtinAppLanguages().toUtf8().size(), 118);
    EXPECT_EQ(QUIHelper::builtinAppLanguages().size(), 114);
    writeFile(listFile(), R"([{"languageCode":"en","languageName":"English","md5":"e1"}])");
    EXPECT_EQ(QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8()).array().size(), 1);
    EXPECT_EQ(QUIHelper::appLanguagesJson(), QUIHelper::readAppLanguages());

    list = listReply(R"([{"languageCode":"en","languageName":"English","md5":"e1"},
                         {"languageCode":"ja","languageName":"日本語","md5":"j1"}])");
    // ja's texts fail with resp_code "1". The server list still becomes the compact list JSON, and
    // one requestAppLanguage error is logged.
    texts["ja"] = R"({"resp_code":"1","resp_msg":"later"})";
    runList(1);
    EXPECT_EQ(
        QUIHelper::appLanguagesJson(),
        QStringLiteral("[{\"languageCode\":\"en\",\"languageName\":\"English\",\"md5\":\"e1\"},"
                       "{\"languageCode\":\"ja\",\"languageName\":\"日本語\",\"md5\":\"j1\"}]"));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("requestAppLanguage failed:"), QsLogging::ErrorLevel)
                  .size(),
              1);
}

TEST_F(AppLanguages, ANameWithAQuoteKeepsTheListValid) {
    // The quote and backslash must be escaped when the list file is written, or the file would not
    // parse back to these values.
    list = listReply(R"([{"languageCode":"zh","languageName":"中\"文","md5":"m\\1"}])");
    texts["zh"] = R"({"resp_code":"0","datas":{"a":{"k":"v"}}})";
    runList(1);
    testsupport::waitUntil([] { return QFile::exists(listFile()); });
    const QJsonDocument document = QJsonDocument::fromJson(readAll(listFile()));
    ASSERT_TRUE(document.isArray());
    const QJsonObject record = document.array().first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("languageName")).toString(), QStringLiteral("中\"文"));
    EXPECT_EQ(record.value(QStringLiteral("md5")).toString(), QStringLiteral("m\\1"));
    EXPECT_EQ(QUIHelper::appLanguageCodes(), QStringLiteral("zh"));
}

TEST_F(AppLanguages, ACodeThatIsNoFileNameIsNeverRequested) {
    // "../x" and the empty code each log one unsafe-name error, which makes 2 in all; only en is
    // requested, and nothing is written outside the language folder.
    list = listReply(R"([{"languageCode":"../x","languageName":"x","md5":"1"},
                         {"languageCode":"","languageName":"y","md5":"2"},
                         {"languageCode":"en","languageName":"English","md5":"3"}])");
    texts["en"] = R"({"resp_code":"0","datas":{"a":{"k":"v"}}})";
    runList(1);
    EXPECT_EQ(requestedCodes(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("not a safe file name"), QsLogging::ErrorLevel)
                  .size(),
              2);
    EXPECT_FALSE(
        QFile::exists(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/x.json")));
}

TEST_F(AppLanguages, AnUnreadableOrBrokenListFile) {
    // An unparsable list file yields no codes and makes readAppLanguages fall back to the built-in
    // list.
    writeFile(listFile(), "not json");
    EXPECT_TRUE(QUIHelper::appLanguageCodes().isEmpty());
    EXPECT_EQ(QUIHelper::readAppLanguages(), QUIHelper::builtinAppLanguages());
    // Broken on update: the new record alone is written.
    list = listReply(R"([{"languageCode":"en","languageName":"English","md5":"3"}])");
    texts["en"] = R"({"resp_code":"0","datas":{"a":{"k":"v"}}})";
    runList(1);
    // Recording may lag the texts reply, so this waits until the list holds en alone.
    testsupport::waitUntil([] { return QUIHelper::appLanguageCodes() == QLatin1String("en"); });
    EXPECT_EQ(QUIHelper::appLanguageCodes(), QStringLiteral("en"));
}

TEST_F(AppLanguages, TheListsLinesCarryTheHelpersSourcePath) {
    // A list file that does not open (a folder in its place), then one that is no list.
    ASSERT_TRUE(QDir().mkpath(listFile()));
    EXPECT_TRUE(QUIHelper::appLanguageCodes().isEmpty());
    ASSERT_TRUE(QDir(listFile()).removeRecursively());
    writeFile(listFile(), "{}");
    EXPECT_TRUE(QUIHelper::appLanguageCodes().isEmpty());
    // A list reply that fetches one language's texts and records them.
    list = listReply(R"([{"languageCode":"en","languageName":"English","md5":"3"}])");
    texts["en"] = R"({"resp_code":"0","datas":{"a":{"k":"v"}}})";
    runList(1);
    testsupport::waitUntil(
        [] { return LogCapture::instance().contains(QStringLiteral("update local language")); });

    QStringList lines;
    // Each prefix must appear at least once; every matching line is then checked for its source
    // file.
    for (const char* text :
         {"Failed to open file:", "Failed to parse JSON document, or Json is not array",
          "QUIHelper::requestAppLanguages.", "requestAppLanguageList success:",
          "requestAppLanguage return:", "File ", "update local language file success!"}) {
        const QStringList found = LogCapture::instance().beginning(QString::fromUtf8(text));
        EXPECT_FALSE(found.isEmpty()) << text;
        lines << found;
    }
    // loggedElsewhere returns the lines not tagged with the helper's source path. Joining them
    // into the expected-empty string prints any stray line in the failure message.
    EXPECT_EQ(LogCapture::loggedElsewhere(lines, QStringLiteral("qui\\quihelper.cpp"))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              std::string());
}

} // namespace
