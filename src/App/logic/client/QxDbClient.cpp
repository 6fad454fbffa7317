#include "logic/client/QxDbClient.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/OwnFiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QThreadStorage>

namespace {

QString defaultConnectionName() {
    return QLatin1String(QSqlDatabase::defaultConnection);
}

/// SQLite's result codes for a file that is no database and for a malformed one; an extended
/// code carries its primary code in the low byte. Busy, locked, read-only and I/O errors are
/// none of these: such a file may be sound and held by another instance.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool saysFileDamaged(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

/// How long the notice of a renewed store stays.
constexpr int kRenewedNoticeMs = 6000;

} // namespace

/// Statements of one connection, prepared once and run again with new values: preparing
/// costs about as much as running a small statement. Cleared before the connection closes.
class RecordStatements {
public:
    QSqlQuery* find(const QString& sql) {
        auto it = m_queries.find(sql);
        return it == m_queries.end() ? nullptr : &it.value();
    }
    QSqlQuery* add(const QString& sql, const QSqlQuery& query) {
        return &m_queries.insert(sql, query).value();
    }
    void clear() { m_queries.clear(); }

private:
    QHash<QString, QSqlQuery> m_queries;
};

namespace {

/// A worker thread's connection; Qt deletes the holder as the thread ends, which closes and
/// removes the connection while that thread can still legally touch it.
class ThreadConnection {
public:
    explicit ThreadConnection(const QString& name) : m_name(name) {}
    ~ThreadConnection() {
        statements.clear();
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QString name() const { return m_name; }
    RecordStatements statements;
    /// The store's file generation this connection was opened for.
    int generation = 0;

private:
    QString m_name;
};

QThreadStorage<ThreadConnection*>& threadConnections() {
    static QThreadStorage<ThreadConnection*> storage;
    return storage;
}

/// Whether the file is an SQLite database in rollback-journal mode: its header's read and
/// write versions (bytes 18 and 19) are 1 there and 2 in write-ahead-log mode.
bool inRollbackMode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return false;
    return header.at(18) == 1 || header.at(19) == 1;
}

/// Settings each connection gets: the write-ahead log keeps readers and a writer apart and
/// survives a killed process; another process holding the file is waited for, not failed.
void configure(QSqlDatabase& db) {
    static const char* const pragmas[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                          "PRAGMA busy_timeout=5000"};
    for (const char* pragma : pragmas) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(pragma)))
            QLOG_WARN() << pragma << "failed:" << query.lastError().text();
    }
}

QString columnList() {
    QStringList names;
    for (const RecordDataVO::Column& c : RecordDataVO::columns())
        names << QLatin1String(c.name);
    return names.join(QLatin1String(", "));
}

QString selectAll() {
    return QStringLiteral("SELECT %1 FROM t_record").arg(columnList());
}

/// The record filter and its bound values; the keyword only ever travels as a bound value.
QString recordFilter(int deleteFlag, const QString& keyword, QVariantList& values) {
    QString where = QStringLiteral(" WHERE deleteFlag = ?");
    values << deleteFlag;
    if (!keyword.isEmpty()) {
        where += QStringLiteral(" AND (title LIKE ? OR summary LIKE ?)");
        const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
        values << pattern << pattern;
    }
    return where;
}

/// Pages list newest first; rows of one createTime by falling id, so that every way of
/// finding a page gives the same rows. The index below serves both the order and the seek.
const char* const kPageOrder = " ORDER BY createTime DESC, id DESC LIMIT ? OFFSET ?";
/// After (createTime, id) of the row before the page, in page order: the first condition is
/// a range the index can seek to, the second only sorts out the rows of that one createTime.
const char* const kAfterCursor = " AND createTime <= ? AND (createTime < ? OR id < ?)";
const char* const kPageIndex = "CREATE INDEX IF NOT EXISTS t_record_deleteFlag_createTime ON "
                               "t_record (deleteFlag, createTime)";
/// Enough for a few page views and searches listing at once.
constexpr std::size_t kMaxCursors = 16;

RecordDataVO recordFrom(const QSqlQuery& query) {
    RecordDataVO record;
    const auto& columns = RecordDataVO::columns();
    for (int i = 0; i < RecordDataVO::kColumnCount; ++i)
        columns[i].set(record, query.value(i));
    return record;
}

// The SQLite driver pairs a lone surrogate with whatever follows it, which changes the text:
// every text bound goes in as valid Unicode.
QVariant storable(const QVariant& value) {
    if (value.type() == QVariant::String)
        return AppHelper::validUnicode(value.toString());
    return value;
}

void bindAll(QSqlQuery& query, const QVariantList& values) {
    for (const QVariant& value : values)
        query.addBindValue(storable(value));
}

} // namespace

QxDbClient* QxDbClient::instance() {
    static QxDbClient client;
    return &client;
}

QxDbClient::QxDbClient() : m_mainStatements(std::make_unique<RecordStatements>()) {
    QCoreApplication* app = QCoreApplication::instance();
    m_mainThread = app ? app->thread() : QThread::currentThread();

    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    m_filePath = folder + QStringLiteral("/record.db");

    for (const QString& driver : QSqlDatabase::drivers())
        qDebug().noquote() << QStringLiteral("drivers : ") + driver;

    // Whichever thread comes first opens the file on its own connection and makes the table
    // there: the GUI thread's connection is made on the GUI thread, when it first needs it.
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = connection();
    // A file found damaged before it was opened for use is renewed as well.
    const bool ready = db.isOpen() && makeTable(db);
    if (!ready && (db.isOpen() || m_damaged) && !renewIfDamaged())
        QLOG_WARN() << "record store: the table could not be made:" << m_lastError;
}

QxDbClient::~QxDbClient() {
    QMutexLocker lock(&m_mutex);
    if (!isMainThread() || !QSqlDatabase::contains(defaultConnectionName()))
        return;
    m_mainStatements->clear();
    QSqlDatabase db = QSqlDatabase::database(defaultConnectionName(), false);
    if (db.isOpen())
        db.close();
}

bool QxDbClient::isMainThread() const {
    return QThread::currentThread() == m_mainThread;
}

void QxDbClient::fail(const char* operation, const QString& error) {
    m_lastError = error;
    QLOG_WARN() << "record store" << operation << "failed:" << error;
}

void QxDbClient::fail(const char* operation, const QSqlError& error) {
    if (saysFileDamaged(error))
        m_damaged = true;
    fail(operation, error.text());
}

class QxDbClient::RenewOnExit {
public:
    explicit RenewOnExit(QxDbClient& client) : m_client(client) {}
    ~RenewOnExit() { m_client.renewIfDamaged(); }
    RenewOnExit(const RenewOnExit&) = delete;
    RenewOnExit& operator=(const RenewOnExit&) = delete;

private:
    QxDbClient& m_client;
};

bool QxDbClient::renewIfDamaged() {
    if (!m_damaged)
        return false;
    m_damaged = false;
    if (m_keepAsideFailed)
        return false;
    QLOG_ERROR() << "record store: the file" << m_filePath << "is damaged (" << m_lastError
                 << "); it is kept aside and a new store is made";
    // Moved while this thread's connection still has it open: SQLite leaves a database that
    // was moved as it is when it closes, where it would otherwise fold its "-wal" into it and
    // delete the "-wal" and "-shm" by name, which by then may be the new file's.
    // A rollback journal left beside it belongs to it: beside the new file it would be played
    // back into it.
    const QString kept = OwnFiles::keepAside(
        m_filePath, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
    if (kept.isEmpty()) {
        m_keepAsideFailed = true;
        QLOG_ERROR() << "record store: the damaged file stays where it is; no record can be kept"
                     << "until it is moved";
        // Once: the list only says that it failed.
        Toast::instance()->showWhenAllowed(
            2,
            LangHelper::getUIString(
                QStringLiteral("record_store_unreplaceable"),
                QStringLiteral("录音记录文件 %1 已损坏，且其所在文件夹不可写，无法替换。"
                               "移走该文件之前，无法列出或保存录音记录"))
                .arg(QDir::toNativeSeparators(m_filePath)),
            kRenewedNoticeMs);
        return false;
    }
    ++m_fileGeneration;
    QSqlDatabase db = connection();
    if (!db.isOpen() || !makeTable(db)) {
        QLOG_ERROR() << "record store: the new file could not be made ready:" << m_lastError;
        return false;
    }
    QLOG_INFO() << "record store: a new store was made at" << m_filePath << "; the old one is"
                << kept;
    // A start that begins hidden opens the store before its window is first shown.
    Toast::instance()->showWhenAllowed(
        1,
        LangHelper::getUIString(
            QStringLiteral("record_store_renewed"),
            QStringLiteral("录音记录文件已损坏，已另存为 %1，并新建了空的记录文件"))
            .arg(QFileInfo(kept).fileName()),
        kRenewedNoticeMs);
    return true;
}

bool QxDbClient::makeTable(QSqlDatabase& db) {
    static const QString table = [] {
        QStringList definitions;
        for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
            QString definition =
                QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.sqlType);
            if (qstrcmp(c.name, "id") == 0)
                definition += QStringLiteral(" PRIMARY KEY AUTOINCREMENT NOT NULL");
            definitions << definition;
        }
        return QStringLiteral("CREATE TABLE IF NOT EXISTS t_record (%1)")
            .arg(definitions.join(", "));
    }();
    forgetPages();
    for (const QString& sql : {table, QString::fromLatin1(kPageIndex)}) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            m_lastError = query.lastError().text();
            m_damaged = m_damaged || saysFileDamaged(query.lastError());
            return false;
        }
    }
    m_lastError.clear();
    return true;
}

QSqlDatabase QxDbClient::connection() {
    if (isMainThread()) {
        if (!QSqlDatabase::contains(defaultConnectionName())) {
            QSqlDatabase added = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            added.setDatabaseName(m_filePath);
        }
        // One that someone else made is taken as it is, with its file.
        QSqlDatabase db = QSqlDatabase::database(defaultConnectionName(), false);
        if (m_mainGeneration != m_fileGeneration) {
            m_mainGeneration = m_fileGeneration;
            m_mainStatements->clear();
            if (db.isOpen())
                db.close();
        }
        openIfClosed(db, *m_mainStatements);
        return db;
    }
    ThreadConnection* held = threadConnections().localData();
    if (!held) {
        const QString name = QStringLiteral("record_store_%1").arg(m_nextConnection++);
        // The GUI thread's file when it has its connection already: a copy by name is made
        // without touching that connection, which belongs to the GUI thread.
        QSqlDatabase made = QSqlDatabase::cloneDatabase(defaultConnectionName(), name);
        if (!made.isValid()) {
            made = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            made.setDatabaseName(m_filePath);
        }
        held = new ThreadConnection(name);
        held->generation = m_fileGeneration;
        threadConnections().setLocalData(held);
    }
    QSqlDatabase db = QSqlDatabase::database(held->name(), false);
    if (held->generation != m_fileGeneration) {
        held->generation = m_fileGeneration;
        held->statements.clear();
        if (db.isOpen())
            db.close();
    }
    openIfClosed(db, held->statements);
    return db;
}

bool QxDbClient::openIfClosed(QSqlDatabase& db, RecordStatements& statements) {
    if (!db.isValid()) {
        fail("open", QStringLiteral("no database connection"));
        return false;
    }
    if (db.isOpen())
        return true;
    if (!db.open()) {
        m_lastError = db.lastError().text();
        m_damaged = m_damaged || saysFileDamaged(db.lastError());
        QLOG_DEBUG() << "无法打开数据库：" << m_lastError;
        return false;
    }
    statements.clear();
    // The switch to the write-ahead log rewrites the header of a file still in rollback mode
    // (one of an older version, or one put in its place): such a file is checked first, so
    // that a damaged one is kept aside as the user had it.
    if (inRollbackMode(db.databaseName())) {
        QSqlQuery check(db);
        const bool ran = check.exec(QStringLiteral("PRAGMA quick_check"));
        const QString verdict = ran && check.next() ? check.value(0).toString() : QString();
        check.finish();
        if (ran ? verdict != QLatin1String("ok") : saysFileDamaged(check.lastError())) {
            m_lastError = ran ? verdict : check.lastError().text();
            m_damaged = true;
            check = QSqlQuery();
            db.close();
            QLOG_WARN() << "record store: the file in rollback-journal mode is damaged:"
                        << m_lastError;
            return false;
        }
    }
    configure(db);
    return true;
}

RecordStatements* QxDbClient::threadStatements() {
    if (isMainThread())
        return m_mainStatements.get();
    ThreadConnection* held = threadConnections().localData();
    return held ? &held->statements : nullptr;
}

QSqlQuery* QxDbClient::statement(const char* operation, const QString& sql) {
    const QSqlDatabase db = connection(); // first, so that this thread's cache exists
    RecordStatements* statements = threadStatements();
    if (!statements)
        return nullptr;
    if (QSqlQuery* cached = statements->find(sql))
        return cached;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        // Not kept: the statement may prepare once the table is made again.
        fail(operation, query.lastError());
        return nullptr;
    }
    return statements->add(sql, query);
}

bool QxDbClient::runStatement(const char* operation, const QString& sql,
                              const QVariantList& values) {
    forgetPages();
    QSqlQuery* query = statement(operation, sql);
    if (!query)
        return false;
    bindAll(*query, values);
    const bool ran = query->exec();
    if (!ran)
        fail(operation, query->lastError());
    query->finish();
    return ran;
}

QString QxDbClient::lastErrorText() {
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

bool QxDbClient::createTable() {
    QMutexLocker lock(&m_mutex);
    QSqlDatabase db = connection();
    const bool made = (db.isOpen() && makeTable(db)) || renewIfDamaged();
    if (made)
        QLOG_DEBUG() << "db is ok!";
    else
        QLOG_DEBUG() << "db is fail : " << m_lastError;
    return made;
}

void QxDbClient::forgetPages() {
    m_cursors.clear();
    m_counts.clear();
}

void QxDbClient::rememberPage(int deleteFlag, const QString& keyword, qint64 position,
                              const RecordDataVO& last) {
    PageCursor cursor;
    cursor.deleteFlag = deleteFlag;
    cursor.keyword = keyword;
    cursor.position = position;
    cursor.createTime = last.createTime;
    cursor.id = last.id;
    for (PageCursor& known : m_cursors) {
        if (known.position == position && known.deleteFlag == deleteFlag &&
            known.keyword == keyword) {
            known = cursor;
            return;
        }
    }
    // The oldest goes first: a listing walks forward, so its newest cursor is the one it needs.
    if (m_cursors.size() >= kMaxCursors)
        m_cursors.erase(m_cursors.begin());
    m_cursors.push_back(cursor);
}

const QxDbClient::PageCursor* QxDbClient::cursorBefore(int deleteFlag, const QString& keyword,
                                                       qint64 offset) const {
    const PageCursor* best = nullptr;
    for (const PageCursor& cursor : m_cursors) {
        if (cursor.deleteFlag == deleteFlag && cursor.keyword == keyword &&
            cursor.position <= offset && (!best || cursor.position > best->position))
            best = &cursor;
    }
    return best;
}

qint64 QxDbClient::countRecords(int deleteFlag, const QString& keyword, bool* ok) {
    bool unused = false;
    bool& counted = ok ? *ok : unused;
    counted = false;
    QVariantList values;
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM t_record") + recordFilter(deleteFlag, keyword, values);
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    // A listing counts before each page: without this, every page would cost the whole table.
    for (const CachedCount& known : m_counts) {
        if (known.deleteFlag == deleteFlag && known.keyword == keyword) {
            counted = true;
            return known.count;
        }
    }
    QSqlQuery* query = statement("count", sql);
    if (!query)
        return 0;
    bindAll(*query, values);
    if (!query->exec() || !query->next()) {
        fail("count", query->lastError());
        query->finish();
        return 0;
    }
    const qint64 count = query->value(0).toLongLong();
    query->finish();
    counted = true;
    if (m_counts.size() >= kMaxCursors)
        m_counts.erase(m_counts.begin());
    m_counts.push_back({deleteFlag, keyword, count});
    return count;
}

bool QxDbClient::fetchRecordPage(QList<RecordDataVO>& records, int pageSize, int pageNo,
                                 int deleteFlag, const QString& keyword) {
    records.clear();
    // SQLite would read a negative limit as "no limit".
    if (pageSize <= 0)
        return true;
    const qint64 offset = (qint64(qMax(pageNo, 1)) - 1) * pageSize;
    QVariantList values;
    QString sql = selectAll() + recordFilter(deleteFlag, keyword, values);

    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    if (const PageCursor* cursor = cursorBefore(deleteFlag, keyword, offset)) {
        sql += QLatin1String(kAfterCursor);
        values << cursor->createTime << cursor->createTime << cursor->id;
        values << pageSize << offset - cursor->position;
    } else {
        values << pageSize << offset;
    }
    sql += QLatin1String(kPageOrder);

    QSqlQuery* query = statement("page", sql);
    if (!query)
        return false;
    bindAll(*query, values);
    if (!query->exec()) {
        fail("page", query->lastError());
        query->finish();
        return false;
    }
    while (query->next())
        records.append(recordFrom(*query));
    query->finish();
    if (!records.isEmpty())
        rememberPage(deleteFlag, keyword, offset + records.size(), records.last());
    return true;
}

bool QxDbClient::fetchByCreateTime(RecordDataVO& record, qint64 createTime, bool* ok) {
    return fetchOne(record, QStringLiteral(" WHERE createTime = ? LIMIT 1"), createTime, ok);
}

bool QxDbClient::fetchById(RecordDataVO& record, qint32 id) {
    return fetchOne(record, QStringLiteral(" WHERE id = ?"), id, nullptr);
}

bool QxDbClient::fetchOne(RecordDataVO& record, const QString& filter, const QVariant& value,
                          bool* ok) {
    bool unused = false;
    bool& ran = ok ? *ok : unused;
    ran = false;
    const QString sql = selectAll() + filter;
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    QSqlQuery* query = statement("fetch", sql);
    if (!query)
        return false;
    query->addBindValue(storable(value));
    if (!query->exec()) {
        fail("fetch", query->lastError());
        query->finish();
        return false;
    }
    ran = true;
    const bool found = query->next();
    if (found)
        record = recordFrom(*query);
    query->finish();
    return found;
}

bool QxDbClient::updateById(const RecordDataVO& record) {
    if (record.id == 0)
        return false;
    QStringList assignments;
    QVariantList values;
    for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
        if (qstrcmp(c.name, "id") == 0)
            continue;
        assignments << QLatin1String(c.name) + QStringLiteral(" = ?");
        values << c.get(record);
    }
    values << record.id;
    const QString sql =
        QStringLiteral("UPDATE t_record SET %1 WHERE id = ?").arg(assignments.join(", "));
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    return againOnRenewal([&](bool renewed) {
        // The new store is empty: the row is written whole, under its id.
        if (renewed) {
            RecordDataVO row = record;
            return insertRow(row, true);
        }
        return runStatement("update", sql, values);
    });
}

bool QxDbClient::insert(RecordDataVO& record) {
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    return againOnRenewal([&](bool) { return insertRow(record, false); });
}

bool QxDbClient::insertRow(RecordDataVO& record, bool withId) {
    const auto sqlOf = [](bool id) {
        QStringList names;
        QStringList marks;
        for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
            if (!id && qstrcmp(c.name, "id") == 0)
                continue;
            names << QLatin1String(c.name);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO t_record (%1) VALUES (%2)")
            .arg(names.join(", "), marks.join(", "));
    };
    static const QString withoutIdSql = sqlOf(false);
    static const QString withIdSql = sqlOf(true);
    forgetPages();
    QSqlQuery* query = statement("insert", withId ? withIdSql : withoutIdSql);
    if (!query)
        return false;
    int position = 0;
    for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
        if (withId || qstrcmp(c.name, "id") != 0)
            query->bindValue(position++, storable(c.get(record)));
    }
    const bool ran = query->exec();
    if (ran)
        record.id = query->lastInsertId().toInt();
    else
        fail("insert", query->lastError());
    query->finish();
    return ran;
}

bool QxDbClient::againOnRenewal(const std::function<bool(bool renewed)>& write) {
    if (write(false))
        return true;
    if (!m_damaged || !renewIfDamaged())
        return false;
    QLOG_INFO() << "record store: the write that found the damage is made again on the new store";
    return write(true);
}

bool QxDbClient::deleteByCreateTime(qint64 createTime) {
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    return againOnRenewal([&](bool) {
        return runStatement("delete", QStringLiteral("DELETE FROM t_record WHERE createTime = ?"),
                            {createTime});
    });
}

bool QxDbClient::execute(const QString& statement) {
    QMutexLocker lock(&m_mutex);
    const RenewOnExit renew(*this);
    return againOnRenewal([&](bool) {
        forgetPages();
        // The program's fixed statements run once in a while: not worth a prepared copy.
        QSqlQuery query(connection());
        const bool ran = query.exec(statement);
        if (!ran)
            fail("statement", query.lastError());
        return ran;
    });
}
