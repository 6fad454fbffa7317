/*
 * Checks how UpgradeHelper handles a downloaded package zip. handlePackage reads the package's
 * manifest: a package whose upgrade_type is config in any letter case passes an md5 check, then
 * the device folder is backed up, the zip is unpacked over dataRoot, VERSION is written and a
 * device-config reload is signalled; any other package is recorded in upgrade_package.json for the
 * updater, with a newPackage signal. The remaining tests cover the helpers on that path:
 * extractZip, extractManifest, copyDirectory, verifyPackage and fileMd5. Packages are built on the
 * fly with QZipWriter, and SetUp resets config/device to one "old" device.json, so a test can tell
 * whether it was replaced.
 */
#include "UpgradeFixture.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <QtGui/private/qzipwriter_p.h>

namespace {

using upgradetest::dataRoot;
using upgradetest::readFile;
using upgradetest::writeFile;

using Entries = QList<QPair<QString, QByteArray>>;

/// A zip of file entries; a name ending in "/" is a folder entry.
QString makeZip(const QString& path, const Entries& entries) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QZipWriter writer(path);
    for (const auto& entry : entries) {
        // A trailing slash selects a directory entry; the bytes given with such an entry are not
        // written.
        if (entry.first.endsWith(QLatin1Char('/')))
            writer.addDirectory(entry.first);
        else
            writer.addFile(entry.first, entry.second);
    }
    // The archive is complete only once closed, so close comes before the path is handed back.
    writer.close();
    return path;
}

// Lower-case hex md5 of the file's bytes, the form the helper compares against; upper-casing it is
// how a test produces a mismatch.
QString md5Of(const QString& path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex());
}

// upgrade_models is a comma-separated model list such as "1001,1002"; it defaults to empty.
QByteArray manifest(const char* type, const char* models = "") {
    return QJsonDocument(QJsonObject{{"upgrade_type", type}, {"upgrade_models", models}}).toJson();
}

class UpgradePackage : public upgradetest::UpgradeTest {
protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        // Both the device folder and its backup are removed, so a backup seen later can only come
        // from the test's own package.
        QDir(dataRoot() + "/config/device").removeRecursively();
        QDir(dataRoot() + "/config/device-bak").removeRecursively();
        writeFile(dataRoot() + "/config/device/mouse/device.json", "old");
        // No current device unless a test sets one; TearDown clears it again because tests point
        // it at local objects.
        RunEnv::currentDevice = nullptr;
    }
    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        UpgradeTest::TearDown();
    }
    QString package(const Entries& entries) {
        return makeZip(scratch.filePath("package.zip"), entries);
    }
    // Parses the record left for the updater; a missing or unparsable file yields an empty object.
    static QJsonObject record() {
        return QJsonDocument::fromJson(readFile(dataRoot() + "/config/upgrade_package.json"))
            .object();
    }

    QTemporaryDir scratch;
};

TEST_F(UpgradePackage, WithoutAConfigManifestThePackageIsRecordedForTheUpdater) {
    const struct {
        const char* name;
        Entries entries;
    } cases[] = {
        {"no manifest", {{"bin/Tavrel", "program"}}},
        {"program type", {{"manifest.json", manifest("program")}, {"bin/Tavrel", "program"}}},
        {"no type", {{"sub/Manifest.JSON", "{}"}}},
        {"manifest not JSON", {{"manifest.json", "{broken"}}},
        {"not a zip", {}},
    };
    // Every case must take the non-config path: program type, no type, an unparsable manifest, no
    // manifest, or a file that is not a zip. Each writes the record and one newPackage signal, and
    // leaves device.json untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spies->newPackage.clear();
        QString path = package(c.entries);
        // An empty entry list stands for "not a zip": the zip is overwritten with plain bytes
        // before the md5 is taken, so the digest matches those bytes.
        if (c.entries.isEmpty())
            writeFile(path, "plain bytes");
        UpgradeHelper::instance()->handlePackage(path, "3.0.1", md5Of(path));
        EXPECT_EQ(spies->newPackage.size(), 1);
        EXPECT_EQ(
            record(),
            (QJsonObject{{"version", "3.0.1"}, {"package_file", path}, {"md5", md5Of(path)}}));
        EXPECT_TRUE(spies->reloadDeviceConfig.isEmpty());
        EXPECT_EQ(readFile(dataRoot() + "/config/device/mouse/device.json"), "old");
    }
    // The record is written indented, visible as a line end followed by four spaces before a key.
    EXPECT_TRUE(readFile(dataRoot() + "/config/upgrade_package.json").contains("\n    \""));
}

TEST_F(UpgradePackage, AConfigPackageIsBackedUpUnpackedAndVersioned) {
    const QString path = package({{"manifest.json", manifest("CONFIG", "")},
                                  {"config/device/mouse/device.json", "new"},
                                  {"config/device/mouse/img/a/b/pic.png", "deep"}});
    // Upper-case CONFIG with an empty model list still takes the config path; the old device.json
    // must reach device-bak before the new tree lands, and the package file is left in place.
    UpgradeHelper::instance()->handlePackage(path, "2.4.0", md5Of(path));
    EXPECT_EQ(readFile(dataRoot() + "/config/device/mouse/device.json"), "new");
    EXPECT_EQ(readFile(dataRoot() + "/config/device/mouse/img/a/b/pic.png"), "deep");
    EXPECT_EQ(readFile(dataRoot() + "/config/device-bak/mouse/device.json"), "old");
    EXPECT_EQ(readFile(dataRoot() + "/config/VERSION"), "2.4.0");
    EXPECT_EQ(UpgradeHelper::instance()->currentVersion(), QStringLiteral("2.4.0"));
    EXPECT_EQ(spies->reloadDeviceConfig.size(), 1);
    EXPECT_TRUE(spies->newPackage.isEmpty());
    EXPECT_FALSE(QFile::exists(dataRoot() + "/config/upgrade_package.json"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(UpgradePackage, TheReloadFollowsTheCurrentDevicesModel) {
    const QString path = package({{"manifest.json", manifest("config", "1001,1002")},
                                  {"config/device/mouse/device.json", "new"}});
    // Model 1003 is not in "1001,1002", so there is no reload; with no current device the reload
    // happens anyway. VERSION is written in every case.
    const struct {
        const char* name;
        int model; // 0: no current device
        int reloads;
    } cases[] = {{"listed", 1002, 1}, {"not listed", 1003, 0}, {"no device", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spies->reloadDeviceConfig.clear();
        DeviceContext context;
        DeviceHardwareInfo hardware;
        hardware.model = c.model;
        context.device = &hardware;
        RunEnv::currentDevice = c.model ? &context : nullptr;
        UpgradeHelper::instance()->handlePackage(path, "2.4.1", md5Of(path));
        // currentDevice and context.device point at locals of this iteration, so both are cleared
        // before those go out of scope.
        RunEnv::currentDevice = nullptr;
        context.device = nullptr;
        EXPECT_EQ(spies->reloadDeviceConfig.size(), c.reloads);
        EXPECT_EQ(readFile(dataRoot() + "/config/VERSION"), "2.4.1");
    }
}

TEST_F(UpgradePackage, AConfigPackageThatFailsItsMd5ChangesNothing) {
    const QString path = package(
        {{"manifest.json", manifest("config")}, {"config/device/mouse/device.json", "new"}});
    writeFile(dataRoot() + "/config/VERSION", "2.3.5");
    // Upper-casing makes the digest differ from the lower-case one the file yields, so the check
    // is an exact, case-sensitive comparison.
    UpgradeHelper::instance()->handlePackage(path, "2.4.0", md5Of(path).toUpper());
    EXPECT_EQ(readFile(dataRoot() + "/config/device/mouse/device.json"), "old");
    EXPECT_EQ(readFile(dataRoot() + "/config/VERSION"), "2.3.5");
    // No backup folder shows that the check runs before anything is copied.
    EXPECT_FALSE(QFile::exists(dataRoot() + "/config/device-bak"));
    EXPECT_TRUE(spies->reloadDeviceConfig.isEmpty());
    EXPECT_TRUE(spies->newPackage.isEmpty());
    EXPECT_EQ(log(" verification failed.").size(), 1);
}

TEST_F(UpgradePackage, AnEntryThatCannotBeWrittenLeavesNoVersionAndNoReload) {
    // A file where the entry needs a folder.
    writeFile(dataRoot() + "/blocked", "a file");
    const QString path = package({{"manifest.json", manifest("config")},
                                  {"config/device/mouse/device.json", "new"},
                                  {"blocked/inner.txt", "cannot land"}});
    // The entry under blocked cannot be written because blocked is a file; the unpack then counts
    // as failed, so VERSION is not written and no reload is signalled.
    UpgradeHelper::instance()->handlePackage(path, "2.5.0", md5Of(path));
    EXPECT_FALSE(QFile::exists(dataRoot() + "/config/VERSION"));
    EXPECT_TRUE(spies->reloadDeviceConfig.isEmpty());
    // The blocking file stays as it was and is removed here, since it lies outside the folders
    // SetUp resets.
    EXPECT_EQ(readFile(dataRoot() + "/blocked"), "a file");
    QFile::remove(dataRoot() + "/blocked");
}

TEST_F(UpgradePackage, EntriesLeavingTheFolderWriteNothingOutside) {
    QTemporaryDir root;
    const QString target = root.filePath("data");
    QDir().mkpath(target);
    const QString path = package({{"../x", "escaped"},
                                  {"/abs/y", "absolute"},
                                  {"a/../../z", "escaped too"},
                                  {"inside/ok.txt", "ok"},
                                  {"folder/", ""}});
    // The escaping entries are not written, so the package did not unpack whole.
    EXPECT_FALSE(UpgradeHelper::extractZip(path, target));
    EXPECT_EQ(readFile(target + "/inside/ok.txt"), "ok");
    EXPECT_TRUE(QFileInfo(target + "/folder").isDir());
    // Only data exists in the temporary root, so "../x" and "a/../../z", which would resolve
    // beside data, wrote nothing there.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"data"});
    EXPECT_FALSE(QFile::exists(target + "/x"));
    EXPECT_FALSE(QFile::exists(target + "/abs/y"));
    // The absolute entry is not written at its absolute path either.
    EXPECT_FALSE(QFile::exists("/abs/y"));
    // Exactly one such line is logged, although three entries are skipped.
    EXPECT_EQ(log("entry outside the folder passed over").size(), 1);
}

TEST_F(UpgradePackage, TheManifestGoesUnderItsBaseNameIntoAPrivateFolder) {
    // An entry whose name climbs out of the folder gives an empty result, and no manifest.json
    // appears in the temporary folder or above it.
    const QString escaping = package({{"../../manifest.json", manifest("config")}});
    EXPECT_TRUE(UpgradeHelper::instance()->extractManifest(escaping).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/manifest.json"));
    EXPECT_FALSE(QFile::exists(QDir::cleanPath(QDir::tempPath() + "/../../manifest.json")));

    // The manifest is found by case-insensitive name below nested folders and is written under its
    // base name only.
    const QString nested = package({{"pkg/inner/Manifest.JSON", manifest("program")}});
    const QString extracted = UpgradeHelper::instance()->extractManifest(nested);
    ASSERT_FALSE(extracted.isEmpty());
    EXPECT_EQ(QFileInfo(extracted).fileName(), QStringLiteral("Manifest.JSON"));
    EXPECT_EQ(readFile(extracted), manifest("program"));
    const QFileInfo folder(QFileInfo(extracted).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QDir::tempPath());
    // The folder is new rather than the temporary folder itself, and it grants no read or write to
    // others and no read to the group.
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
}

TEST_F(UpgradePackage, ExtractZipFailsOnAnArchiveItCannotRead) {
    // Starts like a zip but is not one; a missing file must fail the same way, and extractManifest
    // gives an empty path for it.
    writeFile(scratch.filePath("broken.zip"), "PK not really");
    EXPECT_FALSE(UpgradeHelper::extractZip(scratch.filePath("broken.zip"), scratch.path()));
    EXPECT_FALSE(UpgradeHelper::extractZip(scratch.filePath("missing.zip"), scratch.path()));
    EXPECT_TRUE(
        UpgradeHelper::instance()->extractManifest(scratch.filePath("missing.zip")).isEmpty());
}

TEST_F(UpgradePackage, CopyDirectoryCopiesTheTreeAndStopsAtAFileItCannotRead) {
    const QString source = scratch.filePath("source");
    writeFile(source + "/a.txt", "a");
    writeFile(source + "/sub/deeper/b.txt", "b");
    const QString target = scratch.filePath("target");
    // The stale file disappears, so the copy replaces the target folder rather than merging into
    // it.
    writeFile(target + "/stale.txt", "from an earlier copy");
    EXPECT_TRUE(UpgradeHelper::copyDirectory(source, target));
    EXPECT_EQ(readFile(target + "/a.txt"), "a");
    EXPECT_EQ(readFile(target + "/sub/deeper/b.txt"), "b");
    EXPECT_FALSE(QFile::exists(target + "/stale.txt"));

    EXPECT_FALSE(UpgradeHelper::copyDirectory(scratch.filePath("none"), target));
    EXPECT_EQ(log("Source directory does not exist:").size(), 1);

    // Unreadable even for root: a write-only kernel attribute; for others a file without
    // read permission.
    const QString unreadable = source + "/sub/unreadable";
    // Root reads files regardless of permission bits, which is why root needs a different
    // unreadable file.
    if (::geteuid() == 0) {
        if (!QFile::exists("/sys/bus/pci/drivers_probe"))
            GTEST_SKIP() << "no unreadable file for root on this machine";
        ASSERT_TRUE(QFile::link("/sys/bus/pci/drivers_probe", unreadable));
    } else {
        writeFile(unreadable, "secret");
        QFile::setPermissions(unreadable, QFileDevice::Permissions());
    }
    // The copy now fails on the unreadable file and logs exactly one copy failure.
    EXPECT_FALSE(UpgradeHelper::copyDirectory(source, target));
    EXPECT_EQ(log("Failed to copy file:").size(), 1);
}

TEST_F(UpgradePackage, VerifyPackageNeedsARecordItsFileAndTheExactMd5) {
    const QString path = scratch.filePath("Tavrel-win-3.0.1.zip");
    writeFile(path, "package bytes");
    const QString md5 = md5Of(path);
    const QString recordPath = dataRoot() + "/config/upgrade_package.json";
    const struct {
        const char* name;
        QByteArray record; // empty: no record
        bool verified;
    } cases[] = {
        {"no record", "", false},
        {"not JSON", "{", false},
        {"no file named", QJsonDocument(QJsonObject{{"md5", md5}}).toJson(), false},
        {"no md5", QJsonDocument(QJsonObject{{"package_file", path}}).toJson(), false},
        {"file missing",
         QJsonDocument(QJsonObject{{"package_file", path + ".gone"}, {"md5", md5}}).toJson(),
         false},
        {"md5 differs",
         QJsonDocument(QJsonObject{{"package_file", path}, {"md5", md5Of(recordPath)}}).toJson(),
         false},
        {"md5 in upper case",
         QJsonDocument(QJsonObject{{"package_file", path}, {"md5", md5.toUpper()}}).toJson(),
         false},
        {"matching", QJsonDocument(QJsonObject{{"package_file", path}, {"md5", md5}}).toJson(),
         true},
    };
    // Each case starts from no record. verifyPackage needs valid JSON that names an existing
    // package_file and an md5 equal, character for character, to the file's lower-case digest. The
    // package file survives every outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordPath);
        if (!c.record.isEmpty())
            writeFile(recordPath, c.record);
        EXPECT_EQ(UpgradeHelper::instance()->verifyPackage(), c.verified);
        EXPECT_TRUE(QFile::exists(path));
    }
    // The last, matching case's record is still there, so accepting a package does not delete its
    // record.
    EXPECT_TRUE(QFile::exists(recordPath));
}

TEST_F(UpgradePackage, FileMd5IsTheLowerCaseDigestOrEmpty) {
    const QString path = scratch.filePath("digest.bin");
    writeFile(path, "The quick brown fox jumps over the lazy dog");
    // The lower-case hex md5 of this well-known sentence.
    EXPECT_EQ(UpgradeHelper::fileMd5(path), QStringLiteral("9e107d9d372bb6826bd81d3542a419d6"));
    EXPECT_TRUE(UpgradeHelper::fileMd5(scratch.filePath("missing")).isEmpty());
    // A folder, like a missing file, gives an empty string rather than a digest.
    EXPECT_TRUE(UpgradeHelper::fileMd5(scratch.path()).isEmpty());
}

} // namespace
