/*
 * Tests UpgradeHelper's version handling: the static newerVersion, which picks between a version
 * read from a file and the application version, and currentVersion, which reads config/VERSION
 * under the data root and falls back to the application version.
 */
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(UpgradeHelperTest, FileVersionWinsOnlyWhenNewer)
{
    const struct {
        const char* file;
        const char* application;
        const char* result;
    } cases[] = {
        {"2.0.0", "1.0.0", "2.0.0"},        {" 1.0.0.1\n", "1.0.0", "1.0.0.1"},
        {"1.0.0", "1.0", "1.0.0"},          {"1.0", "1.0.0", "1.0.0"},
        {"1.0.0", "1.0.0", "1.0.0"},        {"0.9.9", "1.0.0", "1.0.0"},
        {"1.10", "1.9", "1.10"},            {"2.1.0-beta", "2.0.0", "2.1.0-beta"},
        {"garbage", "1.0.0", "1.0.0"},      {"", "1.0.0", "1.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(UpgradeHelper::newerVersion(QLatin1String(c.file), QLatin1String(c.application)),
                  QLatin1String(c.result));
    }
}

TEST(UpgradeHelperTest, CurrentVersionReadsTheDataRootVersionFile)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    const QString config = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config");
    QDir().mkpath(config);
    const QString path = config + QStringLiteral("/VERSION");
    // With no file present, currentVersion must report the application version set above.
    QFile::remove(path);
    EXPECT_EQ(UpgradeHelper::instance()->currentVersion(), QStringLiteral("1.2.0"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1.3.0\n");
    }
    // The file's 1.3.0 is newer than 1.2.0, so it wins; the trailing newline written above does
    // not count.
    EXPECT_EQ(UpgradeHelper::instance()->currentVersion(), QStringLiteral("1.3.0"));
    // The file is removed so later tests again see only the application version.
    QFile::remove(path);
}

} // namespace
