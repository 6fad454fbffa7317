#include "logic/client/QxDbClient.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDebug>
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

/// A worker thread's connection; Qt deletes the holder as the thread ends, which closes and
/// removes the connection while that thread can still legally touch it.
class ThreadConnection {
public:
    explicit ThreadConnection(const QString& name) : m_name(name) {}
    ~ThreadConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QString name() const { return m_name; }

private:
    QString m_name;
};

QThreadStorage<ThreadConnection*>& threadConnections() {
    static QThreadStorage<ThreadConnection*> storage;
    return storage;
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

RecordDataVO recordFrom(const QSqlQuery& query) {
    RecordDataVO record;
    const auto& columns = RecordDataVO::columns();
    for (int i = 0; i < RecordDataVO::kColumnCount; ++i)
        columns[i].set(record, query.value(i));
    return record;
}

void bindAll(QSqlQuery& query, const QVariantList& values) {
    for (const QVariant& value : values)
        query.addBindValue(value);
}

} // namespace

QxDbClient* QxDbClient::instance() {
    static QxDbClient client;
    return &client;
}

QxDbClient::QxDbClient() {
    QCoreApplication* app = QCoreApplication::instance();
    m_mainThread = app ? app->thread() : QThread::currentThread();

    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    m_filePath = folder + QStringLiteral("/record.db");

    for (const QString& driver : QSqlDatabase::drivers())
        qDebug().noquote() << QStringLiteral("drivers : ") + driver;

    QSqlDatabase db;
    if (QSqlDatabase::contains(defaultConnectionName())) {
        db = QSqlDatabase::database(defaultConnectionName(), false);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_filePath);
        // The default connection is the GUI thread's, whichever thread asked first.
        if (db.driver() && db.driver()->thread() != m_mainThread)
            db.driver()->moveToThread(m_mainThread);
    }
    if (!db.isOpen() && !db.open()) {
        QLOG_DEBUG() << "无法打开数据库：" << db.lastError().text();
        return;
    }
    configure(db);
}

QxDbClient::~QxDbClient() {
    QMutexLocker lock(&m_mutex);
    if (!isMainThread())
        return;
    QSqlDatabase db = QSqlDatabase::database(defaultConnectionName(), false);
    if (db.isOpen())
        db.close();
}

bool QxDbClient::isMainThread() const {
    return QThread::currentThread() == m_mainThread;
}

QSqlDatabase QxDbClient::connection() {
    if (isMainThread()) {
        QSqlDatabase db = QSqlDatabase::database(defaultConnectionName(), false);
        if (db.isValid() && !db.isOpen() && db.open())
            configure(db);
        return db;
    }
    if (ThreadConnection* held = threadConnections().localData()) {
        QSqlDatabase db = QSqlDatabase::database(held->name(), false);
        if (db.isValid() && !db.isOpen() && db.open())
            configure(db);
        return db;
    }
    return openThreadConnection();
}

QSqlDatabase QxDbClient::openThreadConnection() {
    const QString name = QStringLiteral("record_store_%1").arg(m_nextConnection++);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(defaultConnectionName(), name);
    if (!db.isValid()) {
        // No default connection to copy (removed by someone else): open the file directly.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_filePath);
    }
    threadConnections().setLocalData(new ThreadConnection(name));
    if (!db.open()) {
        QLOG_DEBUG() << "无法打开数据库：" << db.lastError().text();
        return db;
    }
    configure(db);
    return db;
}

bool QxDbClient::runStatement(const char* operation, const QString& sql,
                              const QVariantList& values) {
    QSqlQuery query(connection());
    if (!query.prepare(sql)) {
        QLOG_WARN() << "record store" << operation << "failed:" << query.lastError().text();
        return false;
    }
    bindAll(query, values);
    if (!query.exec()) {
        QLOG_WARN() << "record store" << operation << "failed:" << query.lastError().text();
        return false;
    }
    return true;
}

QString QxDbClient::lastErrorText() {
    QMutexLocker lock(&m_mutex);
    const QSqlDatabase db = connection();
    if (!db.isValid())
        return QStringLiteral("no database connection");
    const QSqlError error = db.lastError();
    return error.type() == QSqlError::NoError ? QString() : error.text();
}

bool QxDbClient::createTable() {
    QStringList definitions;
    for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
        QString definition = QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.sqlType);
        if (qstrcmp(c.name, "id") == 0)
            definition += QStringLiteral(" PRIMARY KEY AUTOINCREMENT NOT NULL");
        definitions << definition;
    }
    const QString sql =
        QStringLiteral("CREATE TABLE IF NOT EXISTS t_record (%1)").arg(definitions.join(", "));

    QMutexLocker lock(&m_mutex);
    QSqlQuery query(connection());
    if (!query.exec(sql)) {
        QLOG_DEBUG() << "db is fail : " << query.lastError().text();
        return false;
    }
    QLOG_DEBUG() << "db is ok!";
    return true;
}

qint64 QxDbClient::countRecords(int deleteFlag, const QString& keyword) {
    QVariantList values;
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM t_record") + recordFilter(deleteFlag, keyword, values);
    QMutexLocker lock(&m_mutex);
    QSqlQuery query(connection());
    if (!query.prepare(sql)) {
        QLOG_WARN() << "record store count failed:" << query.lastError().text();
        return 0;
    }
    bindAll(query, values);
    if (!query.exec() || !query.next()) {
        QLOG_WARN() << "record store count failed:" << query.lastError().text();
        return 0;
    }
    return query.value(0).toLongLong();
}

bool QxDbClient::fetchRecordPage(QList<RecordDataVO>& records, int pageSize, int pageNo,
                                 int deleteFlag, const QString& keyword) {
    records.clear();
    // SQLite would read a negative limit as "no limit".
    if (pageSize <= 0)
        return true;
    const qint64 offset = (qint64(qMax(pageNo, 1)) - 1) * pageSize;
    QVariantList values;
    const QString sql = selectAll() + recordFilter(deleteFlag, keyword, values) +
                        QStringLiteral(" ORDER BY createTime DESC LIMIT ? OFFSET ?");
    values << pageSize << offset;

    QMutexLocker lock(&m_mutex);
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        QLOG_WARN() << "record store page failed:" << query.lastError().text();
        return false;
    }
    bindAll(query, values);
    if (!query.exec()) {
        QLOG_WARN() << "record store page failed:" << query.lastError().text();
        return false;
    }
    while (query.next())
        records.append(recordFrom(query));
    return true;
}

bool QxDbClient::fetchByCreateTime(RecordDataVO& record, qint64 createTime) {
    return fetchOne(record, QStringLiteral(" WHERE createTime = ? LIMIT 1"), createTime);
}

bool QxDbClient::fetchById(RecordDataVO& record, qint32 id) {
    return fetchOne(record, QStringLiteral(" WHERE id = ?"), id);
}

bool QxDbClient::fetchOne(RecordDataVO& record, const QString& filter, const QVariant& value) {
    const QString sql = selectAll() + filter;
    QMutexLocker lock(&m_mutex);
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        QLOG_WARN() << "record store fetch failed:" << query.lastError().text();
        return false;
    }
    query.addBindValue(value);
    if (!query.exec()) {
        QLOG_WARN() << "record store fetch failed:" << query.lastError().text();
        return false;
    }
    if (!query.next())
        return false;
    record = recordFrom(query);
    return true;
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
    return runStatement("update", sql, values);
}

bool QxDbClient::insert(RecordDataVO& record) {
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const RecordDataVO::Column& c : RecordDataVO::columns()) {
        if (qstrcmp(c.name, "id") == 0)
            continue;
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
        values << c.get(record);
    }
    const QString sql = QStringLiteral("INSERT INTO t_record (%1) VALUES (%2)")
                            .arg(names.join(", "), marks.join(", "));
    QMutexLocker lock(&m_mutex);
    QSqlQuery query(connection());
    if (!query.prepare(sql)) {
        QLOG_WARN() << "record store insert failed:" << query.lastError().text();
        return false;
    }
    bindAll(query, values);
    if (!query.exec()) {
        QLOG_WARN() << "record store insert failed:" << query.lastError().text();
        return false;
    }
    record.id = query.lastInsertId().toInt();
    return true;
}

bool QxDbClient::deleteByCreateTime(qint64 createTime) {
    QMutexLocker lock(&m_mutex);
    return runStatement("delete", QStringLiteral("DELETE FROM t_record WHERE createTime = ?"),
                        {createTime});
}

bool QxDbClient::execute(const QString& statement) {
    QMutexLocker lock(&m_mutex);
    return runStatement("statement", statement, {});
}
