#include "TavrelProcess.h"

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

TEST(ResourcePull, TheWindowRoadLogsItsGapAndEndsWithZero) {
    UserFolders folders;
    Tavrel pull(folders);
    pull.start({"-VID", "248a", "-PID", "8266", "-MODEL", "Q3"});
    EXPECT_EQ(pull.exitCode(), 0);
    const QString log = pull.log();
    EXPECT_TRUE(log.contains(QStringLiteral("仅用于获取云端资源, 包括国际化和配置")));
    EXPECT_TRUE(log.contains(QStringLiteral("start-up: resource pull dialog not built yet")));
    EXPECT_FALSE(log.contains(QStringLiteral("Schema Url name:")));
}

TEST(ResourcePull, TheHeadlessRoadEndsByItselfWithZero) {
    UserFolders folders;
    Tavrel pull(folders);
    pull.start({"-vid", "248a", "-pid", "8266", "-model", "Q3", "-mode", "NoUI"});
    // The road quits after its fixed 30 s; the bound only keeps a hung run from lasting.
    EXPECT_EQ(pull.exitCode(60000), 0);
    const QString log = pull.log();
    EXPECT_TRUE(log.contains(QStringLiteral("start-up: resource pull not built yet")));
    EXPECT_TRUE(log.contains(QStringLiteral("拉取资源无UI模式下, 超时退出")));
    EXPECT_FALSE(log.contains(QStringLiteral("Schema Url name:")));
}

} // namespace
