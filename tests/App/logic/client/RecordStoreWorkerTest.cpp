// The record store's first use from a worker thread of the page bridge: a record page asking
// for its list before anything else touched the store. A program of its own, so that the
// store's one instance is made by that worker, on a fresh data root.
#include "RecordStoreFirstUse.h"

#include "form/floating/MeetingHelper.h"

#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using namespace recordstoretest;

/// Qt's complaints about a connection used from a thread it does not belong to.
void expectNoThreadWarnings() {
    for (const char* text : {"does not belong to the calling thread", "database not open"})
        EXPECT_TRUE(QtMessages::matching(QLatin1String(text)).isEmpty())
            << QtMessages::matching(QLatin1String(text)).join('\n').toStdString();
}

TEST(RecordStoreWorker, AFirstUseFromABridgeWorkerMakesTheTableAndServesEveryThread) {
    QtMessages messages({}, true);
    BridgeView page;
    ASSERT_FALSE(QFileInfo::exists(recordFile()));

    const QJsonObject empty = page.ask(QStringLiteral("record/getRecordList"));
    ASSERT_FALSE(empty.isEmpty()) << "no answer";
    EXPECT_EQ(empty.value(QStringLiteral("code")).toInt(-1), 0);
    EXPECT_EQ(empty.value(QStringLiteral("message")).toString(), QStringLiteral("成功获取"));
    EXPECT_EQ(listData(empty).value(QStringLiteral("totalNum")).toInt(-1), 0);
    expectNoThreadWarnings();
    const QStringList schema = schemaNames();
    EXPECT_TRUE(schema.contains(QStringLiteral("t_record"))) << schema.join(' ').toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("t_record_deleteFlag_createTime")))
        << schema.join(' ').toStdString();

    // A meeting starts on the GUI thread; the page's next list, again from a worker, has it.
    MeetingHelper meeting;
    meeting.startMeeting(1794470400, QStringLiteral("weekly"));
    const QJsonObject listed = page.ask(QStringLiteral("record/getRecordList"));
    EXPECT_EQ(listed.value(QStringLiteral("code")).toInt(-1), 0);
    const QJsonObject data = listData(listed);
    EXPECT_EQ(data.value(QStringLiteral("totalNum")).toInt(-1), 1);
    const QJsonArray rows = data.value(QStringLiteral("array")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("weekly"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("timestamp")).toVariant().toLongLong(),
              1794470400);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("1"));
    expectNoThreadWarnings();
}

} // namespace
