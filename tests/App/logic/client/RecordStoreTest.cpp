/*
 * Exercises the record store through the QxDbClient singleton against its SQLite file under the
 * app data path. It covers schema creation, insert, update, fetch by createTime and by id,
 * deletion, counting, and paging with deleteFlag and keyword filters. It also covers a status
 * statement, text with lone surrogates, and inserts and pages from several threads at once.
 * SetUpTestSuite creates the table once for the program, and each test's SetUp empties t_record,
 * so tests share the file but never its rows. Pages are checked both against fixed title lists and
 * against a plain LIMIT/OFFSET query run directly on the default connection.
 */
#include "logic/client/QxDbClient.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testsupport::LogCapture;

// Sets every row with status 1 to -1 and leaves rows of any other status as they were, as the test
// of this statement checks row by row.
const char* const kInterruptedRows = "UPDATE t_record SET status = -1 WHERE status = 1 ";

// Sets only createTime, title, summary and deleteFlag; every other field keeps RecordDataVO's
// default, including id, which insert fills in.
RecordDataVO makeRecord(qint64 createTime, const QString& title = QString(),
                        const QString& summary = QString(), int deleteFlag = 0) {
    RecordDataVO record;
    record.createTime = createTime;
    record.title = title;
    record.summary = summary;
    record.deleteFlag = deleteFlag;
    return record;
}

class RecordStoreTest : public ::testing::Test {
public:
    // Records whether the db folder existed before the store's first createTable, so a test can
    // check that the store itself made the folder on a fresh data root.
    static void SetUpTestSuite() {
        const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
        folderExistedBefore() = QFileInfo::exists(folder);
        QxDbClient::instance()->createTable();
    }
    // A function-local static lets the static SetUpTestSuite set the flag and a test read it
    // later.
    static bool& folderExistedBefore() {
        static bool existed = false;
        return existed;
    }

protected:
    // Deleting the rows keeps the table and its AUTOINCREMENT counter, so ids keep rising from one
    // test to the next.
    void SetUp() override { ASSERT_TRUE(store().execute(QStringLiteral("DELETE FROM t_record"))); }
    static QxDbClient& store() { return *QxDbClient::instance(); }

    /// Rows newest first, one per createTime 0..count-1, titled "row <n>".
    static void insertRows(int count) {
        for (int i = 0; i < count; ++i) {
            // createTime is 1000 + i, so count 25 gives 1000..1024; the last row inserted is the
            // newest.
            RecordDataVO record = makeRecord(1000 + i, QStringLiteral("row %1").arg(i));
            ASSERT_TRUE(store().insert(record));
        }
    }
};

TEST_F(RecordStoreTest, FreshDataRootGetsTheDatabaseFileAndSchemaInMappingOrder) {
    // Holds only when this program started on a data root without a db folder.
    EXPECT_FALSE(folderExistedBefore());
    const QString path = store().filePath();
    EXPECT_EQ(path, AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db/record.db"));
    ASSERT_TRUE(QFileInfo::exists(path));

    // Reads the stored schema with the sqlite3 command-line program; the expected column order is
    // the order of the CREATE statement the store issued.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".schema t_record")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    const QString schema = QString::fromUtf8(sqlite.readAllStandardOutput());
    EXPECT_TRUE(schema.contains(QStringLiteral(
        "CREATE TABLE t_record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, duration TEXT, "
        "content TEXT, code TEXT, filePath TEXT, createTime INTEGER, title TEXT, attendees TEXT, "
        "summary TEXT, deleteFlag INTEGER, ossPath TEXT, status INTEGER)")))
        << schema.toStdString();
}

TEST_F(RecordStoreTest, SecondCreateTableKeepsTheRows) {
    insertRows(3);
    // A second createTable must neither drop nor empty an existing table; the three rows must
    // still be counted.
    EXPECT_TRUE(store().createTable());
    EXPECT_EQ(store().countRecords(0, QString()), 3);
}

TEST_F(RecordStoreTest, InsertAssignsIdsAndUpdateWritesEveryColumn) {
    RecordDataVO first = makeRecord(1);
    RecordDataVO second = makeRecord(2);
    ASSERT_TRUE(store().insert(first));
    ASSERT_TRUE(store().insert(second));
    EXPECT_GT(first.id, 0);
    // Two inserts one after the other get consecutive AUTOINCREMENT ids.
    EXPECT_EQ(second.id, first.id + 1);

    RecordDataVO changed;
    changed.id = first.id;
    changed.createTime = 77;
    changed.duration = QStringLiteral("75");
    changed.content = QStringLiteral("[{\"text\":\"你好\"}]");
    changed.code = QStringLiteral("srv-1");
    changed.filePath = QStringLiteral("/r/a.wav");
    changed.title = QStringLiteral("11月12日的会议");
    changed.attendees = QStringLiteral("A, B");
    changed.summary = QStringLiteral("sum");
    changed.deleteFlag = 1;
    changed.ossPath = QStringLiteral("https://bucket/a.wav");
    changed.status = 2;
    // Every column of changed differs from first's defaults, so any column updateById left
    // unwritten breaks the equality below; fetching by the new createTime 77 also shows that
    // createTime itself was written.
    ASSERT_TRUE(store().updateById(changed));

    RecordDataVO read;
    ASSERT_TRUE(store().fetchByCreateTime(read, 77));
    EXPECT_EQ(read, changed);
    // The other row is untouched.
    RecordDataVO other;
    ASSERT_TRUE(store().fetchByCreateTime(other, 2));
    EXPECT_EQ(other, second);
}

// Each case goes in once through insert (as the title) and once through updateById (as the
// content), so both write paths must turn an unpaired UTF-16 half into U+FFFD while a proper
// high-low pair is kept.
TEST_F(RecordStoreTest, LoneSurrogatesAreStoredAsReplacementCharacters) {
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const QChar replacement(QChar::ReplacementCharacter);
    struct Case {
        const char* name;
        QString given;
        QString stored;
    };
    const Case cases[] = {
        {"high before a quote", QString("{\"t\":\"a") + high + QString("\"}"),
         QString("{\"t\":\"a") + replacement + QString("\"}")},
        {"high at the end", QString("ab") + high, QString("ab") + replacement},
        {"low alone", QString(low) + QString("}"), QString(replacement) + QString("}")},
        {"low then high", QString(low) + QString(high),
         QString(replacement) + QString(replacement)},
        {"a pair stays", QString("x") + high + low + QString("}"),
         QString("x") + high + low + QString("}")},
    };
    qint64 createTime = 5000;
    for (const Case& c : cases) {
        RecordDataVO record = makeRecord(++createTime, c.given);
        ASSERT_TRUE(store().insert(record)) << c.name;
        RecordDataVO inserted;
        ASSERT_TRUE(store().fetchByCreateTime(inserted, createTime)) << c.name;
        EXPECT_EQ(inserted.title, c.stored) << c.name;

        record.content = c.given;
        ASSERT_TRUE(store().updateById(record)) << c.name;
        RecordDataVO updated;
        ASSERT_TRUE(store().fetchByCreateTime(updated, createTime)) << c.name;
        EXPECT_EQ(updated.content, c.stored) << c.name;
    }
}

// stray keeps the default id, and updateById must refuse it even though a row with the same
// createTime exists; that row's title stays "kept".
TEST_F(RecordStoreTest, UpdateWithIdZeroWritesNothing) {
    RecordDataVO record = makeRecord(5, QStringLiteral("kept"));
    ASSERT_TRUE(store().insert(record));
    RecordDataVO stray = makeRecord(5, QStringLiteral("stray"));
    EXPECT_FALSE(store().updateById(stray));
    RecordDataVO read;
    ASSERT_TRUE(store().fetchByCreateTime(read, 5));
    EXPECT_EQ(read.title, QStringLiteral("kept"));
}

// With no matching row, the passed value must come back untouched, including its id 9.
TEST_F(RecordStoreTest, FetchWithoutMatchLeavesTheValueAsItWas) {
    RecordDataVO value = makeRecord(42, QStringLiteral("mine"));
    value.id = 9;
    const RecordDataVO before = value;
    EXPECT_FALSE(store().fetchByCreateTime(value, 4242));
    EXPECT_EQ(value, before);
}

// Rows a and b share createTime 300: a fetch fills either one of them, and a delete by createTime
// removes both, so only c stays counted.
TEST_F(RecordStoreTest, SharedCreateTimeFetchFillsOneDeleteRemovesAll) {
    RecordDataVO a = makeRecord(300, QStringLiteral("a"));
    RecordDataVO b = makeRecord(300, QStringLiteral("b"));
    RecordDataVO c = makeRecord(301, QStringLiteral("c"));
    ASSERT_TRUE(store().insert(a));
    ASSERT_TRUE(store().insert(b));
    ASSERT_TRUE(store().insert(c));

    RecordDataVO read;
    ASSERT_TRUE(store().fetchByCreateTime(read, 300));
    EXPECT_TRUE(read == a || read == b);

    ASSERT_TRUE(store().deleteByCreateTime(300));
    EXPECT_FALSE(store().fetchByCreateTime(read = RecordDataVO(), 300));
    EXPECT_EQ(store().countRecords(0, QString()), 1);
}

// An id tells apart rows that share createTime 500, and an id with no row (b.id + 1000) leaves the
// last value read untouched.
TEST_F(RecordStoreTest, FetchByIdTellsRowsOfOneCreateTimeApart) {
    RecordDataVO a = makeRecord(500, QStringLiteral("a"));
    RecordDataVO b = makeRecord(500, QStringLiteral("b"));
    ASSERT_TRUE(store().insert(a));
    ASSERT_TRUE(store().insert(b));
    RecordDataVO read;
    ASSERT_TRUE(store().fetchById(read, b.id));
    EXPECT_EQ(read, b);
    ASSERT_TRUE(store().fetchById(read, a.id));
    EXPECT_EQ(read, a);
    const RecordDataVO before = read;
    EXPECT_FALSE(store().fetchById(read, b.id + 1000));
    EXPECT_EQ(read, before);
}

// One row of the table test: count is what countRecords must return, and titles is the page
// fetchRecordPage must fill.
struct FilterCase {
    const char* name;
    int pageSize;
    int pageNo;
    int deleteFlag;
    QString keyword;
    qint64 count;
    /// Titles of the page, in order.
    QStringList titles;
};

// For example, rowTitles(14, 5) gives the ten titles "row 14", "row 13" and so on down to "row 5".
QStringList rowTitles(int from, int to) // newest first: from > to
{
    QStringList titles;
    for (int i = from; i >= to; --i)
        titles << QStringLiteral("row %1").arg(i);
    return titles;
}

TEST_F(RecordStoreTest, FilterAndPageCases) {
    insertRows(25); // createTime 1000..1024, "row 0".."row 24"
    RecordDataVO upperTitle = makeRecord(2000, QStringLiteral("xABCy"));
    RecordDataVO upperSummary =
        makeRecord(2001, QStringLiteral("plain"), QStringLiteral("zzABCzz"));
    RecordDataVO binned = makeRecord(2002, QStringLiteral("abc in the bin"), QString(), 1);
    RecordDataVO percent = makeRecord(2003, QStringLiteral("100% sure"));
    for (RecordDataVO* r : {&upperTitle, &upperSummary, &binned, &percent})
        ASSERT_TRUE(store().insert(*r));

    // 28 of the 29 rows have deleteFlag 0. Newest first they begin "100% sure" (2003), "plain"
    // (2001), "xABCy" (2000), followed by "row 24" down to "row 0"; the page-size and page-number
    // cases below rest on that order.
    const FilterCase cases[] = {
        // 25 "row" rows: page 2 of 10 holds the rows 10..19 of the newest-first order.
        {"page two of ten", 10, 2, 0, QStringLiteral("row"), 25, rowTitles(14, 5)},
        {"last partial page", 10, 3, 0, QStringLiteral("row"), 25, rowTitles(4, 0)},
        {"empty keyword lists every active row",
         3,
         1,
         0,
         QString(),
         28,
         {QStringLiteral("100% sure"), QStringLiteral("plain"), QStringLiteral("xABCy")}},
        {"keyword in title and summary, any ASCII case",
         10,
         1,
         0,
         QStringLiteral("abc"),
         2,
         {QStringLiteral("plain"), QStringLiteral("xABCy")}},
        {"deleteFlag 1", 10, 1, 1, QString(), 1, {QStringLiteral("abc in the bin")}},
        // "%" stays a wildcard: "0%" matches every title with a "0", not only "100% sure".
        {"keyword with a percent sign",
         20,
         1,
         0,
         QStringLiteral("0%"),
         4,
         {QStringLiteral("100% sure"), QStringLiteral("row 20"), QStringLiteral("row 10"),
          QStringLiteral("row 0")}},
        {"keyword that is SQL text", 10, 1, 0, QStringLiteral("' OR 1=1 --"), 0, {}},
        {"page size 0 gives no rows", 0, 1, 0, QString(), 28, {}},
        {"negative page size gives no rows", -1, 1, 0, QString(), 28, {}},
        {"page 0 counts as page 1",
         2,
         0,
         0,
         QString(),
         28,
         {QStringLiteral("100% sure"), QStringLiteral("plain")}},
        {"page past the end", 10, 9, 0, QString(), 28, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store().countRecords(c.deleteFlag, c.keyword), c.count);
        QList<RecordDataVO> page;
        // The list is pre-filled with a stale record, and fetchRecordPage must replace the list's
        // contents rather than append to them.
        page.append(makeRecord(1)); // a stale entry is replaced, not kept
        ASSERT_TRUE(store().fetchRecordPage(page, c.pageSize, c.pageNo, c.deleteFlag, c.keyword));
        QStringList titles;
        for (const RecordDataVO& r : page)
            titles << r.title;
        EXPECT_EQ(titles, c.titles);
    }
}

/// Titles of one page as plain offset paging over the whole order gives it: newest first,
/// rows of one createTime by falling id.
QStringList offsetPage(int pageSize, int pageNo, int deleteFlag, const QString& keyword) {
    // Queries the default connection directly, so the reference does not go through the store. The
    // keyword is wrapped in % on both sides, and ties on createTime are broken by falling id. The
    // offset is (pageNo - 1) * pageSize, so page 3 of size 4 starts at row 8.
    QSqlQuery query(QSqlDatabase::database());
    QString sql = QStringLiteral("SELECT title FROM t_record WHERE deleteFlag = ?");
    if (!keyword.isEmpty())
        sql += QStringLiteral(" AND (title LIKE ? OR summary LIKE ?)");
    sql += QStringLiteral(" ORDER BY createTime DESC, id DESC LIMIT ? OFFSET ?");
    EXPECT_TRUE(query.prepare(sql));
    query.addBindValue(deleteFlag);
    if (!keyword.isEmpty()) {
        query.addBindValue(QLatin1Char('%') + keyword + QLatin1Char('%'));
        query.addBindValue(QLatin1Char('%') + keyword + QLatin1Char('%'));
    }
    query.addBindValue(pageSize);
    query.addBindValue((pageNo - 1) * pageSize);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    QStringList titles;
    while (query.next())
        titles << query.value(0).toString();
    return titles;
}

QStringList storePage(int pageSize, int pageNo, int deleteFlag, const QString& keyword) {
    QList<RecordDataVO> page;
    EXPECT_TRUE(
        QxDbClient::instance()->fetchRecordPage(page, pageSize, pageNo, deleteFlag, keyword));
    QStringList titles;
    for (const RecordDataVO& r : page)
        titles << r.title;
    return titles;
}

TEST_F(RecordStoreTest, PagesInAnyOrderOfAskingMatchOffsetPagingAcrossTiesAndWrites) {
    // About a dozen rows share each of five createTimes, in no order of id, so ties straddle
    // every page border; the bin and the keyword filter interleave.
    for (int i = 0; i < 61; ++i) {
        // (i * 7 % 13) runs through 0..12, and dividing by 3 gives 0..4, so createTime takes the
        // five values 5000..5004 while ids rise with i. Every fourth row is titled "call" and the
        // rest "talk". Every fifth row goes to the bin (13 rows), which leaves 48 active rows.
        RecordDataVO r = makeRecord(5000 + (i * 7 % 13) / 3,
                                    QStringLiteral("%1 %2").arg(i % 4 ? "talk" : "call").arg(i),
                                    QString(), i % 5 == 0 ? 1 : 0);
        ASSERT_TRUE(store().insert(r));
    }
    struct Walk {
        const char* name;
        int pageSize;
        int deleteFlag;
        QString keyword;
        std::vector<int> pages;
    };
    // 48 active rows make 12 pages of 4, so pages 13 and 14 must come back empty. The keyword walk
    // covers 36 active "talk" rows, 12 pages of 3, and the bin walk covers 13 rows in 7 pages of
    // 2.
    const Walk walks[] = {
        {"forward through every page",
         4,
         0,
         QString(),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"jumps back and forth", 5, 0, QString(), {3, 1, 4, 2, 2, 10, 6, 5, 11}},
        {"page sizes of one filter differ", 3, 0, QString(), {1, 2, 5, 3}},
        {"keyword, forward",
         3,
         0,
         QStringLiteral("talk"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"bin, forward", 2, 1, QString(), {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        QStringList seen;
        for (int pageNo : walk.pages) {
            SCOPED_TRACE(pageNo);
            const QStringList page =
                storePage(walk.pageSize, pageNo, walk.deleteFlag, walk.keyword);
            EXPECT_EQ(page, offsetPage(walk.pageSize, pageNo, walk.deleteFlag, walk.keyword));
            seen << page;
        }
        // Only walks that start at page 1 and visit more than six pages have seen the whole
        // filter. Titles are unique through their index, so a repeated or skipped row shows up as
        // a size mismatch.
        if (walk.pages.front() == 1 && walk.pages.size() > 6) {
            // The whole filter, each row once.
            EXPECT_EQ(seen.size(), store().countRecords(walk.deleteFlag, walk.keyword));
            EXPECT_EQ(seen.size(), QSet<QString>(seen.begin(), seen.end()).size());
        }
    }

    // A write between two pages: the next page is that of the table as it now is.
    ASSERT_EQ(storePage(4, 2, 0, QString()), offsetPage(4, 2, 0, QString()));
    RecordDataVO newest = makeRecord(9000, QStringLiteral("newest"));
    ASSERT_TRUE(store().insert(newest));
    // The 48 active rows from the loop plus the new one.
    EXPECT_EQ(store().countRecords(0, QString()), 49);
    EXPECT_EQ(storePage(4, 3, 0, QString()), offsetPage(4, 3, 0, QString()));
    RecordDataVO tied;
    ASSERT_TRUE(store().fetchByCreateTime(tied, 5001));
    // Flipping one tied row between the bin and the active list changes both the count and the
    // order of the rows around it; the next page must still match the reference.
    tied.deleteFlag = tied.deleteFlag ? 0 : 1;
    ASSERT_TRUE(store().updateById(tied));
    EXPECT_EQ(store().countRecords(0, QString()), offsetPage(100, 1, 0, QString()).size());
    EXPECT_EQ(storePage(4, 4, 0, QString()), offsetPage(4, 4, 0, QString()));
    // Removes every row with createTime 5002 at once, in both the active list and the bin.
    ASSERT_TRUE(store().deleteByCreateTime(5002));
    EXPECT_EQ(storePage(4, 5, 0, QString()), offsetPage(4, 5, 0, QString()));
    EXPECT_EQ(store().countRecords(0, QString()), offsetPage(100, 1, 0, QString()).size());
}

TEST_F(RecordStoreTest, InterruptedRowsStatementMarksOnlyRunningRows) {
    const int statuses[] = {1, 2, -1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        RecordDataVO r = makeRecord(i + 1);
        r.status = statuses[i];
        ASSERT_TRUE(store().insert(r));
    }
    ASSERT_TRUE(store().execute(QString::fromLatin1(kInterruptedRows)));
    // Only the two rows that had status 1 change; statuses 2, -1 and 0 are kept.
    const int expected[] = {-1, 2, -1, -1, 0};
    for (int i = 0; i < 5; ++i) {
        RecordDataVO r;
        ASSERT_TRUE(store().fetchByCreateTime(r, i + 1));
        EXPECT_EQ(r.status, expected[i]) << "row " << i;
    }
}

TEST_F(RecordStoreTest, BadStatementIsAFailureNotACrash) {
    // The failed statement returns false, and the store still answers afterwards: the count is
    // still 0 from SetUp.
    EXPECT_FALSE(store().execute(QStringLiteral("UPDATE no_such_table SET x = 1")));
    EXPECT_EQ(store().countRecords(0, QString()), 0);
}

// Qt's complaints about a connection used outside its thread or removed while in use.
QStringList threadComplaints() {
    // Keeps only the Qt messages about a connection used from a thread it does not belong to or
    // removed while still in use.
    QStringList complaints;
    for (const QString& message : LogCapture::QtMessages::lines()) {
        if (message.contains(QLatin1String("not belong to the calling thread")) ||
            message.contains(QLatin1String("still in use")))
            complaints << message;
    }
    return complaints;
}

// The GUI thread and four workers each insert 60 rows titled "t<thread>" with createTime thread *
// 1000 + i, then page with keyword "t" and count after every insert. That makes 300 rows, 60 for
// each title.
TEST_F(RecordStoreTest, GuiThreadAndFourWorkersInsertAndPageAtOnce) {
    auto messages = std::make_unique<LogCapture::QtMessages>();
    constexpr int kWorkers = 4;
    constexpr int kPerThread = 60;
    std::atomic<int> failures{0};

    auto work = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i) {
            RecordDataVO r = makeRecord(thread * 1000 + i, QStringLiteral("t%1").arg(thread));
            if (!store().insert(r) || r.id <= 0)
                ++failures;
            QList<RecordDataVO> page;
            if (!store().fetchRecordPage(page, 10, 1, 0, QStringLiteral("t")))
                ++failures;
            store().countRecords(0, QString());
        }
    };
    // Two kinds of worker: Qt threads and plain ones that Qt adopts.
    std::vector<std::thread> plain;
    std::vector<QThread*> qtThreads;
    // Odd workers (1 and 3) are plain std::threads; even workers (2 and 4) are QThreads.
    for (int t = 1; t <= kWorkers; ++t) {
        if (t % 2)
            plain.emplace_back(work, t);
        else {
            QThread* thread = QThread::create(work, t);
            qtThreads.push_back(thread);
            thread->start();
        }
    }
    work(0); // the GUI thread, meanwhile
    for (std::thread& t : plain)
        t.join();
    // Each QThread is waited for before it is deleted, because a QThread must not be destroyed
    // while it still runs.
    for (QThread* t : qtThreads) {
        t->wait();
        delete t;
    }
    // The capture is ended only after every thread has stopped, so it holds every message they
    // produced.
    messages.reset();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store().countRecords(0, QString()), (kWorkers + 1) * kPerThread);
    for (int t = 0; t <= kWorkers; ++t)
        EXPECT_EQ(store().countRecords(0, QStringLiteral("t%1").arg(t)), kPerThread);
    EXPECT_TRUE(threadComplaints().isEmpty()) << threadComplaints().join('\n').toStdString();
    // The workers' connections went with their threads.
    EXPECT_EQ(QSqlDatabase::connectionNames(),
              QStringList{QLatin1String(QSqlDatabase::defaultConnection)});
}

} // namespace
