// The record store as the program uses it (one operation, one statement, one lock at a time)
// against the same statements prepared once through the SQLite C API on the same file: what
// the Qt layer, the per-thread connection and the lock cost, as ratios.
//
// Order: 10,000 inserts; count and first/last page of 10, with and without a keyword; the
// whole list page by page as the record page asks for it (count and page) at 10,000 rows, then
// at 40,000. The C API writes its rows into a twin table of the same file, so both sides then
// read the same rows of "t_record"; its listing pages with OFFSET, as plain SQL would.
// Both sides run on one thread. The ratio lines at the end name the anchor of each.
#include "logic/client/QxDbClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 10000;
constexpr int kPageSize = 10;
const char* const kKeyword = "%meeting%";

sqlite3* g_peer = nullptr;

/// Figures for the ratio lines, from the last run of each benchmark.
struct Figures {
    double storeInsertsPerSecond = 0;
    double peerInsertsPerSecond = 0;
    std::map<int, double> storeListSeconds; // by rows
    std::map<int, double> peerListSeconds;
};
Figures g_figures;

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

RecordDataVO benchRecord(int i) {
    RecordDataVO record;
    record.createTime = 1700000000 + i;
    record.title = i % 3 ? QStringLiteral("meeting %1").arg(i) : QStringLiteral("call %1").arg(i);
    record.content = QStringLiteral("[{\"role\":\"Me\",\"text\":\"line %1\",\"time\":1}]").arg(i);
    record.duration = QString::number(i % 3600);
    record.status = 2;
    return record;
}

/// Runs a prepared peer statement to its end, counting the rows it gives.
int stepAll(sqlite3_stmt* statement) {
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            sqlite3_column_text(statement, c); // read every column, as the store does
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(g_peer, sql, -1, &statement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "peer prepare failed: %s\n", sqlite3_errmsg(g_peer));
    return statement;
}

void report(benchmark::State& state, int operations, double store, double peer) {
    state.counters["store_ops_per_s"] = store > 0 ? operations / store : 0;
    state.counters["peer_ops_per_s"] = peer > 0 ? operations / peer : 0;
    state.counters["ratio"] = peer > 0 ? store / peer : 0;
}

/// The store's inserts and the peer's, in alternating pieces of 500 so that neither side
/// always meets a fresh write-ahead log or a cold cache; each side's times are summed.
void insertRecords(benchmark::State& state) {
    constexpr int kPiece = 500;
    QxDbClient* store = QxDbClient::instance();
    double storeSecs = 0;
    double peerSecs = 0;
    for (auto _ : state) {
        sqlite3_stmt* insert = prepare(
            "INSERT INTO t_record_peer (duration, content, code, filePath, createTime, title, "
            "attendees, summary, deleteFlag, ossPath, status) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        for (int from = 0; from < kRecords; from += kPiece) {
            storeSecs += secondsOf([&] {
                for (int i = from; i < from + kPiece; ++i) {
                    RecordDataVO record = benchRecord(i);
                    store->insert(record);
                }
            });
            peerSecs += secondsOf([&] {
                for (int i = from; i < from + kPiece; ++i) {
                    const RecordDataVO r = benchRecord(i);
                    const std::string duration = r.duration.toStdString();
                    const std::string content = r.content.toStdString();
                    const std::string title = r.title.toStdString();
                    const std::string attendees = r.attendees.toStdString();
                    const std::string summary = r.summary.toStdString();
                    const std::string code = r.code.toStdString();
                    const std::string filePath = r.filePath.toStdString();
                    const std::string ossPath = r.ossPath.toStdString();
                    // Parameters in the statement's column order, each from its own member.
                    sqlite3_bind_text(insert, 1, duration.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 2, content.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 3, code.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 4, filePath.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int64(insert, 5, r.createTime);
                    sqlite3_bind_text(insert, 6, title.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 7, attendees.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 8, summary.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int(insert, 9, r.deleteFlag);
                    sqlite3_bind_text(insert, 10, ossPath.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int(insert, 11, r.status);
                    sqlite3_step(insert);
                    sqlite3_reset(insert);
                }
            });
        }
        sqlite3_finalize(insert);
    }
    report(state, kRecords, storeSecs, peerSecs);
    g_figures.storeInsertsPerSecond = storeSecs > 0 ? kRecords / storeSecs : 0;
    g_figures.peerInsertsPerSecond = peerSecs > 0 ? kRecords / peerSecs : 0;
}

/// One read of the store against its peer statement, repeated.
void readCase(benchmark::State& state, const std::function<void()>& storeRead, const char* sql,
              const std::function<void(sqlite3_stmt*)>& bind) {
    constexpr int kRepeats = 200;
    sqlite3_stmt* statement = prepare(sql);
    double storeSecs = 0;
    double peerSecs = 0;
    for (auto _ : state) {
        storeSecs += secondsOf([&] {
            for (int i = 0; i < kRepeats; ++i)
                storeRead();
        });
        peerSecs += secondsOf([&] {
            for (int i = 0; i < kRepeats; ++i) {
                bind(statement);
                stepAll(statement);
            }
        });
    }
    sqlite3_finalize(statement);
    report(state, kRepeats * int(state.iterations()), storeSecs, peerSecs);
}

const char* const kCountSql = "SELECT COUNT(*) FROM t_record WHERE deleteFlag = ?";
const char* const kCountKeySql = "SELECT COUNT(*) FROM t_record WHERE deleteFlag = ? AND "
                                 "(title LIKE ? OR summary LIKE ?)";
const char* const kPageSql =
    "SELECT id, duration, content, code, filePath, createTime, title, attendees, summary, "
    "deleteFlag, ossPath, status FROM t_record WHERE deleteFlag = ? "
    "ORDER BY createTime DESC LIMIT ? OFFSET ?";
const char* const kPageKeySql =
    "SELECT id, duration, content, code, filePath, createTime, title, attendees, summary, "
    "deleteFlag, ossPath, status FROM t_record WHERE deleteFlag = ? AND "
    "(title LIKE ? OR summary LIKE ?) ORDER BY createTime DESC LIMIT ? OFFSET ?";

void bindKeyword(sqlite3_stmt* s) {
    sqlite3_bind_int(s, 1, 0);
    sqlite3_bind_text(s, 2, kKeyword, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, kKeyword, -1, SQLITE_STATIC);
}

void countAll(benchmark::State& state) {
    readCase(
        state, [] { QxDbClient::instance()->countRecords(0, QString()); }, kCountSql,
        [](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, 0); });
}

void countKeyword(benchmark::State& state) {
    readCase(
        state, [] { QxDbClient::instance()->countRecords(0, QStringLiteral("meeting")); },
        kCountKeySql, bindKeyword);
}

void page(benchmark::State& state, bool keyword, bool last) {
    const QString key = keyword ? QStringLiteral("meeting") : QString();
    const int rows = keyword ? QxDbClient::instance()->countRecords(0, key) : kRecords;
    const int pageNo = last ? (rows + kPageSize - 1) / kPageSize : 1;
    readCase(
        state,
        [&] {
            QList<RecordDataVO> records;
            QxDbClient::instance()->fetchRecordPage(records, kPageSize, pageNo, 0, key);
        },
        keyword ? kPageKeySql : kPageSql,
        [&](sqlite3_stmt* s) {
            int next = 2;
            sqlite3_bind_int(s, 1, 0);
            if (keyword) {
                bindKeyword(s);
                next = 4;
            }
            sqlite3_bind_int(s, next, kPageSize);
            sqlite3_bind_int64(s, next + 1, qint64(pageNo - 1) * kPageSize);
        });
}

/// Brings "t_record" to that many rows through the store, as the program would write them.
void fillTo(int rows) {
    QxDbClient* store = QxDbClient::instance();
    for (qint64 have = store->countRecords(0, QString()); have < rows; ++have) {
        RecordDataVO record = benchRecord(int(have));
        store->insert(record);
    }
}

/// Every page of the list, first to last, as the record page asks: the count, then the page.
void listAllPages(benchmark::State& state) {
    const int rows = int(state.range(0));
    fillTo(rows);
    const int pages = rows / kPageSize;
    sqlite3_stmt* count = prepare(kCountSql);
    sqlite3_stmt* statement = prepare(kPageSql);
    double storeSecs = 0;
    double peerSecs = 0;
    for (auto _ : state) {
        storeSecs += secondsOf([&] {
            for (int p = 1; p <= pages; ++p) {
                QList<RecordDataVO> records;
                QxDbClient::instance()->countRecords(0, QString());
                QxDbClient::instance()->fetchRecordPage(records, kPageSize, p, 0, QString());
            }
        });
        peerSecs += secondsOf([&] {
            for (int p = 1; p <= pages; ++p) {
                sqlite3_bind_int(count, 1, 0);
                stepAll(count);
                sqlite3_bind_int(statement, 1, 0);
                sqlite3_bind_int(statement, 2, kPageSize);
                sqlite3_bind_int64(statement, 3, qint64(p - 1) * kPageSize);
                stepAll(statement);
            }
        });
    }
    sqlite3_finalize(statement);
    sqlite3_finalize(count);
    report(state, pages * int(state.iterations()), storeSecs, peerSecs);
    g_figures.storeListSeconds[rows] = storeSecs / double(state.iterations());
    g_figures.peerListSeconds[rows] = peerSecs / double(state.iterations());
}

void printRatios() {
    const Figures& f = g_figures;
    if (f.peerInsertsPerSecond > 0)
        std::printf("inserts/s, store (1 thread) %.0f, anchor sqlite3 C API prepared statement "
                    "(1 thread) %.0f: ratio %.2f (goal >= 0.90)\n",
                    f.storeInsertsPerSecond, f.peerInsertsPerSecond,
                    f.storeInsertsPerSecond / f.peerInsertsPerSecond);
    const auto small = f.storeListSeconds.find(kRecords);
    const auto large = f.storeListSeconds.find(4 * kRecords);
    if (small != f.storeListSeconds.end() && large != f.storeListSeconds.end() &&
        small->second > 0) {
        std::printf("every page, %d rows over %d rows, store (1 thread): %.3f s / %.3f s, "
                    "ratio %.2f (goal <= 5.00 for 4x the rows)\n",
                    large->first, small->first, large->second, small->second,
                    large->second / small->second);
        const double peerSmall = f.peerListSeconds.at(kRecords);
        const double peerLarge = f.peerListSeconds.at(4 * kRecords);
        if (peerSmall > 0)
            std::printf("every page, %d rows over %d rows, anchor sqlite3 C API OFFSET pages "
                        "(1 thread): %.3f s / %.3f s, ratio %.2f\n",
                        4 * kRecords, kRecords, peerLarge, peerSmall, peerLarge / peerSmall);
    }
    for (const auto& entry : f.storeListSeconds) {
        const double peer = f.peerListSeconds.at(entry.first);
        if (peer > 0)
            std::printf("every page of %d rows, store (1 thread) over anchor sqlite3 C API OFFSET "
                        "pages (1 thread): time ratio %.2f\n",
                        entry.first, entry.second / peer);
    }
}

} // namespace

BENCHMARK(insertRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(countAll)->Unit(benchmark::kMillisecond);
BENCHMARK(countKeyword)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, first_plain, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, last_plain, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, first_keyword, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, last_keyword, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK(listAllPages)
    ->Arg(kRecords)
    ->Arg(4 * kRecords)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The store lives under the data root: keep the bench's file out of the user's.
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    QxDbClient* store = QxDbClient::instance();
    store->createTable();
    std::printf("store file: %s\n", qPrintable(store->filePath()));

    if (sqlite3_open_v2(store->filePath().toUtf8().constData(), &g_peer, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "peer cannot open the store\n");
        return 1;
    }
    sqlite3_exec(g_peer,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000;"
                 "CREATE TABLE IF NOT EXISTS t_record_peer (id INTEGER PRIMARY KEY "
                 "AUTOINCREMENT NOT NULL, duration TEXT, content TEXT, code TEXT, filePath TEXT, "
                 "createTime INTEGER, title TEXT, attendees TEXT, summary TEXT, deleteFlag "
                 "INTEGER, ossPath TEXT, status INTEGER);"
                 // The store's table has this index; the twin keeps it up as well.
                 "CREATE INDEX IF NOT EXISTS t_record_peer_page ON t_record_peer "
                 "(deleteFlag, createTime)",
                 nullptr, nullptr, nullptr);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    benchmark::Shutdown();
    sqlite3_close(g_peer);
    return 0;
}
