/*
 * Runs the real Tavrel program against a program package recorded under the per-user data root.
 * SetUp writes the package and an upgrade_package.json that holds its version, path and MD5. One
 * case puts an executable script at the updater's path; that script writes its arguments to a
 * file, and the case expects Tavrel to hand over and exit with zero before the device scan. The
 * other removes the updater and expects start-up to log that and go on to schedule the update
 * check.
 */
#include "TavrelProcess.h"
#include "support/DataFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

using testsupport::writeFile;

/// A program package recorded by an earlier run, waiting for the updater.
class RecordedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // The same data root whose logs/log.txt UserFolders::logFile names, so the package lies
        // where the started process looks.
        const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
        const QString package = root + QStringLiteral("/Cache/Tavrel-win-9.0.0.zip");
        const QByteArray bytes = "a program package";
        writeFile(package, bytes);
        // The hex MD5 of exactly the bytes written; changing either the bytes or the file breaks
        // verification.
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        writeFile(root + QStringLiteral("/config/upgrade_package.json"),
                  QJsonDocument(
                      QJsonObject{{"version", "9.0.0"}, {"package_file", package}, {"md5", md5}})
                      .toJson());
    }
    // The updater lives in the shared binary folder, so it is removed to keep later cases from
    // finding it.
    void TearDown() override { QFile::remove(updater()); }
    static QString program() {
        return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/Tavrel");
    }
    static QString updater() {
        return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/Tesmond");
    }
    QString argumentsFile() const { return folders.path("home") + "/updater-arguments.txt"; }

    UserFolders folders;
};

TEST_F(RecordedPackage, AVerifiedPackageHandsOverToTheUpdaterAndEndsWithZero) {
    // The script prints each argument on its own line into the arguments file.
    writeFile(updater(),
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + argumentsFile().toUtf8() + "\"\n");
    QFile::setPermissions(updater(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Tavrel tavrel(folders);
    tavrel.start();
    EXPECT_EQ(tavrel.exitCode(), 0) << tavrel.log().toStdString();
    // The script can still be writing after Tavrel has exited, so the case waits for both argument
    // lines.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QFile file(argumentsFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
    }));
    QFile file(argumentsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("do_local_update\n") + program() + QLatin1Char('\n'));
    EXPECT_TRUE(tavrel.log().contains(QStringLiteral("File verification passed.")));
    // No device-scan line means start-up stopped at the hand-over instead of carrying on.
    EXPECT_FALSE(tavrel.log().contains(QStringLiteral("开始初始化hid设备列表监控...")));
}

TEST_F(RecordedPackage, WithoutTheUpdaterStartUpGoesOn) {
    QFile::remove(updater());
    Tavrel tavrel(folders);
    tavrel.start();
    ASSERT_TRUE(tavrel.waitUntilRunning()) << tavrel.log().toStdString();
    const QString log = tavrel.log();
    const int missing = log.indexOf(QStringLiteral("updater not found:"));
    EXPECT_GE(missing, 0);
    // The update check has to be logged after the missing-updater line.
    EXPECT_GT(log.indexOf(QStringLiteral("start-up: update check in 5000 ms")), missing);
}

} // namespace
