/*
 * Drives SearchImp, the voice-search handler, through keyword lookup, launch actions and speech
 * results, using word lists and files kept in a per-test temporary directory. Each test gets a
 * fresh DeviceContext, a SearchImp bound to it, and one executable and one plain file. Keyword
 * records go into the shared WordLists singleton before search() is called or results are fed
 * through messageHandle(). What would have been started or opened is read back from the
 * RecordingLauncher's started and opened lists and from the captured log.
 */
#include "support/LogCapture.h"
#include "support/RecordingDesktop.h"
#include "support/TestSupport.h"

#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/workflow/voicesearch/SearchImp.h"
#include "util/WordLists.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::RecordingLauncher;

// Expected form of a local path once opened as a file: QUrl turns the absolute path into a file:
// URL, so folder and plain-file cases compare against the same conversion.
QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

class SearchImpTest : public ::testing::Test {
protected:
    // WordLists is a process-wide singleton, so both lists are emptied and pointed at files in
    // this test's temporary directory before anything writes to them; otherwise records from one
    // test would carry into the next.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        WordLists* lists = WordLists::instance();
        lists->keywords.clear();
        lists->autoKeywords.clear();
        lists->keywords.setFilePath(dir.filePath("keywords.json"));
        lists->autoKeywords.setFilePath(dir.filePath("autokeywords.json"));
        // When no keyword matches, search() appends the encoded words to this prefix, as the last
        // keyword case expects.
        setting.search_engine = QStringLiteral("https://www.example.com/s?wd=");
        context = std::make_unique<DeviceContext>();
        context->setting = &setting;
        handler = std::make_unique<SearchImp>();
        handler->setContext(context.get());
        program = makeFile("tool", true);
        plain = makeFile("report.docx", false);
    }
    // The handler is destroyed before the context it was given, and setting is detached before the
    // context is released.
    void TearDown() override {
        handler.reset();
        context->setting = nullptr;
        context.reset();
        WordLists::instance()->keywords.clear();
        WordLists::instance()->autoKeywords.clear();
    }

    // Only the owner-execute bit separates the program file from the plain file in the action
    // test. EXPECT_TRUE is used because gtest's fatal assertions compile only in functions
    // returning void.
    QString makeFile(const QString& name, bool executable) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    // modify()'s callback returns true to keep the replaced records; the assertion fails the test
    // if the list rejects the change.
    static void setList(KeywordFile& list, const QVector<KeywordVO>& records) {
        list.clear();
        ASSERT_TRUE(list.modify([&](QVector<KeywordVO>& items) {
            items = records;
            return true;
        }));
    }
    // Feeds one finished recognition result as the engine would. The AsrResult lives on this stack
    // frame and only its address goes into the payload, so messageHandle must be done with it
    // before returning; no follow-up work item (a null pointer) is expected.
    void finalResult(const QString& text) {
        AsrResult result;
        result.finishText = text;
        result.isCorrectFinish = true;
        auto data = QSharedPointer<WorkData>::create(context.get());
        data->type = NodeType_Asr;
        data->payload = &result;
        EXPECT_TRUE(handler->messageHandle(data).isNull());
    }

    QTemporaryDir dir;
    BaseSetting setting;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<SearchImp> handler;
    RecordingLauncher launcher;
    QString program;
    QString plain;
};

// Matching trims and case-folds each keyword and accepts containment either way: " Word " becomes
// "word", found inside "打开word". User records are scanned before detected ones and the first hit
// wins. An unknown type 7 still counts as matched but opens nothing. With no match, search()
// returns false and opens the web search, where the space becomes %20 and & becomes %26 so the
// words stay one query value.
TEST_F(SearchImpTest, KeywordsMatchByTrimmedTwoWayContainmentIgnoringCase) {
    struct Case {
        const char* name;
        QVector<KeywordVO> user;
        QVector<KeywordVO> detected;
        QString text;
        bool matched;
        QStringList opened;
    };
    const Case cases[] = {
        {"text contains keyword",
         {{2, "微信", "weixin.example", ""}},
         {},
         "打开微信",
         true,
         {"http://weixin.example"}},
        {"keyword contains text",
         {{2, "打开微信电脑版", "pc.example", ""}},
         {},
         "打开微信",
         true,
         {"http://pc.example"}},
        {"blanks trimmed, case ignored",
         {{2, " Word ", "word.example", ""}},
         {},
         "打开word",
         true,
         {"http://word.example"}},
        {"empty keyword skipped",
         {{2, "  ", "blank.example", ""},
          {2, "", "empty.example", ""},
          {2, "word", "word.example", ""}},
         {},
         "打开word",
         true,
         {"http://word.example"}},
        {"first record wins",
         {{2, "微信", "first.example", ""}, {2, "微", "second.example", ""}},
         {},
         "微信",
         true,
         {"http://first.example"}},
        {"user list before detected",
         {{2, "微信", "user.example", ""}},
         {{2, "微信", "auto.example", ""}},
         "微信",
         true,
         {"http://user.example"}},
        {"detected list after user",
         {{2, "QQ", "qq.example", ""}},
         {{2, "微信", "auto.example", ""}},
         "微信",
         true,
         {"http://auto.example"}},
        {"unknown type ends the search", {{7, "微信", "x.example", ""}}, {}, "微信", true, {}},
        {"no match: web search with encoded words",
         {{2, "QQ", "qq.example", ""}},
         {},
         "打开 a&b",
         false,
         {"https://www.example.com/s?wd=%E6%89%93%E5%BC%80%20a%26b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setList(WordLists::instance()->keywords, c.user);
        setList(WordLists::instance()->autoKeywords, c.detected);
        launcher.clear();
        EXPECT_EQ(handler->search(c.text), c.matched);
        EXPECT_EQ(launcher.opened, c.opened);
        EXPECT_TRUE(launcher.started.isEmpty());
    }
}

TEST_F(SearchImpTest, ActionFollowsTheKeywordType) {
    struct Case {
        const char* name;
        KeywordVO record;
        QStringList started;
        QStringList opened;
    };
    const Case cases[] = {
        {"program", {0, "k", program, ""}, {program}, {}},
        {"plain file of a program record", {0, "k", plain, ""}, {}, {fileUrl(plain)}},
        {"detected program", {3, "k", program, ""}, {program}, {}},
        {"folder", {1, "k", dir.path(), ""}, {}, {fileUrl(dir.path())}},
        {"web site without scheme", {2, "k", "example.com/a", ""}, {}, {"http://example.com/a"}},
        {"web site with scheme",
         {2, "k", "https://example.com/", ""},
         {},
         {"https://example.com/"}},
        {"capital scheme is no scheme",
         {2, "k", "HTTPS://example.com/", ""},
         {},
         {QUrl("http://HTTPS://example.com/", QUrl::TolerantMode).toString(QUrl::FullyEncoded)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setList(WordLists::instance()->keywords, {c.record});
        launcher.clear();
        EXPECT_TRUE(handler->search(QStringLiteral("k")));
        EXPECT_EQ(launcher.started, c.started);
        EXPECT_EQ(launcher.opened, c.opened);
    }
}

// With launches failing, the program record is tried once and its failure logged at error level,
// yet the matching folder record is not tried and search() still returns true.
TEST_F(SearchImpTest, FailedStartsAreLoggedAndNoOtherKeywordIsTried) {
    auto& log = testsupport::LogCapture::instance();
    launcher.works = false;
    setList(WordLists::instance()->keywords, {{0, "k", program, ""}, {1, "k", dir.path(), ""}});
    log.clear();
    EXPECT_TRUE(handler->search(QStringLiteral("k")));
    EXPECT_EQ(launcher.started, QStringList{program});
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(log.matching("程序启动失败 " + program, QsLogging::ErrorLevel).size(), 1);

    setList(WordLists::instance()->keywords, {{1, "k", dir.path(), ""}});
    log.clear();
    EXPECT_TRUE(handler->search(QStringLiteral("k")));
    EXPECT_EQ(log.matching("目录打开失败 " + dir.path(), QsLogging::ErrorLevel).size(), 1);
}

// Final results are joined into searchText from startHandle() until shortly after stopHandle();
// the bubble shows only final text, never interim text.
TEST_F(SearchImpTest, FinalResultsUntilShortlyAfterStopMakeOneSearch) {
    setList(WordLists::instance()->keywords, {{2, "微信", "weixin.example", ""}});
    ASSERT_TRUE(handler->startHandle());
    EXPECT_TRUE(handler->isListening());
    EXPECT_TRUE(handler->bubble()->isVisible());
    finalResult(QStringLiteral("打开"));
    AsrResult interim;
    interim.text = QStringLiteral("打开微");
    auto data = QSharedPointer<WorkData>::create(context.get());
    data->type = NodeType_Asr;
    data->payload = &interim;
    handler->messageHandle(data);
    QCoreApplication::processEvents();
    EXPECT_EQ(handler->bubble()->text(), "打开");
    ASSERT_TRUE(handler->stopHandle());
    EXPECT_FALSE(handler->isListening());
    EXPECT_FALSE(handler->bubble()->isVisible());
    // Arrives after the key was released: shown for an instant, cleared, still searched.
    finalResult(QStringLiteral("微信。"));
    QCoreApplication::processEvents();
    EXPECT_EQ(handler->bubble()->text(), "");
    EXPECT_EQ(handler->searchText(), "打开微信。");
    // The search runs later on a timer, not inside stopHandle(), so nothing is opened until the
    // wait.
    EXPECT_TRUE(launcher.opened.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher.opened.isEmpty(); }));
    EXPECT_EQ(launcher.opened, QStringList{"http://weixin.example"});

    // A new run starts empty; only punctuation searches nothing at all.
    handler->startHandle();
    EXPECT_EQ(handler->searchText(), "");
    finalResult(QStringLiteral("。？!"));
    launcher.clear();
    handler->stopHandle();
    // Text made only of punctuation must trigger no launch within 1.5 seconds.
    EXPECT_FALSE(testsupport::waitUntil([&] { return !launcher.opened.isEmpty(); }, 1500));
}

// searchText is updated at once on the calling thread, but bubble text is queued for the GUI
// thread: it stays empty until processEvents(), then shows the last final piece rather than the
// joined text.
TEST_F(SearchImpTest, ResultsFromTheEngineThreadReachTheBubbleOnlyOnTheGuiThread) {
    handler->startHandle();
    std::unique_ptr<QThread> engine(QThread::create([this] {
        finalResult(QStringLiteral("打开"));
        finalResult(QStringLiteral("微信"));
    }));
    engine->start();
    ASSERT_TRUE(engine->wait(5000));
    EXPECT_EQ(handler->searchText(), "打开微信");
    EXPECT_EQ(handler->bubble()->text(), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(handler->bubble()->text(), "微信");
}

// Destroying the handler before the delayed search fires must cancel it.
TEST_F(SearchImpTest, SearchTimerDiesWithTheHandler) {
    setList(WordLists::instance()->keywords, {{2, "微信", "weixin.example", ""}});
    handler->startHandle();
    finalResult(QStringLiteral("微信"));
    handler->stopHandle();
    handler.reset();
    EXPECT_FALSE(testsupport::waitUntil([&] { return !launcher.opened.isEmpty(); }, 1500));
}

TEST_F(SearchImpTest, BubbleIsTitledAndTakesTheVolume) {
    EXPECT_EQ(handler->bubble()->title(), "语音搜索");
    EXPECT_EQ(handler->bubble()->functionId(), 16);
    EXPECT_EQ(handler->bubble()->context(), context.get());
    EXPECT_FALSE(handler->bubble()->isVisible());
    // The level reaches the bubble only after queued events run; -23 is expected to read as -4.
    handler->recordingVol(-23);
    QCoreApplication::processEvents();
    EXPECT_EQ(handler->bubble()->level(), -4);
    // A Device-type item is ignored: null is returned and searchText stays empty.
    auto data = QSharedPointer<WorkData>::create(context.get());
    data->type = NodeType_Device;
    EXPECT_TRUE(handler->messageHandle(data).isNull());
    EXPECT_EQ(handler->searchText(), "");
}

} // namespace
