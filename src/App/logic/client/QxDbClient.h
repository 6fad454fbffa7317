#pragma once

#include "logic/client/RecordDataVO.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QThread;
class RecordStatements;

/// The local record store: the SQLite file "db/record.db" under the data root with its one
/// table "t_record" of `RecordDataVO` rows. Any thread may call it: the GUI thread works on
/// Qt's default connection, every other thread on a connection of its own to the same file,
/// and the operations run one at a time. It opens ready to use: the table and its paging
/// index are made as the file is opened, on the connection of the thread that opens it, so
/// that no query of any thread finds the file without them. None throws; a failure is logged,
/// kept for lastErrorText and gives the neutral result (false, 0, no rows, the record
/// unchanged).
///
/// A file that SQLite finds to be no database, or malformed, is kept aside with its "-wal",
/// "-shm" and "-journal" files and a new, empty store is made in its place; the user is told
/// once (in a start that begins hidden, once the window is first shown). A write whose
/// statement found the damage is made again on the new store; an update writes its whole row
/// there. A file still in rollback-journal mode is checked before it is switched to the
/// write-ahead log, which would rewrite its header. A store
/// that is only busy, locked, read-only or unreadable is never moved: another instance of the
/// program may be holding it.
///
/// Pages are asked for by number, but listing them one after another must not cost more per
/// page as the table grows: the store remembers where the pages it served ended (the last
/// row's createTime and id) and seeks the next page from there through the index on
/// (deleteFlag, createTime) instead of skipping the rows before it. Rows of one createTime
/// come in falling id order, so pages found either way are the same. The counts behind the
/// pages are kept likewise; every write through the store forgets both (the program is the
/// file's only writer).
class QxDbClient {
public:
    static QxDbClient* instance();
    ~QxDbClient();

    /// Makes the table and its index again where they are missing (the file replaced while the
    /// program runs); an existing table keeps its rows. Logs whether the store is ready.
    bool createTable();
    /// Rows of the flag that pass the keyword filter; 0 on failure, when `ok` is set false.
    qint64 countRecords(int deleteFlag, const QString& keyword, bool* ok = nullptr);
    /// One page of those rows, newest first. pageSize <= 0 gives none; pageNo <= 0 is page 1.
    bool fetchRecordPage(QList<RecordDataVO>& records, int pageSize, int pageNo, int deleteFlag,
                         const QString& keyword);
    /// Fills the record from the first row of that creation time; without one it is left as
    /// it was and the result is false. `ok` tells a failed statement from a missing row.
    bool fetchByCreateTime(RecordDataVO& record, qint64 createTime, bool* ok = nullptr);
    /// Fills the record from the row of that id; without one it is left as it was and the
    /// result is false.
    bool fetchById(RecordDataVO& record, qint32 id);
    /// Writes every column to the row of the record's id; id 0 writes nothing.
    bool updateById(const RecordDataVO& record);
    /// Adds a row; the new id is written back into the record.
    bool insert(RecordDataVO& record);
    /// Removes every row of that creation time.
    bool deleteByCreateTime(qint64 createTime);
    /// A fixed statement of the program's own, without bound values.
    bool execute(const QString& statement);

    /// The text of the store's last failure (opening, making the table, a statement) since the
    /// table was last made; empty when there is none.
    QString lastErrorText();

    /// The database file.
    QString filePath() const { return m_filePath; }

private:
    QxDbClient();
    QxDbClient(const QxDbClient&) = delete;
    QxDbClient& operator=(const QxDbClient&) = delete;

    /// Where a served page ended: the rows of the filter before `position` (in page order)
    /// end with the row of (createTime, id).
    struct PageCursor {
        int deleteFlag = 0;
        QString keyword;
        qint64 position = 0;
        qint64 createTime = 0;
        qint32 id = 0;
    };
    struct CachedCount {
        int deleteFlag = 0;
        QString keyword;
        qint64 count = 0;
    };

    /// This thread's connection, made and opened on its first use; call with m_mutex held.
    QSqlDatabase connection();
    /// Opens a connection that is not open yet; false (logged and kept) when it does not open.
    bool openIfClosed(QSqlDatabase& db, RecordStatements& statements);
    /// This thread's prepared statement of that text, prepared on first use; null when it
    /// does not prepare (logged). Call with m_mutex held.
    QSqlQuery* statement(const char* operation, const QString& sql);
    RecordStatements* threadStatements();
    /// Page cursors and counts describe the rows as they were: a write forgets them.
    void forgetPages();
    void rememberPage(int deleteFlag, const QString& keyword, qint64 position,
                      const RecordDataVO& last);
    /// The cursor of the filter nearest before `offset`, or null.
    const PageCursor* cursorBefore(int deleteFlag, const QString& keyword, qint64 offset) const;
    /// The first row of the filter with its one bound value.
    bool fetchOne(RecordDataVO& record, const QString& filter, const QVariant& value, bool* ok);
    bool runStatement(const char* operation, const QString& sql, const QVariantList& values);
    bool isMainThread() const;

    /// Makes the table and the paging index where missing (also in files of older versions,
    /// which have the table without the index). Call with m_mutex held.
    bool makeTable(QSqlDatabase& db);
    /// Logs a failed operation and keeps its text for lastErrorText; an error that says the
    /// file is damaged is noted for renewIfDamaged. Call with m_mutex held.
    void fail(const char* operation, const QString& error);
    void fail(const char* operation, const QSqlError& error);
    /// After a failure that said the file is damaged: keeps it aside, opens a new file with the
    /// table and tells the user. True when the new store is ready. Call with m_mutex held and
    /// no statement of this thread running.
    bool renewIfDamaged();
    /// Runs renewIfDamaged as an operation ends, after its statement finished.
    class RenewOnExit;
    /// Runs the write; when its statement found the file damaged, renews the store and runs it
    /// once more there (`renewed` true), so that the row it was writing is not lost. Call with
    /// m_mutex held.
    bool againOnRenewal(const std::function<bool(bool renewed)>& write);
    /// The insert statement, the id included or assigned by the store. Call with m_mutex held.
    bool insertRow(RecordDataVO& record, bool withId);

    QMutex m_mutex;
    QString m_filePath;
    QString m_lastError;
    /// The GUI thread's statements; worker threads keep theirs beside their connections.
    std::unique_ptr<RecordStatements> m_mainStatements;
    std::vector<PageCursor> m_cursors;
    std::vector<CachedCount> m_counts;
    QThread* m_mainThread = nullptr;
    std::atomic<int> m_nextConnection{0};
    /// Counts the files the store has opened at its path: a connection made for an older one is
    /// closed and opened again before its next use, on its own thread.
    int m_fileGeneration = 0;
    int m_mainGeneration = 0;
    bool m_damaged = false;
    /// The damaged file could not be moved: it is not tried again.
    bool m_keepAsideFailed = false;
};
