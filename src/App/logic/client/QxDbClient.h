#pragma once

#include "logic/client/RecordDataVO.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <atomic>

class QSqlDatabase;
class QThread;

/// The local record store: the SQLite file "db/record.db" under the data root with its one
/// table "t_record" of `RecordDataVO` rows. Any thread may call it: the GUI thread works on
/// Qt's default connection, every other thread on a connection of its own to the same file,
/// and the operations run one at a time. None throws; a failure is logged and gives the
/// neutral result (false, 0, no rows, the record unchanged).
class QxDbClient {
public:
    static QxDbClient* instance();
    ~QxDbClient();

    /// Creates the table when it does not exist; an existing table keeps its rows.
    bool createTable();
    /// Rows of the flag that pass the keyword filter; 0 on failure.
    qint64 countRecords(int deleteFlag, const QString& keyword);
    /// One page of those rows, newest first. pageSize <= 0 gives none; pageNo <= 0 is page 1.
    bool fetchRecordPage(QList<RecordDataVO>& records, int pageSize, int pageNo, int deleteFlag,
                         const QString& keyword);
    /// Fills the record from the first row of that creation time; without one it is left as
    /// it was and the result is false.
    bool fetchByCreateTime(RecordDataVO& record, qint64 createTime);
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

    /// The text of this thread's connection's last error; empty when there is none.
    QString lastErrorText();

    /// The database file.
    QString filePath() const { return m_filePath; }

private:
    QxDbClient();
    QxDbClient(const QxDbClient&) = delete;
    QxDbClient& operator=(const QxDbClient&) = delete;

    /// This thread's connection, made on its first use; call with m_mutex held.
    QSqlDatabase connection();
    QSqlDatabase openThreadConnection();
    /// The first row of the filter with its one bound value.
    bool fetchOne(RecordDataVO& record, const QString& filter, const QVariant& value);
    bool runStatement(const char* operation, const QString& sql, const QVariantList& values);
    bool isMainThread() const;

    QMutex m_mutex;
    QString m_filePath;
    QThread* m_mainThread = nullptr;
    std::atomic<int> m_nextConnection{0};
};
