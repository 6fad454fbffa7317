#include "TavrelProcess.h"

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

TEST(ResourcePull, TheWindowRoadLooksForTheTypedProductAndKeepsRunning) {
    UserFolders folders;
    Tavrel pull(folders);
    pull.start({"-VID", "248a", "-PID", "8266", "-MODEL", "Q3"});
    ASSERT_TRUE(pull.waitForLog(QStringLiteral("初始化所有的工厂")));
    const QString log = pull.log();
    EXPECT_TRUE(log.contains(QStringLiteral("仅用于获取云端资源, 包括国际化和配置")));
    EXPECT_FALSE(log.contains(QStringLiteral("not built yet")));
    EXPECT_FALSE(log.contains(QStringLiteral("Schema Url name:")));
    // The window keeps the program up until it is closed.
    EXPECT_EQ(pull.process().state(), QProcess::Running);
}

TEST(ResourcePull, TheHeadlessRoadPullsAndEndsByItselfWithZero) {
    UserFolders folders;
    Tavrel pull(folders);
    pull.start({"-vid", "248a", "-pid", "8266", "-model", "Q3", "-mode", "NoUI"});
    // The road quits after its fixed 30 s; the bound only keeps a hung run from lasting.
    EXPECT_EQ(pull.exitCode(60000), 0);
    const QString log = pull.log();
    for (const char* line :
         {"初始化所有的工厂", "拉取Pelorin(主应用)国际化资源, 输出目录 - ",
          "拉取H5页面(设备页面)国际化资源", "打包拉取云端配置资源", "拉取资源无UI模式下, 超时退出"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(log.contains(QStringLiteral("not built yet")));
    EXPECT_FALSE(log.contains(QStringLiteral("Schema Url name:")));
}

} // namespace
