/*
 * Shows that a settings file under config beside the program makes that folder the data root even
 * when the per-user folder exists, and that the root, once worked out, stays for the rest of the
 * run.
 */
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(DataRootPortableTest, SettingsBesideTheProgramFixTheRootForTheWholeRun) {
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString ini = appDir + QStringLiteral("/config/pelorin.ini");
    ASSERT_TRUE(QDir().mkpath(appDir + QStringLiteral("/config")));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A per-user folder exists too; the file beside the program wins.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    // This first call decides the root, so the portable rule only shows if nothing earlier in the
    // run asked for it.
    EXPECT_EQ(AppHelper::instance()->GetAppDataPath(), appDir);
    QFile::remove(ini);
    // The file is gone but the kept root is unchanged.
    EXPECT_EQ(AppHelper::instance()->GetAppDataPath(), appDir);
}

} // namespace
