// The program's own files: private modes, and a list file that failed to parse kept before it
// is written again.

#include "util/OwnFiles.h"
#include "config/DeviceConfigHelper.h"
#include "device/mouse/common/MouseSetting.h"
#include "support/DataFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "systems/PrivateFiles.h"
#include "util/AppHelper.h"
#include "util/KeywordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::LogCapture;

namespace {

using testsupport::modeOf;

using testsupport::writeFile;

// Returns empty bytes when the file cannot be opened, so a missing file matches no written
// content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList keptBeside(const QString& path) {
    return QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + ".bad-*"}, QDir::Files);
}

TEST(OwnFilesTest, AListFileThatFailedToParseIsKeptBeforeTheFirstWriteAndReportedOnce) {
    // The list files are looked for in the real app data config folder, so that folder is wiped
    // for each case.
    const QString config = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config");
    // A JSON array cut off inside its second object, so parsing fails.
    const QByteArray damaged = R"([{"entityType":"Base","id":1,"keyword":"mail","content":"x"},)"
                               "\n{\"entityType\":\"Base\",\"id\":2,\"keyw";
    const struct {
        const char* what;
        const char* file;
    } cases[] = {{"keywords", "/keywords.json"},
                 {"detected keywords", "/autokeywords.json"},
                 {"device settings", "/setting/mouse-1.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(config).removeRecursively();
        const QString path = config + QLatin1String(c.file);
        writeFile(path, damaged, 0644);
        LogCapture::instance().clear();

        bool first = true;
        const auto write = [&] {
            // Device settings are written through DeviceConfigHelper, which loads the folder and
            // then saves the mouse-1 setting. The keyword files go through KeywordFile instead.
            if (QByteArray(c.what) == "device settings") {
                DeviceConfigHelper::instance()->loadAll();
                MouseSetting setting(QJsonObject{{"deviceName", "mouse"}, {"key", "mouse-1"}});
                return DeviceConfigHelper::instance()->saveSetting(&setting);
            }
            KeywordFile list;
            list.setFilePath(path);
            list.load();
            if (first) {
                // Only the first load meets the damaged file; later loads read the rewritten one.
                EXPECT_EQ(list.size(), 0) << "nothing of a broken file is used";
            }
            first = false;
            KeywordVO record;
            record.keyword = QStringLiteral("browser");
            return list.add(record);
        };
        // The first write must set the damaged file aside as exactly one .bad-* copy with its
        // exact bytes, replace the file, and log one error-level parse line.
        ASSERT_TRUE(write());
        const QStringList kept = keptBeside(path);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(QFileInfo(path).dir().filePath(kept.first())), damaged)
            << "kept byte for byte";
        EXPECT_NE(readFile(path), damaged);
        EXPECT_EQ(LogCapture::instance().matching("cannot be parsed", QsLogging::ErrorLevel).size(),
                  1);

        // The new file is sound: later writes keep nothing more and report nothing.
        ASSERT_TRUE(write());
        // Still one kept copy and still one error line.
        EXPECT_EQ(keptBeside(path).size(), 1);
        EXPECT_EQ(LogCapture::instance().matching("cannot be parsed", QsLogging::ErrorLevel).size(),
                  1);
    }
}

TEST(OwnFilesTest, AFileKeptAsideTakesItsCompanionsAlongUnderItsKeptName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("record.db");
    writeFile(path, "database", 0644);
    writeFile(path + "-wal", "log", 0644);
    // keepAside is expected to move the file, and each listed companion that exists, to the
    // returned kept path plus the same suffix.
    const QString kept = OwnFiles::keepAside(path, {"-wal", "-shm"});
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(readFile(kept), "database");
    EXPECT_EQ(readFile(kept + "-wal"), "log");
    EXPECT_FALSE(QFileInfo::exists(kept + "-shm")); // there was none
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));

    // A second keep (in the same second or not) replaces nothing of the first.
    writeFile(path, "second", 0644);
    writeFile(path + "-shm", "index", 0644);
    // next must be a new name, so the checks below can read both sets of kept files unchanged.
    const QString next = OwnFiles::keepAside(path, {"-wal", "-shm"});
    ASSERT_FALSE(next.isEmpty());
    EXPECT_EQ(readFile(next), "second");
    EXPECT_EQ(readFile(next + "-shm"), "index");
    EXPECT_EQ(readFile(kept), "database");
    EXPECT_EQ(readFile(kept + "-wal"), "log");
}

TEST(OwnFilesTest, TheTreeIsNarrowedAtTheRootItsFoldersAndKnownFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("data");
    const struct {
        const char* path;
        bool folder;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"", true, 0755, 0700},
        {"config", true, 0755, 0700},
        {"logs", true, 0775, 0700},
        {"db", true, 0750, 0700},
        {"config/pelorin.ini", false, 0644, 0600},
        {"config/keywords.json", false, 0666, 0600},
        {"config/webServer.conf", false, 0644, 0600},
        {"db/record.db", false, 0644, 0600},
        {"db/record.db-wal", false, 0644, 0600},
        {"logs/log.txt", false, 0644, 0600},
        {"config/hotwords.json", false, 0400, 0400}, // narrower already: left as it is
        {"record/2026", true, 0755, 0755},           // below a direct folder: not walked
        {"record/2026/meeting.wav", false, 0644, 0644},
    };
    // Folders are made with mkpath and files with writeFile; the starting modes are set in a
    // second pass once everything exists.
    for (const auto& c : cases) {
        const QString path = c.path[0] ? root + "/" + c.path : root;
        if (c.folder)
            QDir().mkpath(path);
        else
            writeFile(path, "x", 0644);
    }
    // mkpath gives folders a mode from the process umask, so the starting modes are set explicitly
    // here.
    for (const auto& c : cases)
        ::chmod(QFile::encodeName(c.path[0] ? root + "/" + c.path : root).constData(), c.before);
    // narrowTree is expected to set the root and its direct folders to 0700 and known files to
    // 0600. It must never widen a narrower mode such as 0400, and must leave anything below a
    // direct folder's subfolders alone.
    PrivateFiles::narrowTree(root, OwnFiles::knownFiles());
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(c.path[0] ? root + "/" + c.path : root), c.after) << c.path;
}

TEST(OwnFilesTest, UnderTheRestrictedUmaskWhatTheProgramMakesIsPrivate) {
    // A known umask is set first, so the result depends only on restrictUmask; the previous umask
    // is put back at the end.
    const mode_t previous = ::umask(0022);
    PrivateFiles::restrictUmask();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("a/b"));
    // 0666 & ~0077 is 0600.
    writeFile(dir.filePath("a/b/file.txt"), "x", 0666 & ~0077);
    // A QFile created with default permissions must still come out 0600 under the restricted
    // umask.
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(modeOf(dir.filePath("a")), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath("a/b")), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath("plain.txt")), mode_t(0600));
    ::umask(previous);
}

// What another part wrote for the user (the browser engine's downloads) is given the user's mode
// through its path: only a regular file, never what a link swapped in points to.
TEST(OwnFilesTest, AFileWrittenForTheUserElsewhereGetsTheirModeALinkOrFolderIsLeftAlone) {
    const mode_t previous = ::umask(0022);
    PrivateFiles::restrictUmask();
    // userUmask still reports the umask that was in force before restrictUmask, which is 0022.
    ASSERT_EQ(PrivateFiles::userUmask(), mode_t(0022));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The app data folder: files below it stay private even when given the user's mode.
    const QString root = AppHelper::instance()->GetAppDataPath();
    QDir().mkpath(root + "/saved");
    writeFile(dir.filePath("secret.txt"), "x", 0600);
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), dir.filePath("link.txt")));
    QDir().mkpath(dir.filePath("folder"));
    struct Case {
        QString path;
        bool given;
        mode_t after;
        QString checked; // where the mode is read (a link's target)
    };
    // The cases are as follows. saved.txt lies outside root, so it gets 0666 & ~0022 = 0644 and
    // true. own.txt lies under root, so it gets true but stays 0600. The link gets false, and its
    // target keeps 0600. The folder, made under the restricted umask, gets false and stays 0700.
    // The missing path gets false, and modeOf is expected to read 0 for it.
    const Case cases[] = {
        {dir.filePath("saved.txt"), true, 0644, {}},
        {root + "/saved/own.txt", true, 0600, {}},
        {dir.filePath("link.txt"), false, 0600, dir.filePath("secret.txt")},
        {dir.filePath("folder"), false, 0700, {}},
        {dir.filePath("missing.txt"), false, 0, {}},
    };
    // Only the first two cases exist before the loop; they are written 0600 so that any change of
    // mode shows.
    writeFile(cases[0].path, "x", 0600);
    writeFile(cases[1].path, "x", 0600);
    for (const Case& c : cases) {
        EXPECT_EQ(PrivateFiles::giveUserMode(c.path, root), c.given) << c.path.toStdString();
        EXPECT_EQ(modeOf(c.checked.isEmpty() ? c.path : c.checked), c.after)
            << c.path.toStdString();
    }
    ::umask(previous);
}

} // namespace
