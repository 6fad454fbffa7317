/*
 * Exercises the Linux packaging. The tree's menu entry must pass desktop-file-validate. A staged
 * cmake --install under three prefixes must lay out exactly the expected files, and the
 * Uninstall.cmake script must take them all away again. The uninstall must remove only what the
 * manifest lists inside the prefix. The autostart and URL-scheme entries the program writes must
 * be valid too. filesBelow is the yardstick for every layout comparison.
 */
#include "PackagingSupport.h"

#include "systems/DesktopEntry.h"
#include "systems/OsHelperWin.h"
#include "systems/ShortcutManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

using packagingtest::run;

namespace {

/// desktop-file-validate's verdict on one entry; skips the test where the tool is missing.
#define EXPECT_VALID_ENTRY(path)                                                                   \
    do {                                                                                           \
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");         \
        if (validator.isEmpty())                                                                   \
            GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";         \
        const packagingtest::Run verdict = run(validator, {path});                                 \
        EXPECT_EQ(verdict.exitCode, 0)                                                             \
            << (path).toStdString() << ": " << verdict.output.toStdString();                       \
        EXPECT_FALSE(verdict.output.contains("error")) << verdict.output.toStdString();            \
    } while (false)

/// Every file below the folder, as paths relative to it.
QStringList filesBelow(const QString& root) {
    // Lists files only, hidden and system ones included, and never directories, so empty folders
    // are invisible to comparisons.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorting makes the result independent of directory iteration order, so lists can be compared
    // with ==.
    files.sort();
    return files;
}

TEST(DesktopInstallTest, TheMenuEntryOfTheTreeIsValid) {
    const QString path = packagingtest::sourceDir() + QStringLiteral("/packaging/pelorin.desktop");
    EXPECT_VALID_ENTRY(path);
    bool ok = false;
    const DesktopEntry entry = DesktopEntry::read(path, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(entry.value("Name"), "Pelorin");
    EXPECT_EQ(entry.value("Icon"), "pelorin");
    EXPECT_EQ(entry.value("Categories"), "Utility;");
    // Must match the window class the program sets, or desktops cannot tie its window to the menu
    // entry.
    EXPECT_EQ(entry.value("StartupWMClass"), "Tavrel");
    EXPECT_EQ(entry.value("Type"), "Application");
}

TEST(DesktopInstallTest, InstallLaysOutTheProgramAndUninstallTakesItAway) {
    const struct {
        const char* prefix;
        const char* rulesDir;
    } cases[] = {
        {"/usr/local", "etc/udev/rules.d"},
        {"/usr", "usr/lib/udev/rules.d"},
        {"/opt/Pelorin Apps", "etc/udev/rules.d"}, // a program path the Exec line must quote
    };
    // Each case stages into a fresh DESTDIR, so one install never sees files from another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        QTemporaryDir destdir;
        ASSERT_TRUE(destdir.isValid());
        const QString root = destdir.path();
        const QString prefix = QString::fromUtf8(c.prefix);
        // The prefix without its leading slash, as a path under the staging root: "/usr/local"
        // gives "usr/local/" and "/opt/Pelorin Apps" gives "opt/Pelorin Apps/".
        const QString rel = prefix.mid(1) + QLatin1Char('/');
        const packagingtest::Run install =
            run(QStringLiteral(PELORIN_CMAKE_COMMAND),
                {"--install", packagingtest::binaryDir(), "--prefix", prefix},
                {QStringLiteral("DESTDIR=") + root, QStringLiteral("UDEV_RULES_DIR=")});
        // The udev rules land relative to the staging root, not the prefix: "usr/lib/udev/rules.d"
        // for "/usr", "etc/udev/rules.d" otherwise.
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

        QStringList expected = {rel + "bin/tavrel",
                                rel + "lib/pelorin/Tavrel",
                                rel + "lib/pelorin/libGetWord.so",
                                rel + "lib/pelorin/libKestle.so",
                                rel + "lib/pelorin/libGorsk.so",
                                rel + "lib/pelorin/libTrevane.so",
                                rel + "lib/pelorin/libTavrelCore.so",
                                rel + "lib/pelorin/libTavrelBrowser.so",
                                rel + "lib/pelorin/libTavrelStreaming.so",
                                rel + "lib/pelorin/roots.pem",
                                rel + "lib/pelorin/install-manifest.txt",
                                rel + "share/applications/pelorin.desktop",
                                QString::fromUtf8(c.rulesDir) + "/70-pelorin.rules"};
        // The plug-in file names arrive as one '|'-separated build definition.
        for (const QString& plugin : QStringLiteral(PELORIN_PLUGIN_FILES).split('|'))
            expected << rel + "lib/pelorin/plugins/" + plugin;
        // The shared pages and language packs, as the build lays them out.
        const QStringList pages = filesBelow(packagingtest::binaryDir() + "/bin/pages");
        // Guards against an empty pages folder, which would let a missing page tree pass
        // unnoticed.
        EXPECT_TRUE(pages.contains("common/index.html"));
        for (const QString& page : pages)
            expected << rel + "lib/pelorin/pages/" + page;
        for (int size : {16, 32, 48, 64, 128, 256})
            expected << rel +
                            QStringLiteral("share/icons/hicolor/%1x%1/apps/pelorin.png").arg(size);
        expected.sort();
        // Exact equality: any extra, missing or misplaced file fails the case.
        EXPECT_EQ(filesBelow(root), expected);

        // The menu entry runs the installed program, not the staging copy.
        const QString entryPath = root + prefix + "/share/applications/pelorin.desktop";
        EXPECT_VALID_ENTRY(entryPath);
        bool ok = false;
        const DesktopEntry entry = DesktopEntry::read(entryPath, &ok);
        ASSERT_TRUE(ok);
        // splitExec undoes the quoting, so the path with a space must come back as one word.
        EXPECT_EQ(DesktopEntry::splitExec(entry.value("Exec")),
                  QStringList({prefix + "/lib/pelorin/Tavrel"}));
        EXPECT_EQ(entry.value("Name"), "Pelorin");
        EXPECT_EQ(entry.value("StartupWMClass"), "Tavrel") << "the window class the program sets";

        // What the program opens from its own folder at run time is all there: every
        // library, plug-in and data file the build lays out beside Tavrel (other programs
        // a build leaves there are not the program's).
        const QString programFolder = packagingtest::binaryDir() + "/bin";
        for (const QString& file : filesBelow(programFolder)) {
            const QFileInfo info(programFolder + "/" + file);
            // Executables other than Tavrel and shared libraries are skipped; every non-executable
            // file is required.
            if (info.isExecutable() && !file.endsWith(".so") && file != "Tavrel")
                continue;
            EXPECT_TRUE(QFileInfo::exists(root + prefix + "/lib/pelorin/" + file))
                << file.toStdString() << " is not installed";
        }
        const QFileInfo command(root + prefix + "/bin/tavrel");
        EXPECT_TRUE(command.isExecutable());
        EXPECT_FALSE(command.isSymLink()) << "a link would start the program under another name";

        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QImage icon(
                root + prefix +
                QStringLiteral("/share/icons/hicolor/%1x%1/apps/pelorin.png").arg(size));
            // A missing or unreadable icon loads as a null image and fails this size check.
            EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        }
        QFile built(packagingtest::binaryDir() + "/packaging/70-pelorin.rules");
        QFile installed(root + "/" + c.rulesDir + "/70-pelorin.rules");
        ASSERT_TRUE(built.open(QIODevice::ReadOnly) && installed.open(QIODevice::ReadOnly));
        // The installed rules must match the built ones byte for byte.
        EXPECT_EQ(installed.readAll(), built.readAll());
        EXPECT_TRUE(QFileInfo(root + prefix + "/lib/pelorin/Tavrel").isExecutable());

        // The uninstall script receives the same prefix and DESTDIR as the install it undoes.
        const packagingtest::Run uninstall =
            run(QStringLiteral(PELORIN_CMAKE_COMMAND),
                {QStringLiteral("-DPREFIX=") + prefix, "-P",
                 packagingtest::sourceDir() + "/packaging/Uninstall.cmake"},
                {QStringLiteral("DESTDIR=") + root});
        ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
        EXPECT_EQ(filesBelow(root), QStringList());
        // Checked apart from the file list, because filesBelow cannot see an empty folder left
        // behind.
        EXPECT_FALSE(QFileInfo::exists(root + prefix + "/lib/pelorin")) << "the program folder";
    }
}

TEST(DesktopInstallTest, UninstallRemovesOnlyWhatAnInstallWrites) {
    QTemporaryDir destdir;
    ASSERT_TRUE(destdir.isValid());
    const QString root = destdir.path();
    QDir().mkpath(root + "/usr/local/lib/pelorin");
    QDir().mkpath(root + "/etc");
    for (const char* file : {"/usr/local/lib/pelorin/Tavrel", "/etc/passwd"}) {
        QFile f(root + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile manifest(root + "/usr/local/lib/pelorin/install-manifest.txt");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // Lists a file inside the prefix, a file outside it, a path that climbs out of the prefix with
    // "..", and the manifest itself.
    manifest.write("/usr/local/lib/pelorin/Tavrel\n/etc/passwd\n"
                   "/usr/local/lib/pelorin/../../../../etc/passwd\n"
                   "/usr/local/lib/pelorin/install-manifest.txt\n");
    manifest.close();
    const packagingtest::Run uninstall = run(
        QStringLiteral(PELORIN_CMAKE_COMMAND),
        {"-DPREFIX=/usr/local", "-P", packagingtest::sourceDir() + "/packaging/Uninstall.cmake"},
        {QStringLiteral("DESTDIR=") + root});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
    // Only the in-prefix file and the manifest go; both entries that point outside the prefix are
    // left alone.
    EXPECT_EQ(filesBelow(root), QStringList({"etc/passwd"}));

    // Nothing recorded: a clear refusal.
    const packagingtest::Run again = run(
        QStringLiteral(PELORIN_CMAKE_COMMAND),
        {"-DPREFIX=/usr/local", "-P", packagingtest::sourceDir() + "/packaging/Uninstall.cmake"},
        {QStringLiteral("DESTDIR=") + root});
    // The first run removed the manifest, so a second run has nothing to work from and must fail
    // with a message.
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("Nothing to uninstall")) << again.output.toStdString();
}

// The entries the program writes for itself: auto start and the URL scheme.
TEST(DesktopInstallTest, TheEntriesTheProgramWritesAreValid) {
    // A path with a space, so the written Exec line must quote it.
    const QString program = QStringLiteral("/opt/Pelorin Apps/lib/pelorin/Tavrel");
    ASSERT_TRUE(ShortcutManager::createStartupShortcut(program, QStringLiteral("-h")));
    const QString autostart = ShortcutManager::startupShortcutPath();
    EXPECT_VALID_ENTRY(autostart);
    EXPECT_EQ(DesktopEntry::splitExec(DesktopEntry::read(autostart).value("Exec")),
              QStringList({program, "-h"}));

    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed: no URL-scheme entry to check";
    OsHelperWin helper;
    ASSERT_TRUE(helper.registerUrlScheme(QStringLiteral("pelorintest")));
    const QString scheme = OsHelperWin::urlSchemeEntryPath(QStringLiteral("pelorintest"));
    EXPECT_VALID_ENTRY(scheme);
    const QStringList exec = DesktopEntry::splitExec(DesktopEntry::read(scheme).value("Exec"));
    // Exactly two words, of which the first must be the program.
    ASSERT_EQ(exec.size(), 2);
    EXPECT_EQ(exec.at(0), QCoreApplication::applicationFilePath())
        << "the running program, wherever it was installed";
}

} // namespace
