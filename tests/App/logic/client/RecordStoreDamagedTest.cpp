// A record database file that SQLite finds to be no database: the store keeps it aside with its
// write-ahead log, byte for byte, makes a new store in its place and tells the user once in the
// UI language; the record list answers from the new store. A program of its own, so that the
// store's one instance first opens the file written here.
#include "DevicePageFixture.h"
#include "RecordStoreFirstUse.h"
#include "support/HttpFixture.h"

#include "LangHelper.h"
#include "support/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
    QFile pack(shippedPacks() + QStringLiteral("en.json"));
    ASSERT_TRUE(pack.open(QIODevice::ReadOnly));
    const QString notice = QJsonDocument::fromJson(pack.readAll())
                               .object()
                               .value(QStringLiteral("record_store_renewed"))
                               .toString();
    ASSERT_TRUE(notice.contains(QLatin1String("%1")));
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.section("%1", 0, 0)), 1);
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(notice.arg(keptDatabase)), 1);
}

} // namespace
