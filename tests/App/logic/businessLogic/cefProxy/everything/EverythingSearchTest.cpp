/*
 * Tests the everything/search query as IDistributor serves it: parameter checks, the paging sent
 * to the search plug-in, bounds near INT_MAX, the length limit on a program pattern, the answer
 * object built from hits, the installed-program listing, concurrent searches and loading the
 * plug-in from disk. SetUp installs a factory through Handle_Everything::setHelperFactory, so the
 * query builds its EverythingHelper around an in-process recorder with a fixed software list.
 * Every helper made is kept in helpers and deleted in TearDown, which also clears the factory.
 * Cases read what the plug-in was asked from the recorder's calls list, in strings such as
 * setOffset:40.
 */
#include "RecordingSearch.h"
#include "logic/businessLogic/cefProxy/Handle_Everything.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "util/EverythingHelper.h"
#include "util/WordLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <climits>

#include <atomic>
#include <chrono>
#include <thread>

using testsupport::LogCapture;

namespace {

using Params = QMap<QString, QVariant>;

/// A recorder whose page shows the offset it was set to when the search ends, so a search
/// whose settings another one overwrote meanwhile gets a page it did not ask for.
class PagingSearch : public Ambrel {
public:
    // The sleep between recording the call and building the page widens the window in which
    // another search's setOffset can overwrite m_offset; the one hit is named after the offset, so
    // pageIndex 2 with the default 10 records must give the name "20".
    QList<SearchResult> search(const QString& query) override {
        Ambrel::search(query);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SearchResult hit;
        hit.fileName = QString::number(m_offset);
        hit.size = 1;
        return {hit};
    }
    // Records the call through the base class and keeps the offset for the page built later.
    void setOffset(int offset) override {
        Ambrel::setOffset(offset);
        m_offset = offset;
    }

private:
    // -1 until the query sets an offset.
    int m_offset = -1;
};

class EverythingSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The query calls this factory when it needs a helper, and each helper made is kept so
        // TearDown can delete it.
        Handle_Everything::setHelperFactory([this] {
            auto* helper = new EverythingHelper(&plugin);
            helper->setSoftwareSource([] {
                return QVector<SoftwareInfo>{
                    {QStringLiteral("Pelorin Writer"), QString(), QString()},
                    {QStringLiteral("Other"), QString(), QString()}};
            });
            helpers.append(helper);
            return helper;
        });
        LogCapture::instance().clear();
    }
    void TearDown() override {
        // With an empty factory, later queries load the plug-in themselves, which the last case
        // relies on.
        Handle_Everything::setHelperFactory({});
        qDeleteAll(helpers);
    }

    // Finds the handler registered under 1 and this name, and gives back an empty result if it is
    // missing; the parameters are copied because the handler takes a non-const pointer.
    static RestfulResult query(const Params& params) {
        const IDistributor::EntryPtr entry =
            IDistributor::instance().find(1, QStringLiteral("everything/search"));
        if (!entry)
            return RestfulResult();
        Params copy = params;
        return entry->handler(nullptr, &copy);
    }

    PagingSearch plugin;
    QList<EverythingHelper*> helpers;
};

// A missing keyword or type gives one message; an empty keyword or a type that is not a positive
// number gives another; no case reaches the plug-in or creates a helper.
TEST_F(EverythingSearchTest, ParametersAreCheckedBeforeAnySearch) {
    const IDistributor::EntryPtr entry =
        IDistributor::instance().find(1, QStringLiteral("everything/search"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->description, QStringLiteral("超级搜索"));
    // The handler runs off the main thread, which is why searches can overlap as in the
    // concurrency case.
    EXPECT_FALSE(entry->runOnMainThread);

    const QString missing = QStringLiteral("没有keyword字段 或者 type字段");
    const QString invalid = QStringLiteral("keyword字段 或者 type字段 参数错误");
    const struct {
        Params params;
        QString message;
    } cases[] = {
        {{{QStringLiteral("keyword"), QStringLiteral("a")}}, missing},
        {{{QStringLiteral("type"), QStringLiteral("2")}}, missing},
        {{{QStringLiteral("keyword"), QString()}, {QStringLiteral("type"), QStringLiteral("2")}},
         invalid},
        {{{QStringLiteral("keyword"), QStringLiteral("a")},
          {QStringLiteral("type"), QStringLiteral("0")}},
         invalid},
        {{{QStringLiteral("keyword"), QStringLiteral("a")},
          {QStringLiteral("type"), QStringLiteral("-3")}},
         invalid},
        {{{QStringLiteral("keyword"), QStringLiteral("a")},
          {QStringLiteral("type"), QStringLiteral("x")}},
         invalid},
    };
    for (const auto& c : cases) {
        const RestfulResult answer = query(c.params);
        EXPECT_EQ(answer.code, 1);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_TRUE(answer.data.isEmpty());
    }
    // Calling search with no parameter map at all gives the missing-field message.
    EXPECT_EQ(Handle_Everything::search(nullptr).message, missing);
    EXPECT_TRUE(plugin.calls.isEmpty()) << qPrintable(plugin.calls.join(' '));
    EXPECT_TRUE(helpers.isEmpty()) << "no helper before a valid search";
}

// The offset is pageIndex times pageRecordsCnt, and both default when absent: index 2 with count
// 20 gives offset 40 and max 20; index 1 with the default count gives 10 and 10; a count of 0 asks
// for up to 10000 records.
TEST_F(EverythingSearchTest, PagesAreAskedOfThePlugin) {
    const struct {
        const char* index;
        const char* count;
        int offset;
        int max;
    } cases[] = {{"2", "20", 40, 20},
                 {nullptr, nullptr, 0, 10},
                 {"1", nullptr, 10, 10},
                 {"0", "0", 0, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index ? c.index : "none");
        plugin.calls.clear();
        Params params{{QStringLiteral("keyword"), QStringLiteral("report")},
                      {QStringLiteral("type"), QStringLiteral("2")}};
        if (c.index)
            params.insert(QStringLiteral("pageIndex"), QString::fromUtf8(c.index));
        if (c.count)
            params.insert(QStringLiteral("pageRecordsCnt"), QString::fromUtf8(c.count));
        const RestfulResult answer = query(params);
        ASSERT_EQ(answer.code, 0);
        EXPECT_TRUE(plugin.calls.contains(QStringLiteral("setOffset:%1").arg(c.offset)));
        EXPECT_TRUE(plugin.calls.contains(QStringLiteral("setMax:%1").arg(c.max)));
        EXPECT_TRUE(plugin.calls.contains(QStringLiteral("setRegex:1")));
        // Type 2 sends a regex with a file: prefix around the keyword; type 3 below sends folder:
        // with the plain keyword and regex turned off.
        EXPECT_TRUE(plugin.calls.contains(QStringLiteral("search:file:.*report.*")));
    }
    plugin.calls.clear();
    ASSERT_EQ(query({{QStringLiteral("keyword"), QStringLiteral("docs")},
                     {QStringLiteral("type"), QStringLiteral("3")}})
                  .code,
              0);
    EXPECT_TRUE(plugin.calls.contains(QStringLiteral("setRegex:0")));
    EXPECT_TRUE(plugin.calls.contains(QStringLiteral("search:folder:docs")));
    // The helper is made once and kept for every later search, whatever its type.
    EXPECT_EQ(helpers.size(), 1) << "one helper serves every search";
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("end  超级搜索 -keyword docs")).size(),
              1);
}

// Any offset or count beyond INT_MAX gives an empty page without asking the plug-in: 214748364 ×
// 10 = 2147483640 still fits, 214748365 × 10 = 2147483650 does not, and 65536 × 65536 = 2^32,
// which would wrap to 0 in 32 bits, is refused rather than read as offset 0.
TEST_F(EverythingSearchTest, PagesNearTheIntLimitAreBoundedNotWrapped) {
    const struct {
        const char* index;
        const char* count;
        int offset; // -1: an empty page, the plug-in is not asked
    } cases[] = {
        {"214748364", "10", 2147483640}, {"214748365", "10", -1},  {"2147483647", "10", -1},
        {"2147483648", "1", -1},         {"4294967295", "10", -1}, {"1", "2147483647", 2147483647},
        {"0", "2147483647", 0},          {"0", "4294967295", -1},  {"65536", "65536", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " x " + c.count);
        plugin.calls.clear();
        const RestfulResult answer = query({{QStringLiteral("keyword"), QStringLiteral("report")},
                                            {QStringLiteral("type"), QStringLiteral("2")},
                                            {QStringLiteral("pageIndex"), QString(c.index)},
                                            {QStringLiteral("pageRecordsCnt"), QString(c.count)}});
        ASSERT_EQ(answer.code, 0);
        if (c.offset < 0) {
            EXPECT_TRUE(plugin.calls.filter(QStringLiteral("setOffset")).isEmpty())
                << qPrintable(plugin.calls.join(' '));
            EXPECT_EQ(answer.object[QStringLiteral("searchDataCount")].toInt(), 0);
        } else {
            EXPECT_TRUE(plugin.calls.contains(QStringLiteral("setOffset:%1").arg(c.offset)));
        }
    }
    // The helper bounds its own callers as well.
    ASSERT_FALSE(helpers.isEmpty());
    plugin.calls.clear();
    // The first call asks for a page whose offset would pass INT_MAX, and the second passes -1 as
    // its first argument; both come back empty without reaching setOffset.
    EXPECT_TRUE(helpers.last()->search(2, QStringLiteral("r"), 2, INT_MAX).isEmpty());
    EXPECT_TRUE(helpers.last()->search(-1, QStringLiteral("r"), 2, 10).isEmpty());
    EXPECT_TRUE(plugin.calls.filter(QStringLiteral("setOffset")).isEmpty());
}

// For type 1 a keyword of 257 characters is refused as invalid, while exactly 256 is accepted.
TEST_F(EverythingSearchTest, OverlongProgramPatternIsRefused) {
    const RestfulResult answer = query({{QStringLiteral("keyword"), QString(257, QLatin1Char('a'))},
                                        {QStringLiteral("type"), QStringLiteral("1")}});
    EXPECT_EQ(answer.code, 1);
    EXPECT_EQ(answer.message, QStringLiteral("keyword字段 或者 type字段 参数错误"));
    const RestfulResult fits = query({{QStringLiteral("keyword"), QString(256, QLatin1Char('.'))},
                                      {QStringLiteral("type"), QStringLiteral("1")}});
    EXPECT_EQ(fits.code, 0);
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral(" ,type = 1")).size(), 2)
        << "the begin and end lines name the type";
}

TEST_F(EverythingSearchTest, HitsBecomeTheAnswerObject) {
    // A plain recorder: it returns the hits it was given.
    Ambrel files;
    SearchResult unknownSize;
    unknownSize.fileName = QStringLiteral("a.txt");
    unknownSize.path = QStringLiteral("/d");
    unknownSize.fullPath = QStringLiteral("/d/a.txt");
    // A size of -1 goes out as an empty string; known sizes go out as decimal text.
    unknownSize.size = -1;
    unknownSize.lastModified = QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9));
    unknownSize.isFile = true;
    SearchResult sized = unknownSize;
    sized.size = 1024;
    files.hits = {unknownSize, sized};
    // This case's factory replaces SetUp's; the helper still goes into helpers, so TearDown
    // deletes it.
    Handle_Everything::setHelperFactory([&] {
        helpers.append(new EverythingHelper(&files));
        return helpers.last();
    });
    const RestfulResult answer = query({{QStringLiteral("keyword"), QStringLiteral("a")},
                                        {QStringLiteral("type"), QStringLiteral("12")}});
    ASSERT_EQ(answer.code, 0);
    EXPECT_EQ(answer.message, QStringLiteral("超级搜索执行成功"));
    // For type 12 the regex has no file: or folder: prefix, and searchDataType echoes the type as
    // text.
    EXPECT_TRUE(files.calls.contains(QStringLiteral("search:.*a.*")));
    EXPECT_EQ(answer.object[QStringLiteral("searchDataCount")].toInt(), 2);
    EXPECT_EQ(answer.object[QStringLiteral("searchDataType")], QStringLiteral("12"));
    const QJsonArray array = answer.object[QStringLiteral("searchDataArray")].toArray();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array.at(0).toObject();
    EXPECT_EQ(first[QStringLiteral("size")], QStringLiteral(""));
    EXPECT_EQ(array.at(1)[QStringLiteral("size")], QStringLiteral("1024"));
    // The time is formatted as year-month-day and hours-minutes-seconds with zero padding, and
    // isFolder is the opposite of isFile.
    EXPECT_EQ(first[QStringLiteral("lastModified")], QStringLiteral("2024-03-05 17:04:09"));
    EXPECT_EQ(first[QStringLiteral("fullPath")], QStringLiteral("/d/a.txt"));
    EXPECT_EQ(first[QStringLiteral("isFile")], true);
    EXPECT_EQ(first[QStringLiteral("isFolder")], false);

    // A plug-in whose service is unavailable gives a successful, empty page, not an error.
    files.available = false;
    const RestfulResult unavailable = query({{QStringLiteral("keyword"), QStringLiteral("a")},
                                             {QStringLiteral("type"), QStringLiteral("2")}});
    EXPECT_EQ(unavailable.code, 0);
    EXPECT_EQ(unavailable.object[QStringLiteral("searchDataCount")].toInt(), 0);
    EXPECT_TRUE(unavailable.object[QStringLiteral("searchDataArray")].toArray().isEmpty());
}

TEST_F(EverythingSearchTest, InstalledProgramsNeedNeitherThePlugInNorItsService) {
    const struct {
        const char* what;
        bool available;
        bool expectedClass;
    } cases[] = {{"service down", false, true}, {"a plug-in of another kind", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherSearch other;
        plugin.available = c.available;
        // The first case uses the fixture's recorder with its service down, while the second hands
        // the helper a plug-in of another kind.
        EverythingInterface* used = c.expectedClass ? static_cast<EverythingInterface*>(&plugin)
                                                    : static_cast<EverythingInterface*>(&other);
        Handle_Everything::setHelperFactory([this, used] {
            auto* helper = new EverythingHelper(used);
            helper->setSoftwareSource([] {
                return QVector<SoftwareInfo>{
                    {QStringLiteral("Pelorin Writer"), QString(), QString()}};
            });
            helpers.append(helper);
            return helper;
        });
        const RestfulResult programs = query({{QStringLiteral("keyword"), QStringLiteral("writ")},
                                              {QStringLiteral("type"), QStringLiteral("1")}});
        ASSERT_EQ(programs.code, 0);
        EXPECT_EQ(programs.object[QStringLiteral("searchDataCount")].toInt(), 1);
        // Files: an empty page, as the plug-in is there.
        const RestfulResult files = query({{QStringLiteral("keyword"), QStringLiteral("writ")},
                                           {QStringLiteral("type"), QStringLiteral("2")}});
        EXPECT_EQ(files.code, 0);
        EXPECT_EQ(files.object[QStringLiteral("searchDataCount")].toInt(), 0);
        // The plug-in of the other kind is never asked anything.
        EXPECT_TRUE(other.calls.isEmpty());
    }
    plugin.available = true;
}

// Installed programs ignore pageRecordsCnt, so no setMax is sent; the keyword matches "Pelorin
// Writer" regardless of case, and each entry has name, checked and icon but no file fields.
TEST_F(EverythingSearchTest, InstalledProgramsAreListedUnpaged) {
    const RestfulResult answer = query({{QStringLiteral("keyword"), QStringLiteral("writer")},
                                        {QStringLiteral("type"), QStringLiteral("1")},
                                        {QStringLiteral("pageRecordsCnt"), QStringLiteral("1")}});
    ASSERT_EQ(answer.code, 0);
    const QJsonArray array = answer.object[QStringLiteral("searchDataArray")].toArray();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array.at(0)[QStringLiteral("name")], QStringLiteral("Pelorin Writer"));
    EXPECT_EQ(array.at(0)[QStringLiteral("checked")], false);
    EXPECT_TRUE(array.at(0).toObject().contains(QStringLiteral("icon")));
    EXPECT_FALSE(array.at(0).toObject().contains(QStringLiteral("fileName")));
    EXPECT_TRUE(plugin.calls.filter(QStringLiteral("setMax")).isEmpty());
}

// Two threads ask for pages 1 and 2 at once, twenty times each; each answer must hold exactly one
// hit named 10 or 20, which PagingSearch gives only if no other search changed the offset between
// setOffset and search.
TEST_F(EverythingSearchTest, ConcurrentSearchesEachGetTheirOwnPage) {
    constexpr int kRounds = 20;
    std::atomic<int> wrong{0};
    std::atomic<int> finished{0};
    auto searcher = [&](int pageIndex) {
        for (int i = 0; i < kRounds; ++i) {
            const RestfulResult answer =
                query({{QStringLiteral("keyword"), QStringLiteral("a")},
                       {QStringLiteral("type"), QStringLiteral("2")},
                       {QStringLiteral("pageIndex"), QString::number(pageIndex)}});
            const QJsonArray array = answer.object[QStringLiteral("searchDataArray")].toArray();
            if (array.size() != 1 ||
                array.at(0)[QStringLiteral("fileName")] != QString::number(pageIndex * 10))
                ++wrong;
        }
        ++finished;
    };
    std::thread first(searcher, 1);
    std::thread second(searcher, 2);
    // The helper is made on this (the GUI) thread while the searchers wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return finished == 2; }, 60000));
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(helpers.size(), 1);
}

// With no factory, the query loads the plug-in from the plugins folder next to the application;
// the folder is removed first so the load fails.
TEST_F(EverythingSearchTest, WithoutThePlugInFilesAreNotAvailableUntilItIsThere) {
    Handle_Everything::setHelperFactory({});
    const QString plugins = QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
    QDir(plugins).removeRecursively();
    const Params params{{QStringLiteral("keyword"), QStringLiteral("a")},
                        {QStringLiteral("type"), QStringLiteral("2")}};
    // Two calls check that a failed load is not remembered: the second call also fails the same
    // way and also leaves no helper instance.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        RestfulResult answer;
        EXPECT_NO_THROW(answer = query(params));
        EXPECT_EQ(answer.code, 1);
        EXPECT_EQ(answer.message, Handle_Everything::notAvailableMessage());
        EXPECT_FALSE(answer.message.isEmpty());
        EXPECT_TRUE(answer.data.isEmpty());
        EXPECT_TRUE(answer.object.isEmpty());
        EXPECT_EQ(EverythingHelper::instance(), nullptr) << "each call tries the load again";
    }
    // Installed programs come from the system's lists: they need no plug-in.
    RestfulResult programs;
    EXPECT_NO_THROW(programs = query({{QStringLiteral("keyword"), QStringLiteral("a")},
                                      {QStringLiteral("type"), QStringLiteral("1")}}));
    EXPECT_EQ(programs.code, 0);
    EXPECT_EQ(programs.object[QStringLiteral("searchDataType")], QStringLiteral("1"));
    EXPECT_EQ(EverythingHelper::instance(), nullptr);

    ASSERT_TRUE(QDir().mkpath(plugins));
    // The library named by this environment variable is copied into the folder, and the next query
    // loads it and succeeds.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("EVERYTHING_STANDIN"),
                            plugins + QStringLiteral("/libAmbrel.so")));
    const RestfulResult answer = query(params);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.object[QStringLiteral("searchDataCount")].toInt(), 0)
        << "the stand-in finds nothing";
    EXPECT_NE(EverythingHelper::instance(), nullptr);
    // Removed so later runs start without the plug-in.
    QDir(plugins).removeRecursively();
}

} // namespace
