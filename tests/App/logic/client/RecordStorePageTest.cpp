// The record store as the device page build meets it: the first page of a fresh data root
// leaves the table, record queries answer from it, a statement that fails answers a failure,
// and the next page build makes the table again. A program of its own, so that the store's
// one instance is first made by the page build.
#include "DevicePageFixture.h"
#include "RecordStoreFirstUse.h"
#include "support/HttpFixture.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

using namespace recordstoretest;

class RecordStorePage : public pagetest::DevicePageFixture {
protected:
    void SetUp() override {
        DevicePageFixture::SetUp();
        backend = std::make_unique<testhttp::HttpFixture>();
    }
    void TearDown() override {
        DevicePageFixture::TearDown();
        backend.reset();
    }

    /// Builds the page of a new device and checks it is the one shown.
    void showDevice(const QString& key) {
        DeviceContext* context = addContext(key, 1234);
        window->addDevice(context);
        ASSERT_EQ(RunEnv::currentDevice, context);
    }

    std::unique_ptr<testhttp::HttpFixture> backend;
    BridgeView page;
};

TEST_F(RecordStorePage, TheFirstDevicePageOfAFreshDataRootLeavesTheTable) {
    ASSERT_FALSE(QFileInfo::exists(recordFile()));
    showDevice(QStringLiteral("first"));

    const QStringList schema = schemaNames();
    EXPECT_TRUE(schema.contains(QStringLiteral("t_record"))) << schema.join(' ').toStdString();
    EXPECT_EQ(logged(QStringLiteral("db is ok!")), 1);
    EXPECT_EQ(logged(QStringLiteral("db is fail")), 0);

    const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), QStringLiteral("成功获取"));
    EXPECT_EQ(listData(answer).value(QStringLiteral("totalNum")).toInt(-1), 0);
    EXPECT_TRUE(listData(answer).value(QStringLiteral("array")).toArray().isEmpty());
    EXPECT_EQ(logged(QStringLiteral("no such table")), 0);
}

TEST_F(RecordStorePage, AFailingStatementAnswersAFailureUntilAPageBuildMakesTheTableAgain) {
    showDevice(QStringLiteral("before"));
    // The table goes behind the program's back (a file replaced or damaged while it runs).
    onOwnConnection({QStringLiteral("DROP TABLE t_record")});

    const char* const requests[] = {
        "record/getRecordList",
        "record/getRecordList?pageSize=5&pageNo=2&keyword=a",
        "record/deleteRecord?timestamp=1794470400",
        "record/recoveryRecord?timestamp=1794470400",
        "record/purgeRecord?timestamp=1794470400",
        "record/updateRecord?timestamp=1794470400&title=t",
        "record/retryUploadRecord?timestamp=1794470400",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        const QJsonObject answer = page.ask(QLatin1String(request));
        ASSERT_FALSE(answer.isEmpty()) << "no answer";
        EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 1);
        EXPECT_FALSE(answer.value(QStringLiteral("message")).toString().isEmpty());
        EXPECT_TRUE(answer.value(QStringLiteral("data")).toString().isEmpty());
    }

    testsupport::LogCapture::instance().clear();
    showDevice(QStringLiteral("after"));
    EXPECT_TRUE(schemaNames().contains(QStringLiteral("t_record")));
    EXPECT_EQ(logged(QStringLiteral("db is ok!")), 1);
    const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_EQ(listData(answer).value(QStringLiteral("totalNum")).toInt(-1), 0);
}

} // namespace
