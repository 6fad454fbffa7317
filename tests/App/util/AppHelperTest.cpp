/*
 * Checks how AppHelper picks and uses its data root: the pure resolveDataRoot rule is driven with
 * chosen folders, then the shared instance's GetAppDataPath and mkpathInDataDir are checked
 * against the real per-user location of the running test program. The static program-folder
 * accessors are compared with Qt's own application folder.
 */
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(AppHelperDataRootTest, RuleChoosesPortableFolderOrCutsTheLastApplicationName) {
    QTemporaryDir portable;
    // A folder counts as portable only because it holds the settings file under config; plain has
    // none, so its cases fall through to the per-user rule.
    ASSERT_TRUE(QDir(portable.path()).mkpath(QStringLiteral("config")));
    QFile ini(portable.path() + QStringLiteral("/config/pelorin.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    QTemporaryDir plain;

    const struct {
        QString appDir;
        QString userDir;
        QString appName;
        QString root;
    } cases[] = {
        {portable.path(), QStringLiteral("/home/u/.local/share/Tavrel"), QStringLiteral("Tavrel"),
         portable.path()},
        {plain.path(), QStringLiteral("/home/u/.local/share/Tavrel"), QStringLiteral("Tavrel"),
         QStringLiteral("/home/u/.local/share/morvanetavrel")},
        {plain.path(), QStringLiteral("/Tavrel/share/Tavrel"), QStringLiteral("Tavrel"),
         QStringLiteral("/Tavrel/share/morvanetavrel")},
        {plain.path(), QStringLiteral("/home/Tavrel/data"), QStringLiteral("Tavrel"),
         QStringLiteral("/home/morvanetavrel")},
        {plain.path(), QStringLiteral("/home/u/.local/share/Other"), QStringLiteral("Tavrel"),
         QStringLiteral("/home/u/.local/share/Other")},
        {plain.path(), QStringLiteral("/home/u/.local/share/tavrel"), QStringLiteral("Tavrel"),
         QStringLiteral("/home/u/.local/share/tavrel")},
        {plain.path(), QStringLiteral("/home/u/data"), QString(), QStringLiteral("/home/u/data")},
    };
    // Without the portable file, everything from the last occurrence of the name onward is
    // replaced by the fixed folder name, so a user folder with the name in its middle keeps only
    // the part before it. The match is case-sensitive, and an absent or empty name leaves the user
    // folder as it is.
    for (const auto& c : cases) {
        // The trace names the failing case, since all cases share one loop.
        SCOPED_TRACE(qPrintable(c.userDir + QLatin1Char(' ') + c.appName));
        EXPECT_EQ(AppHelper::resolveDataRoot(c.appDir, c.userDir, c.appName), c.root);
    }
}

TEST(AppHelperDataRootTest, PerUserRootOfThisProgram) {
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString name = QCoreApplication::applicationName();
    // The rule only cuts when the per-user folder ends with the program name, so that is required
    // first; the expected value also assumes no settings file sits beside the test program.
    ASSERT_TRUE(user.endsWith(name));
    const QString expected = user.left(user.size() - name.size()) + QStringLiteral("morvanetavrel");
    EXPECT_EQ(AppHelper::instance()->GetAppDataPath(), expected);
    // instance() hands out one shared object.
    EXPECT_EQ(AppHelper::instance(), AppHelper::instance());
}

TEST(AppHelperFolderTest, MkpathInDataDirMakesMissingParentsAndLeavesExistingFolders) {
    AppHelper* helper = AppHelper::instance();
    const QString root = helper->GetAppDataPath();
    // Removing the folder first makes the call create both levels.
    QDir(root + QStringLiteral("/record")).removeRecursively();
    // The argument starts with '/' because it is appended directly to the data root, as the isDir
    // checks show.
    helper->mkpathInDataDir(QStringLiteral("/record/temp"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/record")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/record/temp")).isDir());

    QFile keep(root + QStringLiteral("/record/temp/keep.wav"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // A second call on existing folders must leave their contents.
    helper->mkpathInDataDir(QStringLiteral("/record/temp"));
    EXPECT_TRUE(keep.exists());
}

TEST(AppHelperFolderTest, ProgramFolderBothWays) {
    EXPECT_EQ(AppHelper::applicationDirPath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(AppHelper::appDirPath(), QCoreApplication::applicationDirPath());
}

} // namespace
