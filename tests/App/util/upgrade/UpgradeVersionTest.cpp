/*
 * Checks version selection: newerVersion takes the version read from the file, trimmed of blanks,
 * only when it compares above the application version, and otherwise keeps the application
 * version. currentVersion applies this to dataRoot's config/VERSION.
 */
#include "UpgradeFixture.h"

namespace {

using upgradetest::dataRoot;
using upgradetest::writeFile;

TEST(UpgradeVersion, FileVersionWinsOnlyWhenNewer) {
    // Parts compare as numbers, so 1.10 beats 1.9; of 1.0 and 1.0.0 the longer wins either way
    // round; a suffix such as -beta is kept; garbage or empty text loses.
    const struct {
        const char* file;
        const char* application;
        const char* result;
    } cases[] = {
        {"2.0.0", "1.0.0", "2.0.0"},   {" 1.0.0.1\n", "1.0.0", "1.0.0.1"},
        {"1.0.0", "1.0", "1.0.0"},     {"1.0", "1.0.0", "1.0.0"},
        {"1.0.0", "1.0.0", "1.0.0"},   {"0.9.9", "1.0.0", "1.0.0"},
        {"1.10", "1.9", "1.10"},       {"2.1.0-beta", "2.0.0", "2.1.0-beta"},
        {"garbage", "1.0.0", "1.0.0"}, {"", "1.0.0", "1.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(UpgradeHelper::newerVersion(QLatin1String(c.file), QLatin1String(c.application)),
                  QLatin1String(c.result));
    }
}

TEST(UpgradeVersion, CurrentVersionReadsTheDataRootVersionFile) {
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.0"));
    const QString path = dataRoot() + QStringLiteral("/config/VERSION");
    // The application version is 2.3.0, so only 2.3.1 wins; the file is removed afterwards so
    // later tests see the application version.
    const struct {
        const char* file; // null: no file
        const char* result;
    } cases[] = {{"2.3.1 \n", "2.3.1"},
                 {"2.3.0", "2.3.0"},
                 {"2.2.9", "2.3.0"},
                 {nullptr, "2.3.0"},
                 {"abc", "2.3.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        QFile::remove(path);
        if (c.file)
            writeFile(path, c.file);
        EXPECT_EQ(UpgradeHelper::instance()->currentVersion(), QLatin1String(c.result));
    }
    QFile::remove(path);
}

} // namespace
