/*
 * Tests the voice-search query handler against real list files in a per-run config folder. The
 * fixture gives the handler a two-entry software list through a callback: one entry has a real PNG
 * icon, the other a missing file. The tests then drive the handler's methods directly, ticking
 * icons, rebuilding the detected list and adding, editing, paging and deleting keywords. After
 * each call they check the JSON answer, the in-memory word lists and the files on disk. The word
 * lists are process-wide singletons, so SetUp empties them and points them at fresh files before
 * each case. A separate test builds a small icon theme to check the icon lookup.
 */
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"
#include "util/WordLists.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

using Params = QMap<QString, QVariant>;

// Encodes the UTF-8 bytes with the URL-safe alphabet. This is the form tick() sends for iconPath,
// and the handler must decode it back to the exact path.
QString urlBase64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

// Both helpers parse the answer's data text. A text that is not a JSON array or object gives an
// empty one, which the size checks then catch.
QJsonArray dataArray(const RestfulResult& result) {
    return QJsonDocument::fromJson(result.data.toUtf8()).array();
}

QJsonObject dataObject(const RestfulResult& result) {
    return QJsonDocument::fromJson(result.data.toUtf8()).object();
}

class VoiceSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pins the locale codec to UTF-8, so the Chinese file name below is saved and read back
        // the same way whatever the machine's locale is.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        config = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config");
        // Deletes and recreates the config folder, so every case starts with no keyword files left
        // over from an earlier one.
        QDir(config).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(config));
        WordLists* lists = WordLists::instance();
        // The singleton lists keep their items between cases. Clearing them and resetting their
        // paths ties each case to the fresh folder, which file() reads as config/<name>.
        lists->keywords.clear();
        lists->autoKeywords.clear();
        lists->keywords.setPath(QStringLiteral("/config/keywords.json"));
        lists->autoKeywords.setPath(QStringLiteral("/config/autokeywords.json"));
        // An icon path with a blank and Chinese text: it must survive the URL-safe encoding.
        iconPath = config + QStringLiteral("/写 字.png");
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(iconPath));
        // Writer points at a real 8x8 PNG and Viewer at a file that does not exist. This gives one
        // entry with an icon and one without.
        software = {{QStringLiteral("Writer"), iconPath, QString()},
                    {QStringLiteral("Viewer"), config + QStringLiteral("/none.txt"), QString()}};
        // The lambda returns the member on each call, so a test that changes software changes what
        // the handler sees next.
        handler.setSoftwareSource([this] { return software; });
        LogCapture::instance().clear();
    }

    // Returns an empty array when the file cannot be opened, so a missing file reads as no
    // content.
    QByteArray file(const char* name) const {
        QFile f(config + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Always sends the fixture's encoded icon path. Only the checked text and the name vary, so
    // the tests exercise the checked parsing and the name match.
    RestfulResult tick(const QString& checked, const QString& name = QStringLiteral("Writer")) {
        const Params params{{QStringLiteral("checked"), checked},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("iconPath"), urlBase64(iconPath)}};
        return handler.checkedIconBox(&params);
    }

    // The content is sent with surrounding blanks so the tests can check that it is stored
    // trimmed, as "/opt/x".
    RestfulResult add(const QString& keyword, const QString& type = QStringLiteral("0")) {
        const Params params{{QStringLiteral("keywordType"), type},
                            {QStringLiteral("keywordTypeDesc"), QStringLiteral("desc")},
                            {QStringLiteral("keyword"), keyword},
                            {QStringLiteral("content"), QStringLiteral("  /opt/x  ")}};
        return handler.addKeyWord(&params);
    }

    // Reads the checked flag from the installed-app answer, not from the lists. If no Writer entry
    // is found it returns false.
    bool writerChecked() {
        for (const QJsonValue& element : dataArray(handler.installedAppList())) {
            if (element[QStringLiteral("name")] == QStringLiteral("Writer"))
                return element[QStringLiteral("checked")].toBool();
        }
        return false;
    }

    QString config;
    QString iconPath;
    QVector<SoftwareInfo> software;
    Handle_VoiceSearch handler;
};

// Clearing first removes anything already registered, for example by the fixture's own handler.
// The count of 8 therefore covers only this new instance.
TEST_F(VoiceSearchTest, RegistersTheEightQueriesOnWorkerThreads) {
    IDistributor::instance().clear();
    Handle_VoiceSearch registered;
    const char* const names[] = {
        "voiceSearch/installedAppList", "voiceSearch/checkedIconBox", "voiceSearch/updateUIState",
        "voiceSearch/detectedAppList",  "voiceSearch/getKeyWords",    "voiceSearch/addKeyWord",
        "voiceSearch/editKeyWord",      "voiceSearch/deleteKeyWord",
    };
    for (const char* name : names) {
        const IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        ASSERT_TRUE(entry) << name;
        // Every voice-search query must be flagged to run off the main thread.
        EXPECT_FALSE(entry->runOnMainThread) << name;
    }
    EXPECT_EQ(IDistributor::instance().size(), 8);
    QMap<QString, QVariant> none;
    // Calls the registered handler with a null list and an empty map. With no auto keywords stored
    // yet, the answer is code 0 with an empty array text.
    const RestfulResult answer = IDistributor::instance()
                                     .find(1, QStringLiteral("voiceSearch/updateUIState"))
                                     ->handler(nullptr, &none);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.data, QStringLiteral("[]"));
    IDistributor::instance().clear();
}

TEST_F(VoiceSearchTest, TickingTwiceKeepsOneRecordAndOneUntickClearsIt) {
    // The second tick finds the record already there and keeps one entry, not two. Its path is the
    // decoded path, which matches the fixture's real file.
    EXPECT_EQ(tick(QStringLiteral("true")).code, 0);
    const RestfulResult again = tick(QStringLiteral("true"));
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.message, QStringLiteral("成功操作"));
    ASSERT_EQ(dataArray(again).size(), 1);
    EXPECT_EQ(dataArray(again).at(0)[QStringLiteral("iconPath")].toString(), iconPath);
    EXPECT_TRUE(writerChecked());
    const KeywordVO stored = WordLists::instance()->autoKeywords.items().first();
    // A ticked icon is stored in the auto-keyword list with type 3 and that type's fixed
    // description.
    EXPECT_EQ(stored.keywordType, 3);
    EXPECT_EQ(stored.keywordTypeDesc, QStringLiteral("自动检测关键词"));

    EXPECT_EQ(tick(QStringLiteral("false")).code, 0);
    EXPECT_FALSE(writerChecked());
    // Unticking removes the record and rewrites the file as an empty JSON array.
    EXPECT_EQ(QJsonDocument::fromJson(file("autokeywords.json")).array().size(), 0);

    // "0" unticks, and no software entry has the name "Nobody". The call still succeeds with an
    // empty array and writes exactly one log line naming the keyword.
    const RestfulResult unknown = tick(QStringLiteral("0"), QStringLiteral("Nobody"));
    EXPECT_EQ(unknown.code, 0) << "unticking what is not there still succeeds";
    EXPECT_EQ(unknown.data, QStringLiteral("[]"));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("指令词未找到，删除失败 - keyword :Nobody"))
                  .size(),
              1);
}

TEST_F(VoiceSearchTest, CheckedIsReadAsAVariantBoolean) {
    const struct {
        const char* text;
        bool ticks;
    } cases[] = {{"false", false}, {"0", false}, {"FALSE", false}, {"", false},
                 {"true", true},   {"1", true},  {"yes", true}};
    // Each row first ticks, then sends the case text, then unticks, so every row starts and ends
    // from the same state. Per QVariant's string-to-bool rule, empty, "0" and "false" in any case
    // are false, and any other text is true, so "yes" ticks.
    for (const auto& c : cases) {
        ASSERT_EQ(tick(QStringLiteral("true")).code, 0);
        ASSERT_EQ(tick(QString::fromUtf8(c.text)).code, 0);
        EXPECT_EQ(writerChecked(), c.ticks) << '"' << c.text << '"';
        ASSERT_EQ(tick(QStringLiteral("false")).code, 0);
    }
}

TEST_F(VoiceSearchTest, TickParametersAreCheckedAgainstTheSoftwareList) {
    const Params empty;
    // A null map and an empty map get the same no-parameters message, while a map that lacks
    // iconPath gets the parameter-error message.
    EXPECT_EQ(handler.checkedIconBox(nullptr).message, QStringLiteral("请求没有参数"));
    EXPECT_EQ(handler.checkedIconBox(&empty).message, QStringLiteral("请求没有参数"));
    const Params noIcon{{QStringLiteral("checked"), QStringLiteral("false")},
                        {QStringLiteral("name"), QStringLiteral("Writer")}};
    EXPECT_EQ(handler.checkedIconBox(&noIcon).message, QStringLiteral("请求参数错误"));

    // The path is well-formed, but it belongs to no entry in the software list, so the handler
    // refuses it with code 1.
    const Params otherProgram{{QStringLiteral("checked"), QStringLiteral("true")},
                              {QStringLiteral("name"), QStringLiteral("Writer")},
                              {QStringLiteral("iconPath"), urlBase64(QStringLiteral("/bin/sh"))}};
    const RestfulResult refused = handler.checkedIconBox(&otherProgram);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message, QStringLiteral("请求参数错误"));
    // The refusal happens before anything is stored: the list stays empty and no file is created.
    EXPECT_EQ(WordLists::instance()->autoKeywords.size(), 0);
    EXPECT_FALSE(QFile::exists(config + QStringLiteral("/autokeywords.json")));
}

TEST_F(VoiceSearchTest, DetectedAppListRebuildsTheListFromTheSoftware) {
    ASSERT_EQ(tick(QStringLiteral("true")).code, 0);
    // Rebuilding replaces the ticked record with one record per software entry, in list order, so
    // Viewer comes second. Each record gets its own id.
    const RestfulResult all = handler.detectedAppList();
    ASSERT_EQ(dataArray(all).size(), 2);
    EXPECT_EQ(dataArray(all).at(1)[QStringLiteral("name")].toString(), QStringLiteral("Viewer"));
    const QVector<KeywordVO> records = WordLists::instance()->autoKeywords.items();
    EXPECT_NE(records.at(0).id, records.at(1).id);

    // The source lambda now returns an empty list. Rebuilding writes exactly "[]" to the file, and
    // the UI state query reads the same empty list.
    software.clear();
    const RestfulResult none = handler.detectedAppList();
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.data, QStringLiteral("[]"));
    EXPECT_EQ(file("autokeywords.json"), QByteArray("[]"));
    EXPECT_EQ(handler.updateUIState().data, QStringLiteral("[]"));
}

TEST_F(VoiceSearchTest, InstalledAppsCarryIconsWhereTheFileIsAnImage) {
    const QJsonArray apps = dataArray(handler.installedAppList());
    ASSERT_EQ(apps.size(), 2);
    // The Writer icon comes back as Base64 PNG at 64x64, although the source image is 8x8, so the
    // handler scales it.
    const QImage icon = QImage::fromData(
        QByteArray::fromBase64(apps.at(0)[QStringLiteral("icon")].toString().toLatin1()), "PNG");
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // The Viewer path names no file, so its icon text is empty while its path is passed through
    // unchanged.
    EXPECT_EQ(apps.at(1)[QStringLiteral("icon")].toString(), QString());
    EXPECT_EQ(apps.at(1)[QStringLiteral("iconPath")].toString(), software.at(1).icon);
}

TEST_F(VoiceSearchTest, KeywordPagesCountFromOne) {
    // Adds k0 to k24 in order, so a page's first keyword shows its offset.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(add(QStringLiteral("k%1").arg(i)).code, 0);
    const struct {
        const char* size;
        const char* number;
        int elements;
        const char* first;
    } cases[] = {{"10", "1", 10, "k0"}, {"10", "3", 5, "k20"}, {"10", "4", 0, ""},
                 {"0", "1", 0, ""},     {"-1", "1", 0, ""},    {"x", "1", 0, ""},
                 {"10", "0", 0, ""},    {"10", "-2", 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + "/" + c.number);
        const Params params{{QStringLiteral("pageSize"), QString::fromUtf8(c.size)},
                            {QStringLiteral("pageNo"), QString::fromUtf8(c.number)}};
        const QJsonObject page = dataObject(handler.getKeyWords(&params));
        EXPECT_EQ(page[QStringLiteral("totalNum")].toInt(), 25);
        const QJsonArray array = page[QStringLiteral("array")].toArray();
        EXPECT_EQ(array.size(), c.elements);
        if (c.elements > 0) {
            EXPECT_EQ(array.at(0)[QStringLiteral("keyword")].toString(), QString(c.first));
        }
    }
    // Without both paging parameters, or with no map at all, the answer is a plain array of every
    // keyword instead of a page object.
    const Params onlySize{{QStringLiteral("pageSize"), QStringLiteral("10")}};
    EXPECT_EQ(dataArray(handler.getKeyWords(&onlySize)).size(), 25);
    EXPECT_EQ(dataArray(handler.getKeyWords(nullptr)).size(), 25);
}

TEST_F(VoiceSearchTest, KeywordsAreStoredTrimmedAndComparedThatWay) {
    const RestfulResult first = add(QStringLiteral("  Notes  "));
    ASSERT_EQ(first.code, 0);
    // The keyword and content are stored trimmed. For type 0 the description sent ("desc") is
    // replaced by the type's own name.
    const QJsonObject element = dataArray(first).at(0).toObject();
    EXPECT_EQ(element[QStringLiteral("keyword")].toString(), QStringLiteral("Notes"));
    EXPECT_EQ(element[QStringLiteral("content")].toString(), QStringLiteral("/opt/x"));
    EXPECT_EQ(element[QStringLiteral("keywordTypeDesc")].toString(), QStringLiteral("程序/文件"));

    // Both texts equal "Notes" once trimmed and compared without case, so both are refused as
    // duplicates and only one record remains.
    for (const char* again : {"notes", "Notes "}) {
        const RestfulResult refused = add(QString::fromUtf8(again));
        EXPECT_EQ(refused.code, 1) << again;
        EXPECT_EQ(refused.message, QStringLiteral("指令词重复, 请换一个指令词"));
    }
    EXPECT_EQ(WordLists::instance()->keywords.size(), 1);

    const Params partial{{QStringLiteral("keyword"), QStringLiteral("x")}};
    EXPECT_EQ(handler.addKeyWord(&partial).message, QStringLiteral("请求参数错误"));
    EXPECT_EQ(handler.addKeyWord(nullptr).message, QStringLiteral("请求没有参数"));
}

TEST_F(VoiceSearchTest, KeywordTypesAndTheirNames) {
    const struct {
        const char* sent;
        int stored;
        const char* name;
    } cases[] = {{"abc", 0, "程序/文件"}, {"1", 1, "文件夹"}, {"2", 2, "网站"}, {"3", 3, "网站"}};
    int n = 0;
    for (const auto& c : cases) {
        const RestfulResult added = add(QStringLiteral("t%1").arg(n), QString::fromUtf8(c.sent));
        ASSERT_EQ(added.code, 0);
        // The answer lists all keywords in insertion order, so index n is the record just added by
        // this row.
        const QJsonObject element = dataArray(added).at(n++).toObject();
        EXPECT_EQ(element[QStringLiteral("keywordType")].toInt(), c.stored) << c.sent;
        EXPECT_EQ(element[QStringLiteral("keywordTypeDesc")].toString(), QString(c.name)) << c.sent;
    }
}

TEST_F(VoiceSearchTest, EditAndDeleteActOnTheRecordWithTheId) {
    ASSERT_EQ(add(QStringLiteral("one")).code, 0);
    ASSERT_EQ(add(QStringLiteral("two")).code, 0);
    // A record as an older version wrote it: blanks around its texts.
    WordLists::instance()->keywords.modify([](QVector<KeywordVO>& items) {
        items[1].keyword = QStringLiteral(" two ");
        return true;
    });
    const QVector<KeywordVO> before = WordLists::instance()->keywords.items();
    const QString secondId = QString::number(before.at(1).id);

    // An edit that carries only the id still rewrites the record: the keyword comes back trimmed,
    // and the id stays the same.
    const Params onlyId{{QStringLiteral("id"), secondId}};
    ASSERT_EQ(handler.editKeyWord(&onlyId).code, 0);
    KeywordVO second = WordLists::instance()->keywords.items().at(1);
    EXPECT_EQ(second.keyword, QStringLiteral("two"));
    EXPECT_EQ(second.keywordTypeDesc, QStringLiteral("desc"));
    EXPECT_EQ(second.id, before.at(1).id);

    const Params rename{{QStringLiteral("id"), secondId},
                        {QStringLiteral("keyword"), QStringLiteral("one")},
                        {QStringLiteral("keywordType"), QStringLiteral("1")}};
    ASSERT_EQ(handler.editKeyWord(&rename).code, 0) << "no duplicate test on a change";
    second = WordLists::instance()->keywords.items().at(1);
    EXPECT_EQ(second.keyword, QStringLiteral("one"));
    EXPECT_EQ(second.keywordType, 1);
    EXPECT_EQ(WordLists::instance()->keywords.items().at(0).keyword, QStringLiteral("one"));

    // The unknown id 7 makes the edit fail with a message. The delete still answers code 0 with
    // both records listed and writes one log line naming the id.
    const Params unknown{{QStringLiteral("id"), QStringLiteral("7")}};
    EXPECT_EQ(handler.editKeyWord(&unknown).message, QStringLiteral("没有该关键字"));
    const RestfulResult deleted = handler.deleteKeyWord(&unknown);
    EXPECT_EQ(deleted.code, 0);
    EXPECT_EQ(dataArray(deleted).size(), 2);
    EXPECT_EQ(
        LogCapture::instance().matching(QStringLiteral("指令词未找到，删除失败 - id : 7")).size(),
        1);
    // Without an id, both the edit and the delete are refused, even though other fields are
    // present.
    const Params noId{{QStringLiteral("keyword"), QStringLiteral("x")}};
    EXPECT_EQ(handler.editKeyWord(&noId).message, QStringLiteral("请求中没有带有效参数"));
    EXPECT_EQ(handler.deleteKeyWord(&noId).message, QStringLiteral("请求中没有带有效参数"));

    // Deleting by id removes the record both from memory and from the file.
    ASSERT_EQ(handler.deleteKeyWord(&onlyId).code, 0);
    EXPECT_EQ(WordLists::instance()->keywords.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(file("keywords.json")).array().size(), 1);
}

TEST_F(VoiceSearchTest, AListFileThatCannotBeWrittenFailsTheChange) {
    ASSERT_EQ(add(QStringLiteral("kept")).code, 0);
    ASSERT_EQ(tick(QStringLiteral("true")).code, 0);
    // Folders where the files should be: no write can replace them.
    for (const char* name : {"keywords.json", "autokeywords.json"}) {
        ASSERT_TRUE(QFile::remove(config + QLatin1Char('/') + QLatin1String(name)));
        ASSERT_TRUE(QDir().mkpath(config + QLatin1Char('/') + QLatin1String(name)));
    }
    const qint64 id = WordLists::instance()->keywords.items().first().id;
    const Params edit{{QStringLiteral("id"), QString::number(id)},
                      {QStringLiteral("keyword"), QStringLiteral("changed")}};
    // Covers each changing call: add, edit, delete, untick and rebuild. The delete uses the id of
    // the kept record, so the failure comes from the save and not from the lookup.
    const RestfulResult answers[] = {add(QStringLiteral("new")), handler.editKeyWord(&edit),
                                     handler.deleteKeyWord(&edit), tick(QStringLiteral("false")),
                                     handler.detectedAppList()};
    for (const RestfulResult& answer : answers) {
        EXPECT_EQ(answer.code, 1) << qPrintable(answer.request);
        EXPECT_EQ(answer.message, QStringLiteral("执行失败")) << qPrintable(answer.request);
    }
    // A failed save leaves the in-memory lists as they were. The keyword stays "kept", and Writer
    // stays ticked.
    ASSERT_EQ(WordLists::instance()->keywords.size(), 1);
    EXPECT_EQ(WordLists::instance()->keywords.items().first().keyword, QStringLiteral("kept"));
    EXPECT_TRUE(writerChecked());
}

} // namespace

namespace {

TEST(VoiceSearchIconTest, ThemeNamesAndImagesGiveIconsOthersNone) {
    // Builds a minimal icon theme in a temporary folder: one fixed 32-pixel directory that holds
    // pelorin-notes.png. Setting the search path and theme name lets a theme lookup of that name
    // find the image.
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString theme = themes.filePath(QStringLiteral("pelorin-test"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/32x32/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=pelorin-test\nDirectories=32x32/apps\n\n"
                "[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(theme + QStringLiteral("/32x32/apps/pelorin-notes.png")));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("pelorin-test"));

    const QString text = themes.filePath(QStringLiteral("plain.txt"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("not an image");
    textFile.close();

    EXPECT_FALSE(Handle_VoiceSearch::iconBase64(QStringLiteral("pelorin-notes")).isEmpty());
    // An unknown theme name, a file that is not an image and an empty text each give an empty
    // result.
    for (const QString& none : {QStringLiteral("no-such-icon"), text, QString()})
        EXPECT_TRUE(Handle_VoiceSearch::iconBase64(none).isEmpty()) << qPrintable(none);
}

} // namespace
