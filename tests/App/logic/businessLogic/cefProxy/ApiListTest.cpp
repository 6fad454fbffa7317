/*
 * Checks the apiList query. Its text lists every registered query as one "Query - name -
 * description" line in case-sensitive key order. Among the application queries, only three run on
 * the GUI thread.
 */
#include "RegistryFixture.h"

#include <QStringList>

using ApiListTest = RegistryFixture;

TEST_F(ApiListTest, ListsEveryEntryInKeyOrderOneLineEach) {
    // Two extra entries are added so the order can be checked: "Zeta/upper" must come first and
    // "zz/last" last, since upper-case letters sort before lower-case ones.
    registry().registerQuery("zz/last", "最后", answering(""), false);
    registry().registerQuery("Zeta/upper", "大写", answering(""), false);

    const auto entry = registry().find(1, "apiList");
    ASSERT_TRUE(entry);
    QMap<QString, QVariant> ignored{{"type", "1"}};
    const RestfulResult result = entry->handler(nullptr, &ignored);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "清单成功获取");
    EXPECT_EQ(result.request, "apiList");
    ASSERT_TRUE(result.data.endsWith('\n'));

    const QStringList lines = result.data.chopped(1).split('\n');
    // The fixture's 25 entries plus the two added here give 27 lines. The trailing newline is cut
    // first so no empty line is counted.
    ASSERT_EQ(lines.size(), 27);
    QStringList names;
    for (const QString& line : lines) {
        const QStringList parts = line.split(" - ");
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        EXPECT_EQ(parts[0], "Query");
        names << parts[1];
    }
    // Case-sensitive ordinal order: upper-case names come before lower-case ones.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.first(), "Zeta/upper");
    EXPECT_EQ(names.last(), "zz/last");
    EXPECT_TRUE(lines.contains("Query - apiList - 获取所有的Method和Query的清单"));
    EXPECT_TRUE(lines.contains("Query - app/lightPenSetting - 灯光设置"));
    EXPECT_TRUE(lines.contains("Query - app/baiduOcrChanged - 获取百度ORC列表"));
}

TEST_F(ApiListTest, ApplicationQueriesRunOnTheGuiThreadOnlyWhereTheyShowWindows) {
    QStringList onGui;
    int count = 0;
    for (const auto& entry : registry().entries()) {
        ++count;
        if (entry->runOnMainThread)
            onGui << entry->name;
    }
    EXPECT_EQ(count, 25);
    EXPECT_EQ(onGui, QStringList({"app/checkVersion", "app/sendEmail", "app/setAppSetting"}));
}
