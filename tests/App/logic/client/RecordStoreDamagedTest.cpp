// A record database file that SQLite finds to be no database: the store keeps it aside with its
// write-ahead log, byte for byte, makes a new store in its place and tells the user once in the
// UI language, in a start that begins hidden once the window is first shown; the record list
// answers from the new store. Each case is a program of its own (a filter per program), so
// that the store's one instance first opens the file the case writes.
#include "DevicePageFixture.h"
#include "RecordStoreFirstUse.h"
#include "support/HttpFixture.h"

#include "LangHelper.h"
#include "form/floating/MeetingHelper.h"
#include "logic/client/RecordDataVO.h"
#include "support/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace recordstoretest;

QByteArray randomBytes(quint32 seed, int size) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

using testsupport::writeFile;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString shippedPacks() {
    return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/pages/language/");
}

class RecordStoreDamaged : public pagetest::DevicePageFixture {};

/// The English pack's text of that key.
QString englishText(const char* key) {
    QFile pack(shippedPacks() + QStringLiteral("en.json"));
    if (!pack.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(pack.readAll()).object().value(QLatin1String(key)).toString();
}

/// The renewal notice as the English pack words it, for the kept file's name.
QString renewedNotice(const QString& keptName) {
    const QString notice = englishText("record_store_renewed");
    return notice.contains(QLatin1String("%1")) ? notice.arg(keptName) : QString();
}

TEST_F(RecordStoreDamaged, AFileOfRandomBytesIsKeptAsideWholeAndANewStoreAnswers) {
    testhttp::HttpFixture backend;
    LangHelper::loadLangJson(shippedPacks(), QStringLiteral("en"));
    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    const QByteArray database = randomBytes(1216, 64 * 1024);
    const QByteArray log = randomBytes(2026, 8 * 1024);
    writeFile(recordFile(), database);
    writeFile(recordFile() + QStringLiteral("-wal"), log);

    DeviceContext* context = addContext(QStringLiteral("device"), 1234);
    window->addDevice(context);
    ASSERT_EQ(RunEnv::currentDevice, context);
    EXPECT_EQ(logged(QStringLiteral("db is ok!")), 1);

    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("record.db.bad-*")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(kept.isEmpty());
    const QString keptDatabase = kept.first();
    EXPECT_FALSE(keptDatabase.endsWith(QLatin1String("-wal")));
    EXPECT_EQ(readFile(folder + QLatin1Char('/') + keptDatabase), database);
    // Beside the kept file under its name, so that the two still pair.
    EXPECT_TRUE(kept.contains(keptDatabase + QStringLiteral("-wal")))
        << kept.join(' ').toStdString();
    EXPECT_EQ(readFile(folder + QLatin1Char('/') + keptDatabase + QStringLiteral("-wal")), log);
    EXPECT_NE(readFile(recordFile()), database);
    EXPECT_NE(readFile(recordFile() + QStringLiteral("-wal")), log);
    EXPECT_TRUE(schemaNames().contains(QStringLiteral("t_record")));

    BridgeView page;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
        ASSERT_FALSE(answer.isEmpty()) << "no answer";
        EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 0);
        EXPECT_EQ(listData(answer).value(QStringLiteral("totalNum")).toInt(-1), 0);
    }

    // Told once, in the UI language, where the old file is.
    const QString notice = englishText("record_store_renewed");
    ASSERT_TRUE(notice.contains(QLatin1String("%1")));
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.section("%1", 0, 0)), 1);
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.arg(keptDatabase)), 1);
}

TEST_F(RecordStoreDamaged, AHiddenStartShowsTheRenewalOnceTheWindowIsFirstShown) {
    testhttp::HttpFixture backend;
    LangHelper::loadLangJson(shippedPacks(), QStringLiteral("en"));
    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    writeFile(recordFile(), randomBytes(1216, 64 * 1024));
    // As the start with "-h" leaves the window hidden: toasts wait for it.
    Toast::instance()->setSuppressed(true);
    window->hide();

    DeviceContext* context = addContext(QStringLiteral("device"), 1234);
    window->addDevice(context);
    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("record.db.bad-*")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(kept.isEmpty());
    const QString notice = renewedNotice(kept.first());
    ASSERT_FALSE(notice.isEmpty());
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice), 0)
        << "nothing is shown while the window is hidden";

    // The tray's "open": the window is shown for the first time, and the notice with it, once.
    window->openTriggered();
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice), 1);
    window->hide();
    Toast::instance()->setSuppressed(true);
    window->openTriggered();
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice), 1);
}

TEST_F(RecordStoreDamaged, ADamagedFileInRollbackModeIsKeptAsideAsItWas) {
    testhttp::HttpFixture backend;
    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    // A store of an older version (the table without the paging index), in SQLite's
    // rollback-journal mode, with a few pages of rows.
    QStringList definitions;
    for (const RecordDataVO::Column& c : RecordDataVO::columns())
        definitions << QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.sqlType) +
                           (qstrcmp(c.name, "id") == 0
                                ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT NOT NULL")
                                : QString());
    QStringList statements = {
        QStringLiteral("PRAGMA journal_mode=DELETE"),
        QStringLiteral("CREATE TABLE t_record (%1)").arg(definitions.join(QStringLiteral(", ")))};
    for (int i = 1; i <= 40; ++i)
        statements << QStringLiteral("INSERT INTO t_record (createTime, deleteFlag, title) "
                                     "VALUES (%1, 0, '%2')")
                          .arg(1700000000 + i)
                          .arg(QString(600, QLatin1Char(char('a' + i % 26))));
    onOwnConnection(statements);
    QByteArray database = readFile(recordFile());
    ASSERT_GT(database.size(), 3 * 4096);
    ASSERT_EQ(database.at(18), 1) << "rollback-journal mode";
    // The table's root page (page 2) gets a page type that no page has.
    database[4096] = char(0x7f);
    writeFile(recordFile(), database);

    DeviceContext* context = addContext(QStringLiteral("device"), 1234);
    window->addDevice(context);
    BridgeView page;
    const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 0);

    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("record.db.bad-*")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(kept.isEmpty()) << "the damaged file is kept aside";
    EXPECT_EQ(readFile(folder + QLatin1Char('/') + kept.first()), database)
        << "byte for byte as the user had it";
    EXPECT_TRUE(schemaNames().contains(QStringLiteral("t_record")));
}

TEST_F(RecordStoreDamaged, AWriteThatFindsTheDamageIsMadeAgainOnTheNewStore) {
    testhttp::HttpFixture backend;
    DeviceContext* context = addContext(QStringLiteral("device"), 1234);
    window->addDevice(context);
    ASSERT_EQ(logged(QStringLiteral("db is ok!")), 1);
    MeetingHelper meetings;
    meetings.startMeeting(1800000001, QStringLiteral("first"));
    ASSERT_NE(meetings.currentRow(), 0);

    // The file is damaged while the program runs: the paging index's root now names the
    // table's page, so the next write that touches the index finds a malformed file.
    const QStringList roots = onOwnConnection(
        {QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 't_record'"),
         QStringLiteral("PRAGMA schema_version")});
    ASSERT_EQ(roots.size(), 2);
    onOwnConnection({QStringLiteral("PRAGMA writable_schema=ON"),
                     QStringLiteral("UPDATE sqlite_master SET rootpage = %1 WHERE name = "
                                    "'t_record_deleteFlag_createTime'")
                         .arg(roots.at(0)),
                     QStringLiteral("PRAGMA schema_version = %1").arg(roots.at(1).toInt() + 1)});

    // The first meeting's save, then the next meeting.
    meetings.saveRecord(QStringLiteral("/records/first.wav"), QStringLiteral("[]"), 5,
                        QStringLiteral("code-1"), QString(), 1800000001);
    meetings.startMeeting(1800000002, QStringLiteral("second"));

    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("record.db.bad-*")}, QDir::Files).isEmpty())
        << "the damaged file is kept aside";
    const QStringList rows = onOwnConnection({QStringLiteral(
        "SELECT title || ' ' || status || ' ' || ifnull(filePath, '') FROM t_record "
        "ORDER BY createTime")});
    EXPECT_EQ(rows, QStringList({QStringLiteral("first 2 /records/first.wav"),
                                 QStringLiteral("second 1 ")}))
        << rows.join(QLatin1Char('|')).toStdString();
}

/// The process as a user without the right to write to the store's folder, for as long as it
/// lives: root writes everywhere, so root takes another user's effective ids (for every thread)
/// and the folders above the store become passable for that user.
class OtherUser {
public:
    explicit OtherUser(const QString& folder) {
        if (::geteuid() != 0)
            return;
        for (QString dir = folder; dir.size() > 1; dir = QFileInfo(dir).path()) {
            struct stat status {};
            if (::stat(QFile::encodeName(dir).constData(), &status) == 0 &&
                (status.st_mode & S_IXOTH) == 0) {
                m_opened.append({dir, status.st_mode & 07777});
                ::chmod(QFile::encodeName(dir).constData(), (status.st_mode & 07777) | S_IXOTH);
            }
        }
        // The group first: root's group would otherwise take the group's (empty) rights.
        m_switched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~OtherUser() {
        if (m_switched)
            (void)!(::seteuid(0) == 0 && ::setegid(0) == 0);
        for (const auto& opened : qAsConst(m_opened))
            ::chmod(QFile::encodeName(opened.first).constData(), opened.second);
    }
    bool ready() const { return m_switched || ::geteuid() != 0; }

private:
    QList<QPair<QString, mode_t>> m_opened;
    bool m_switched = false;
};

TEST_F(RecordStoreDamaged, ADamagedFileInAFolderThatCannotBeWrittenIsToldOnceWithItsPath) {
    testhttp::HttpFixture backend;
    LangHelper::loadLangJson(shippedPacks(), QStringLiteral("en"));
    const QString folder = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db");
    AppHelper::mkpath(folder);
    const QByteArray database = randomBytes(1216, 64 * 1024);
    writeFile(recordFile(), database);
    ASSERT_TRUE(QFile::setPermissions(
        recordFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        const OtherUser user(folder);
        ASSERT_TRUE(user.ready());
        DeviceContext* context = addContext(QStringLiteral("device"), 1234);
        window->addDevice(context);
        BridgeView page;
        for (int i = 0; i < 2; ++i) {
            const QJsonObject answer = page.ask(QStringLiteral("record/getRecordList"));
            EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(-1), 1);
        }
    }
    EXPECT_EQ(readFile(recordFile()), database) << "the file stays as it is, where it is";

    // Told once, in the UI language, which file it is.
    const QString notice = englishText("record_store_unreplaceable");
    ASSERT_TRUE(notice.contains(QLatin1String("%1")));
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.arg(recordFile())), 1);
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.section("%1", 0, 0)), 1);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
