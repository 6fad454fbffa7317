/*
 * Tests, run only as root, where RuntimeFolder::resolve puts the program's runtime folder: a given
 * folder owned by the effective user with mode 0700 is kept, and otherwise a folder under a
 * sticky, world-writable temp folder owned by another user is expected. Folders there that are
 * another user's, open to others or symlinks must be left untouched and passed over for another
 * name. The helpers make folders with an exact owner and mode and read both back, so each test can
 * check what resolve chose and what it left alone.
 */
#include "systems/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534; // "nobody"

struct Mode {
    uid_t owner = 0;
    mode_t bits = 0;
};

// lstat reports a symlink itself rather than its target; on failure the result is owner 0 and bits
// 0. Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
// type.
Mode modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_uid, mode_t(info.st_mode & 07777)};
}

// The exact bits are set by chmod after mkdir, because mkdir's mode is cut by the umask. Passing
// gid -1 to chown keeps the group, and chown to another user needs privilege.
bool makeFolder(const QString& path, mode_t bits, uid_t owner) {
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), bits) == 0 &&
           ::chown(name.constData(), owner, gid_t(-1)) == 0;
}

// The fixed name the tests expect to be tried first, e.g. base/pelorin-runtime-0 when running as
// root.
QString stem(const QString& base) {
    return base + QStringLiteral("/pelorin-runtime-") + QString::number(qulonglong(::geteuid()));
}

/// A temp folder like /tmp: shared, sticky and owned by another user, so only a privileged
/// test can set it up.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Handing a folder to uid 65534 fails without root, so the suite is skipped rather than
        // failed.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs to hand folders to another user";
        base = root.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(makeFolder(base, 01777, kOtherUser));
    }

    QTemporaryDir root;
    QString base;
};

TEST_F(RuntimeFolderTest, APrivateRuntimeFolderIsUsedAsItIs) {
    const QString runtime = root.filePath(QStringLiteral("run"));
    ASSERT_TRUE(makeFolder(runtime, 0700, ::geteuid()));
    EXPECT_EQ(RuntimeFolder::resolve(runtime, base), runtime);
}

TEST_F(RuntimeFolderTest, WithoutARuntimeFolderAPrivateOneIsMadeAndTheTempFolderStaysAsItWas) {
    const QString folder = RuntimeFolder::resolve(QString(), base);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_NE(folder, base);
    EXPECT_TRUE(folder.startsWith(base + QLatin1Char('/')));
    EXPECT_EQ(modeOf(folder).owner, ::geteuid());
    EXPECT_EQ(modeOf(folder).bits, mode_t(0700));
    EXPECT_EQ(modeOf(base).owner, kOtherUser);
    EXPECT_EQ(modeOf(base).bits, mode_t(01777));
    // A later start finds the same folder, so the single-instance socket is found.
    EXPECT_EQ(RuntimeFolder::resolve(QString(), base), folder);
}

TEST_F(RuntimeFolderTest, AFolderThatIsNotOursAloneIsRefusedLeftAsItIsAndReplaced) {
    const struct {
        const char* what;
        mode_t bits;
        bool otherOwner;
    } cases[] = {
        {"another user's, 0700", 0700, true},
        {"another user's, open to all", 0777, true},
        {"ours, readable by the group and others", 0755, false},
        {"ours, writable by all", 0777, false},
    };
    for (const auto& c : cases) {
        // A fresh root per case keeps a folder from an earlier case from occupying the fixed name.
        QTemporaryDir caseRoot;
        const QString caseBase = caseRoot.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(makeFolder(caseBase, 01777, kOtherUser));
        const QString taken = stem(caseBase);
        const uid_t owner = c.otherOwner ? kOtherUser : ::geteuid();
        ASSERT_TRUE(makeFolder(taken, c.bits, owner));

        const QString folder = RuntimeFolder::resolve(QString(), caseBase);
        EXPECT_FALSE(folder.isEmpty()) << c.what;
        EXPECT_NE(folder, taken) << c.what;
        EXPECT_TRUE(RuntimeFolder::isPrivate(folder)) << c.what;
        // The refused folder must keep its owner and mode.
        EXPECT_EQ(modeOf(taken).owner, owner) << c.what;
        EXPECT_EQ(modeOf(taken).bits, c.bits) << c.what;
    }
}

TEST_F(RuntimeFolderTest, ALinkToAPrivateFolderIsRefused) {
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(makeFolder(target, 0700, ::geteuid()));
    // The fixed name is a link to a private folder of ours; neither the link nor its target may be
    // chosen.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(stem(base)).constData()),
        0);
    const QString folder = RuntimeFolder::resolve(QString(), base);
    EXPECT_NE(folder, stem(base));
    EXPECT_NE(folder, target);
    EXPECT_TRUE(RuntimeFolder::isPrivate(folder));
}

TEST_F(RuntimeFolderTest, ARuntimeFolderOpenToOthersIsNotUsedNorReModed) {
    const QString runtime = root.filePath(QStringLiteral("run"));
    ASSERT_TRUE(makeFolder(runtime, 0755, ::geteuid()));
    const QString folder = RuntimeFolder::resolve(runtime, base);
    EXPECT_NE(folder, runtime);
    EXPECT_TRUE(RuntimeFolder::isPrivate(folder));
    // Refusing the folder must not change its mode, which stays 0755.
    EXPECT_EQ(modeOf(runtime).bits, mode_t(0755));
}

TEST_F(RuntimeFolderTest, WhenEveryFixedNameIsTakenARandomPrivateOneIsMade) {
    // The plain name and its -1 to -7 variants all belong to another user, so the result must
    // carry some further suffix after the dash.
    ASSERT_TRUE(makeFolder(stem(base), 0700, kOtherUser));
    for (int i = 1; i < 8; ++i)
        ASSERT_TRUE(
            makeFolder(stem(base) + QLatin1Char('-') + QString::number(i), 0700, kOtherUser));
    const QString folder = RuntimeFolder::resolve(QString(), base);
    EXPECT_TRUE(folder.startsWith(stem(base) + QLatin1Char('-')));
    EXPECT_TRUE(RuntimeFolder::isPrivate(folder));
}

} // namespace
