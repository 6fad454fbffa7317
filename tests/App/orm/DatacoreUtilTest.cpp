/*
 * Tests DatacoreUtil's static helpers on lists of SampleVO pointers: JSON text for lists and lists
 * of lists, saving to and loading from files, sorting by a field, and lookup by id. saveList,
 * saveListOfLists and loadList return true on failure, so success is checked with EXPECT_FALSE.
 * Failures are observed through LogCapture, ToastRecorder and ModalDismisser, and one test caps
 * the file size with setrlimit so a write breaks part-way.
 */
#include "orm/data/DatacoreUtil.h"
#include "SampleData.h"
#include "support/LogCapture.h"
#include "support/ModalBoxes.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using testsupport::LogCapture;

namespace {

// Returns a new SampleVO that the caller owns. The fixture keeps two of them, ids 1 and 2, named
// "a" and "b".
SampleVO* make(qint64 id, const QString& name) {
    auto* vo = new SampleVO;
    vo->id = id;
    vo->name = name;
    return vo;
}

// Returns "<missing>" when the file can't be opened, so a missing file never equals the expected
// content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DatacoreUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        ASSERT_TRUE(dir.isValid());
        a.reset(make(1, QStringLiteral("a")));
        b.reset(make(2, QStringLiteral("b")));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    std::unique_ptr<SampleVO> a;
    std::unique_ptr<SampleVO> b;
};

TEST_F(DatacoreUtilTest, ListTextSkipsNullsWithoutStraySeparators) {
    const QByteArray ja = a->toJson(true);
    const QByteArray jb = b->toJson(true);
    struct Case {
        QVector<SampleVO*> list;
        QByteArray text;
    };
    // Null pointers are skipped without a leading, doubled or trailing comma, and an all-null list
    // gives "[]". Each element is its toJson(true) text.
    const Case cases[] = {
        {{}, "[]"},
        {{nullptr, nullptr}, "[]"},
        {{nullptr, a.get()}, "[" + ja + "]"},
        {{a.get(), nullptr, b.get()}, "[" + ja + "," + jb + "]"},
        {{a.get(), b.get(), nullptr}, "[" + ja + "," + jb + "]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatacoreUtil::listToJson(c.list), c.text);

    QByteArray nested("prefix");
    // The text is appended after "prefix". An empty inner list gives "[]", and nulls inside inner
    // lists are skipped.
    DatacoreUtil::listOfListsToJson(QVector<QVector<SampleVO*>>{{a.get()}, {}, {nullptr, b.get()}},
                                    nested);
    EXPECT_EQ(nested, "prefix[[" + ja + "],[],[" + jb + "]]");
}

TEST_F(DatacoreUtilTest, SaveAndLoadRoundTrip) {
    a->label = QStringLiteral("x y");
    const QString file = path("list.json");
    // False means the list was saved.
    EXPECT_FALSE(DatacoreUtil::saveList(QVector<SampleVO*>{a.get(), b.get()}, file));

    QVector<SampleVO> loaded;
    loaded.append(SampleVO()); // loading appends
    // loadList parses text, not a path, and appends after the existing element, so 1 + 2 = 3
    // records. The label "x y" survives the round trip.
    EXPECT_FALSE(DatacoreUtil::loadList(QString::fromUtf8(readAll(file)), loaded));
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded.at(1).id, 1);
    EXPECT_EQ(loaded.at(1).label, QStringLiteral("x y"));
    EXPECT_EQ(loaded.at(2).name, QStringLiteral("b"));
    EXPECT_EQ(loaded.at(2).state(), 0) << "the appended copy is a fresh object";
}

TEST_F(DatacoreUtilTest, SaveIntoMissingFolderFailsLoudly) {
    testsupport::ToastRecorder::instance().clear();
    const QString file = path("no/such/folder/list.json");
    // The missing folder is not created and the call reports failure. There is one log line naming
    // the file and one toast with the default text.
    EXPECT_TRUE(DatacoreUtil::saveList(QVector<SampleVO*>{a.get()}, file));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("Failed to create or write file:") + file)
                  .size(),
              1);
    EXPECT_EQ(
        testsupport::ToastRecorder::instance().containing(QStringLiteral("创建或写入文件失败")), 1)
        << "the error toast with the default text";

    LogCapture::instance().clear();
    testsupport::ToastRecorder::instance().clear();
    // saveListOfLists shows the same toast but without that log line.
    EXPECT_TRUE(DatacoreUtil::saveListOfLists(QVector<QVector<SampleVO*>>{{a.get()}}, file));
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("Failed to create")).isEmpty());
    EXPECT_EQ(
        testsupport::ToastRecorder::instance().containing(QStringLiteral("创建或写入文件失败")), 1);
}

TEST_F(DatacoreUtilTest, FailedWriteKeepsTheOldFile) {
    const QString file = path("list.json");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[]");
    }
    QVector<SampleVO*> big;
    std::vector<std::unique_ptr<SampleVO>> owned;
    for (int i = 0; i < 200; ++i) {
        // 200 records with 50-character names make the text far longer than the 1024-byte limit.
        owned.emplace_back(make(i, QString(50, QLatin1Char('x'))));
        big.append(owned.back().get());
    }

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, passing the limit makes the write return an error instead of ending
    // the process. The limit and the handler are restored right after the call, before any
    // assertion can return early.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool failed = DatacoreUtil::saveList(big, file);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(failed);
    // The old "[]" is intact and list.json is the only file, so the failed save neither touched
    // the old file nor left a temporary one.
    EXPECT_EQ(readAll(file), QByteArray("[]"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.json")})
        << "no temporary file left behind";
}

TEST_F(DatacoreUtilTest, LoadSkipsWhatIsNotAnObjectList) {
    QVector<SampleVO> list;
    // A single object is not a list: nothing is loaded and no failure is reported.
    EXPECT_FALSE(DatacoreUtil::loadList(QStringLiteral(R"({"entityType":"Base","id":1})"), list));
    EXPECT_TRUE(list.isEmpty());
    // Elements that are not objects are skipped, and the objects after them are still loaded.
    EXPECT_FALSE(
        DatacoreUtil::loadList(QStringLiteral(R"([5,{"entityType":"Base","id":3}])"), list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).id, 3);

    LogCapture::instance().clear();
    // Empty text returns false and logs nothing. The broken "[{" logs one JsonHelper::Parse error
    // and adds nothing.
    EXPECT_FALSE(DatacoreUtil::loadList(QString(), list));
    EXPECT_TRUE(LogCapture::instance().lines().isEmpty()) << "an empty text is no error";
    EXPECT_FALSE(DatacoreUtil::loadList(QStringLiteral("[{"), list));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("JsonHelper::Parse"), QsLogging::ErrorLevel)
                  .size(),
              1);
    EXPECT_EQ(list.size(), 1);
}

TEST_F(DatacoreUtilTest, TagMismatchStopsAndTellsTheUserLater) {
    QVector<SampleVO> list;
    // The second element's tag, "DataCore", differs from "Base". Loading stops there, keeps the
    // first record, never reads the third, and reports failure.
    const bool failed = DatacoreUtil::loadList(
        QStringLiteral(R"([{"entityType":"Base","id":1},{"entityType":"DataCore","id":2},)"
                       R"({"entityType":"Base","id":3}])"),
        list);
    EXPECT_TRUE(failed);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).id, 1);

    const QString text =
        DatacoreUtil::typeMismatchText(QStringLiteral("DataCore"), QStringLiteral("Base"));
    EXPECT_EQ(text, QStringLiteral("导入数据的实际类型为DataCore, 和预期类型Base不匹配"));
    // The message box is queued and appears only when events are processed. The dismisser closes
    // it, and the log shows one box line with the mismatch text.
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("message box")).isEmpty())
        << "the box is queued, the load does not wait for it";
    testsupport::ModalDismisser dismisser;
    QCoreApplication::processEvents();
    EXPECT_EQ(dismisser.dismissed(), 1);
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("message box")).filter(text).size(),
              1);
}

TEST_F(DatacoreUtilTest, SortPutsDefaultFirstAndDescendingReversesAll) {
    std::unique_ptr<SampleVO> d(make(3, QStringLiteral("Default")));
    std::unique_ptr<SampleVO> upperA(make(4, QStringLiteral("A")));
    QVector<SampleVO*> list{b.get(), d.get(), a.get(), upperA.get()};
    // Ascending puts "Default" first, then a, A and b. Descending gives the exact reverse, with
    // "Default" last.
    DatacoreUtil::sortByField(list, QStringLiteral("name"), true);
    EXPECT_EQ(list, (QVector<SampleVO*>{d.get(), a.get(), upperA.get(), b.get()}));
    list = {b.get(), d.get(), a.get(), upperA.get()};
    DatacoreUtil::sortByField(list, QStringLiteral("name"), false);
    EXPECT_EQ(list, (QVector<SampleVO*>{b.get(), upperA.get(), a.get(), d.get()}));
}

TEST_F(DatacoreUtilTest, LookupsById) {
    const QVector<SampleVO*> list{nullptr, a.get(), b.get()};
    // Null entries are skipped, and an id not in the list gives nullptr.
    EXPECT_EQ(DatacoreUtil::findById(list, 2), b.get());
    EXPECT_EQ(DatacoreUtil::findById(list, 9), nullptr);
    std::unique_ptr<SampleVO> sameId(make(2, QStringLiteral("other")));
    // indexOf matches by id, not by pointer, so a different object with id 2 is found at index 2.
    // A null pointer gives -1.
    EXPECT_EQ(DatacoreUtil::indexOf(list, sameId.get()), 2);
    EXPECT_EQ(DatacoreUtil::indexOf(list, static_cast<SampleVO*>(nullptr)), -1);
}

} // namespace
