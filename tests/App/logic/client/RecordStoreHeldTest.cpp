// A record database file that another connection holds locked: the store's first use finds it
// busy, which says nothing about the file, so the file stays where it is, whole, and the record
// list answers a failure. A program of its own, so that the store's one instance first opens
// the file held here.
#include "DevicePageFixture.h"
#include "RecordStoreFirstUse.h"
#include "support/HttpFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

using namespace recordstoretest;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordStoreHeld : public pagetest::DevicePageFixture {};

TEST_F(RecordStoreHeld, AStoreAnotherConnectionHoldsIsNotMovedAndTheListAnswersAFailure) {
    testhttp::HttpFixture backend;
    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    onOwnConnection({QStringLiteral("CREATE TABLE t_record (id INTEGER PRIMARY KEY)"),
                     QStringLiteral("INSERT INTO t_record (id) VALUES (7)")});
    const QByteArray before = readFile(recordFile());
    ASSERT_FALSE(before.isEmpty());

    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(recordFile());
        ASSERT_TRUE(holder.open());
        QSqlQuery hold(holder);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        DeviceContext* context = addContext(QStringLiteral("device"), 1234);
        window->addDevice(context);
        ASSERT_EQ(RunEnv::currentDevice, context);
        EXPECT_EQ(logged(QStringLiteral("db is ok!")), 0);
        EXPECT_EQ(logged(QStringLiteral("db is fail : ")), 1);

        BridgeView page;
        const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
        ASSERT_FALSE(answer.isEmpty()) << "no answer";
        EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 1);
        EXPECT_TRUE(answer.value(QStringLiteral("data")).toString().isEmpty());

        EXPECT_TRUE(
            QDir(folder).entryList({QStringLiteral("record.db.bad-*")}, QDir::Files).isEmpty());
        EXPECT_EQ(readFile(recordFile()), before);
        // Nor is the user told of a new store.
        QFile pack(qEnvironmentVariable("PELORIN_BINARY_DIR") +
                   QStringLiteral("/bin/pages/language/zh.json"));
        ASSERT_TRUE(pack.open(QIODevice::ReadOnly));
        const QString notice = QJsonDocument::fromJson(pack.readAll())
                                   .object()
                                   .value(QStringLiteral("record_store_renewed"))
                                   .toString();
        ASSERT_FALSE(notice.isEmpty());
        EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.section("%1", 0, 0)), 0);
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(onOwnConnection({QStringLiteral("SELECT id FROM t_record")}), QStringList{"7"});
}

} // namespace
