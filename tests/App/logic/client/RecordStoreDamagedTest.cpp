// A record database file that is no database (damaged, or another program's): the store
// cannot make its table, the device page build says so, the record list answers a failure,
// and the file is left as it was. A program of its own, so that the store's one instance
// first opens the file written here.
#include "DevicePageFixture.h"
#include "RecordStoreFirstUse.h"
#include "support/HttpFixture.h"

#include <QFile>

namespace {

using namespace recordstoretest;

const QByteArray kNotADatabase = QByteArray("not a database, only text ").repeated(200);

class RecordStoreDamaged : public pagetest::DevicePageFixture {};

TEST_F(RecordStoreDamaged, APageBuildReportsTheFailedSetUpAndQueriesAnswerAFailure) {
    testhttp::HttpFixture backend;
    AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db"));
    {
        QFile file(recordFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(kNotADatabase), kNotADatabase.size());
    }

    DeviceContext* context = addContext(QStringLiteral("device"), 1234);
    window->addDevice(context);
    ASSERT_EQ(RunEnv::currentDevice, context);
    EXPECT_EQ(logged(QStringLiteral("db is ok!")), 0);
    const QStringList failed = testsupport::LogCapture::instance().matching("db is fail : ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("not a database"))) << failed[0].toStdString();

    BridgeView page;
    const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
    ASSERT_FALSE(answer.isEmpty()) << "no answer";
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 1);
    EXPECT_FALSE(answer.value(QStringLiteral("message")).toString().isEmpty());
    EXPECT_TRUE(answer.value(QStringLiteral("data")).toString().isEmpty());

    QFile file(recordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kNotADatabase);
}

} // namespace
