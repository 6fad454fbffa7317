/*
 * Tests the loading of the word lists (hot words, keywords, automatic keywords) from JSON files in
 * the data root's config folder, along with recommendation tabs and
 * CloudConfigHelper::readJsonFile. WordLists is a singleton that lives across tests, so SetUp
 * empties its lists, wipes the config folder and clears the captured log. The files are written
 * with write(), then load() or a start-up path reads them, and the tests check what was parsed,
 * what was logged and what went to message boxes.
 */
#include "util/WordLists.h"
#include "config/Configurations.h"
#include "support/LogCapture.h"
#include "support/ModalBoxes.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/RecommendTab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

class WordListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale codec is set to UTF-8 so that 8-bit conversions in the code under test give
        // the same bytes on every machine.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        config = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config");
        // The folder is deleted and created again, so each test starts with no list files at all.
        QDir(config).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(config));
        WordLists* lists = WordLists::instance();
        lists->hotwords.clear();
        lists->keywords.clear();
        lists->autoKeywords.clear();
        LogCapture::instance().clear();
    }

    void write(const char* name, const QByteArray& text) {
        QFile f(config + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString config;
};

TEST_F(WordListsTest, HotWordsAndKeywordsReadPercentEncodedFields) {
    // The index is given as the string "2" and the id as the number 5; both must load as integers,
    // and %20 must decode to a space.
    write("hotwords.json", R"([{"entityType":"Base","hotword":"a%20b","index":"2","id":5}])");
    write("keywords.json",
          R"([{"entityType":"Base","id":1,"keywordType":3,"keyword":"%E5%BE%AE%E4%BF%A1",)"
          R"("content":"C%3A%5Cx","keywordTypeDesc":"app"}])");
    WordLists* lists = WordLists::instance();
    lists->load();
    ASSERT_EQ(lists->hotwords.size(), 1);
    EXPECT_EQ(lists->hotwords.at(0).hotword, QStringLiteral("a b"));
    EXPECT_EQ(lists->hotwords.at(0).index, 2);
    EXPECT_EQ(lists->hotwords.at(0).id, 5);
    // The path a list was read from is kept for writing back, even for the automatic keywords,
    // whose file is absent here.
    EXPECT_EQ(lists->hotwordsPath, config + QStringLiteral("/hotwords.json"));
    ASSERT_EQ(lists->keywords.items().size(), 1);
    EXPECT_EQ(lists->keywords.items().at(0).keyword, QStringLiteral("微信"));
    EXPECT_EQ(lists->keywords.items().at(0).content, QStringLiteral("C:\\x"));
    EXPECT_EQ(lists->keywords.items().at(0).keywordType, 3);
    EXPECT_EQ(lists->autoKeywords.filePath(), config + QStringLiteral("/autokeywords.json"));

    // Written back, a hot word's index is a JSON string and the fields are percent-encoded.
    const QJsonObject json = QJsonDocument::fromJson(lists->hotwords.at(0).toJson(true)).object();
    EXPECT_EQ(json.value(QStringLiteral("index")), QJsonValue(QStringLiteral("2")));
    EXPECT_EQ(json.value(QStringLiteral("hotword")), QJsonValue(QStringLiteral("a%20b")));
}

TEST_F(WordListsTest, StartUpLoadsTheListsLast) {
    write("autokeywords.json", R"([{"entityType":"Base","keyword":"k"}])");
    // Only configuration init is called, so finding the automatic keyword afterwards shows that
    // init loads the word lists.
    Configurations::get()->appConfig.init();
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel); // init set its own
    EXPECT_EQ(WordLists::instance()->autoKeywords.items().size(), 1);
}

TEST_F(WordListsTest, AKeywordFileOfTheWrongClassStillLetsTheNextListLoad) {
    // A keywords file whose entries declare the wrong entity type must be rejected without
    // stopping the automatic keywords file from loading.
    write("keywords.json", R"([{"entityType":"DataCore","keyword":"x"}])");
    write("autokeywords.json", R"([{"entityType":"Base","keyword":"y"}])");
    WordLists* lists = WordLists::instance();
    lists->load();
    EXPECT_TRUE(lists->keywords.items().isEmpty());
    ASSERT_EQ(lists->autoKeywords.items().size(), 1);
    EXPECT_EQ(lists->autoKeywords.items().at(0).keyword, QStringLiteral("y"));
    testsupport::ModalDismisser dismisser; // the user is told in a message box
    // The message box is shown from the event loop, so events are processed while the dismisser
    // closes it and its text is logged.
    QCoreApplication::processEvents();
    const QStringList box = LogCapture::instance().matching(QStringLiteral("message box"));
    ASSERT_EQ(box.size(), 1);
    // The logged box text names both the class found and the class expected.
    EXPECT_TRUE(box.at(0).contains(QStringLiteral("DataCore")) &&
                box.at(0).contains(QStringLiteral("Base")));
}

TEST_F(WordListsTest, ObjectsAndEmptyFilesLoadNothingQuietly) {
    // A single object instead of an array, and an empty file, load nothing and must log nothing
    // either.
    write("keywords.json", R"({"entityType":"Base","keyword":"x"})");
    write("autokeywords.json", "");
    WordLists* lists = WordLists::instance();
    lists->load();
    QCoreApplication::processEvents();
    EXPECT_TRUE(lists->hotwords.isEmpty());
    EXPECT_TRUE(lists->keywords.items().isEmpty());
    EXPECT_TRUE(lists->autoKeywords.items().isEmpty());
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty())
        << LogCapture::instance().lines().join('\n').toStdString();
}

TEST_F(WordListsTest, RecommendationTabsTolerateStrayElements) {
    EXPECT_TRUE(loadRecommendTabs().isEmpty()) << "no file";
    write("recommendations.json",
          R"({"datas":[{"tabName":"n","tabUrl":"https://u","type":"t","extra":1},5]})");
    const QVector<RecommendTab> tabs = loadRecommendTabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs.at(0).tabName, QStringLiteral("n"));
    EXPECT_EQ(tabs.at(0).tabUrl, QStringLiteral("https://u"));
    EXPECT_EQ(tabs.at(0).type, QStringLiteral("t"));
    EXPECT_TRUE(tabs.at(1).tabName.isEmpty() && tabs.at(1).tabUrl.isEmpty() &&
                tabs.at(1).type.isEmpty());

    for (const QByteArray& text :
         {QByteArray(R"([1,2])"), QByteArray(R"({"datas":{}})"), QByteArray("not json")}) {
        write("recommendations.json", text);
        EXPECT_TRUE(loadRecommendTabs().isEmpty()) << text.constData();
    }
}

TEST_F(WordListsTest, ReadJsonFileNormalisesOrGivesNothing) {
    const QString path = config + QStringLiteral("/cached.json");
    // With the second argument false the file is read as plain JSON.
    EXPECT_TRUE(CloudConfigHelper::readJsonFile(path, false).isEmpty());
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty()) << "a missing file is not logged";

    write("cached.json", R"([1,{"b":2}])");
    // The result is the document re-serialised in indented form, not the file's compact text.
    EXPECT_EQ(CloudConfigHelper::readJsonFile(path, false),
              QString::fromUtf8(
                  QJsonDocument::fromJson("[1,{\"b\":2}]").toJson(QJsonDocument::Indented)));

    // An empty file and a malformed one each log exactly one parse failure and return nothing.
    for (const QByteArray& bad : {QByteArray(), QByteArray("{oops")}) {
        LogCapture::instance().clear();
        write("cached.json", bad);
        EXPECT_TRUE(CloudConfigHelper::readJsonFile(path, false).isEmpty());
        EXPECT_EQ(LogCapture::instance()
                      .matching(QStringLiteral("Failed to parse JSON document:"))
                      .size(),
                  1);
    }
}

TEST_F(WordListsTest, ReadJsonFileDeciphersCachedFiles) {
    const QString path = config + QStringLiteral("/engines.json");
    // encryptString produces the cached file's cipher text; reading with true deciphers it before
    // parsing.
    write("engines.json", AppHelper::encryptString(QStringLiteral(R"({"md5":"abc"})")).toUtf8());
    const QJsonObject object =
        QJsonDocument::fromJson(CloudConfigHelper::readJsonFile(path, true).toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("md5")), QJsonValue(QStringLiteral("abc")));
    EXPECT_TRUE(CloudConfigHelper::readJsonFile(path, false).isEmpty()) << "cipher text is no JSON";

    write("engines.json", R"({"md5":"abc"})");
    LogCapture::instance().clear();
    // Plain JSON read as cipher text does not parse after deciphering, so the result is empty and
    // the failure is logged once.
    EXPECT_TRUE(CloudConfigHelper::readJsonFile(path, true).isEmpty());
    EXPECT_EQ(
        LogCapture::instance().matching(QStringLiteral("Failed to parse JSON document:")).size(),
        1);
}

} // namespace
