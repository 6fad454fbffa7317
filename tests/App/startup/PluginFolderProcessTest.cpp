/*
 * Runs the program from a private copy of its folder in which the Quenby plug-in is missing, cut
 * short or empty, and checks that start-up logs the failure once and keeps the program running.
 * ProgramFolder builds that folder in a temporary directory from PELORIN_BINARY_DIR/bin: it copies
 * the program file and links the .so and .pem files and every plug-in. Each case gets a fresh
 * folder, replaces the plug-in link with the damaged file, and only then points the Tavrel process
 * at the copied program and starts it.
 */
#include "TavrelProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

/// A program folder of its own: a copy of the program beside links to the libraries and the
/// plug-ins, so a plug-in can be missing or damaged there alone.
class ProgramFolder {
public:
    ProgramFolder() {
        const QDir bin(qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("plugins"));
        // The program is copied rather than linked, so the program file itself lies in the
        // temporary folder. The owner-only read, write and execute mode makes the copy runnable
        // whatever mode the copy got.
        QFile::copy(bin.filePath(QStringLiteral("Tavrel")), program());
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name :
             bin.entryList({QStringLiteral("*.so"), QStringLiteral("*.pem")}, QDir::Files))
            QFile::link(bin.filePath(name), m_dir.filePath(name));
        const QDir plugins(bin.filePath(QStringLiteral("plugins")));
        for (const QString& name : plugins.entryList({QStringLiteral("*.so")}, QDir::Files))
            QFile::link(plugins.filePath(name), plugin(name));
    }
    QString program() const { return m_dir.filePath(QStringLiteral("Tavrel")); }
    QString plugin(const QString& name) const {
        return m_dir.filePath(QStringLiteral("plugins/") + name);
    }
    // This is the built plug-in, not the link, so the damaged file can still be read from it after
    // the link is removed.
    QString original(const QString& name) const {
        return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/plugins/") + name;
    }

private:
    // The temporary directory and its links go away with the object, so each loop round starts
    // from a clean folder.
    QTemporaryDir m_dir;
};

} // namespace

TEST(PluginFolder, AMissingOrDamagedBluetoothPlugInIsLoggedAndTheProgramRunsOn) {
    const char* const cases[] = {"missing", "truncated", "empty"};
    for (const char* what : cases) {
        ProgramFolder folder;
        const QString quenby = folder.plugin(QStringLiteral("libQuenby.so"));
        // This removes only the link; the built library stays readable for the next case.
        QFile::remove(quenby);
        if (QByteArray(what) != "missing") {
            QFile source(folder.original(QStringLiteral("libQuenby.so")));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            QFile damaged(quenby);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // "truncated" keeps the first 8192 bytes of the real library; "empty" reads 0 bytes
            // and leaves a zero-length file at the plug-in's path.
            damaged.write(source.read(QByteArray(what) == "truncated" ? 8192 : 0));
        }

        UserFolders folders;
        Tavrel tavrel(folders);
        tavrel.process().setProgram(folder.program());
        tavrel.start();
        ASSERT_TRUE(tavrel.waitUntilRunning()) << what << tavrel.log().toStdString();
        // The plug-in path followed by a quote and "not loaded:" matches only the report for this
        // file.
        ASSERT_TRUE(tavrel.waitForLog(quenby + QStringLiteral("\" not loaded:"), 10000))
            << what << tavrel.log().toStdString();
        // Long enough for a few rounds of the device search, which asks for the plug-in again.
        testsupport::waitUntil([] { return false; }, 4500);
        const QString log = tavrel.log();
        EXPECT_TRUE(log.contains(quenby)) << what;
        // Counts the error lines that name the plug-in and say it was not loaded; each matching
        // line adds the bool as 0 or 1.
        int reports = 0;
        for (const QString& line : log.split(QLatin1Char('\n')))
            reports += line.startsWith(QLatin1String("[ERROR")) && line.contains(quenby) &&
                       line.contains(QStringLiteral("not loaded:"));
        EXPECT_EQ(reports, 1) << what << " (once, however often the device search retries)";
        EXPECT_FALSE(log.contains(QStringLiteral("Exception Happen!!"))) << what;
        EXPECT_EQ(tavrel.process().state(), QProcess::Running) << what;
        // Still a whole program: it quits as usual.
        ASSERT_TRUE(tavrel.signal(SIGTERM)) << "the program is not running";
        // After SIGTERM the program is expected to end with exit code 0, as it does without a
        // damaged plug-in.
        EXPECT_EQ(tavrel.exitCode(), 0) << what;
    }
}
