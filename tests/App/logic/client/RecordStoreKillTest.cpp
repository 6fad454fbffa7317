// A process killed while it writes leaves the record store consistent, with every write it had
// seen committed still there.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Collects everything the children wrote on stdout across all runs: the database path, each
// committed id with its createTime, and the ids reported as updated. It is never cleared between
// runs, so the final checks cover the commits of every run.
struct Reported {
    QString dbPath;
    QMap<int, qint64> committed; // id -> createTime
    QSet<int> updated;
};

// Appends the new output to pending and consumes only complete lines, so a line split across two
// reads waits in pending until its newline arrives. "P <path>" sets the path, "C <id>
// <createTime>" adds a commit and "U <id>" marks an update; any other shape or field count is
// dropped. A repeated id in a "C" line replaces the earlier createTime.
void readLines(QProcess& child, Reported& reported, QByteArray& pending) {
    pending += child.readAllStandardOutput();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QList<QByteArray> parts = pending.left(end).split(' ');
        pending.remove(0, end + 1);
        if (parts.value(0) == "P")
            reported.dbPath = QString::fromUtf8(parts.value(1));
        else if (parts.value(0) == "C" && parts.size() == 3)
            reported.committed.insert(parts[1].toInt(), parts[2].toLongLong());
        else if (parts.value(0) == "U" && parts.size() == 2)
            reported.updated.insert(parts[1].toInt());
    }
}

TEST(RecordStoreKillTest, KilledWriterLeavesAConsistentStoreWithEveryCommittedRecord) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.path());
    env.insert(QStringLiteral("HOME"), root.path());
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/record_store_child");

    Reported reported;
    // Milliseconds after the child's first commit at which it is killed.
    const int killAfterMs[] = {0, 2, 7, 15, 40, 90};
    int run = 0;
    for (int delay : killAfterMs) {
        QProcess child;
        child.setProcessEnvironment(env);
        // Each run gets a distinct argument (run 1 gets 1000000, run 2 gets 2000000), and the
        // content check below rebuilds an updated row's text from createTime % 1000000.
        child.start(program, {QString::number(qint64(++run) * 1000000)});
        ASSERT_TRUE(child.waitForStarted(5000));
        QByteArray pending;
        const int before = reported.committed.size();
        QElapsedTimer waited;
        waited.start();
        // Waits up to 10 s for at least one new "C" line from this run, so each kill lands only
        // after the child has reported a commit.
        while (reported.committed.size() == before && waited.elapsed() < 10000) {
            child.waitForReadyRead(50);
            readLines(child, reported, pending);
        }
        ASSERT_GT(reported.committed.size(), before) << "run " << run << " made no record";
        if (delay > 0)
            QThread::msleep(delay);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(5000));
        // Lines the child wrote just before it died may still sit in the pipe; reading them here
        // makes those commits count too.
        readLines(child, reported, pending);
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "run " << run;
    }
    ASSERT_FALSE(reported.dbPath.isEmpty());

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(reported.dbPath);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // SQLite answers integrity_check with a single row "ok" when the file is sound.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA integrity_check")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("ok"));

        for (auto it = reported.committed.cbegin(); it != reported.committed.cend(); ++it) {
            QSqlQuery row(db);
            ASSERT_TRUE(row.prepare(
                QStringLiteral("SELECT createTime, status, content FROM t_record WHERE id = ?")));
            row.addBindValue(it.key());
            ASSERT_TRUE(row.exec());
            ASSERT_TRUE(row.next()) << "record " << it.key() << " lost";
            EXPECT_EQ(row.value(0).toLongLong(), it.value());
            if (reported.updated.contains(it.key())) {
                // For example, createTime 2000123 gives i = 123, so the row must hold status 2 and
                // "updated 123 " repeated 400 times.
                const qint64 i = it.value() % 1000000;
                EXPECT_EQ(row.value(1).toInt(), 2) << "record " << it.key();
                EXPECT_EQ(row.value(2).toString(),
                          QStringLiteral("updated %1 ").arg(i).repeated(400));
            }
        }
        db.close();
    }
    // Runs after the block has closed, so no QSqlDatabase or QSqlQuery on "check" is still alive
    // when the connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Each run adds at least one commit, so six is the floor; more than six means that at least
    // one run committed more than one record before it was killed.
    EXPECT_GT(reported.committed.size(), 6);
}

} // namespace
