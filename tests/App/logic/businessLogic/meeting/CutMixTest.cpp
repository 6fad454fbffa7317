// A long meeting's mix that the end of the process meets: it stops between its pieces, keeps no
// part of a WAV, completes no row and leaves the meeting's streams on disk. A program of its
// own: the end of the process closes the saves' gate once for good.

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/MeetingSaver.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/client/QxDbClient.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSharedPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Reads what is in the pipe within `timeoutMs`; -1 on an error, 0 once its writer is gone.
qint64 readSome(int fd, QByteArray* into, int timeoutMs) {
    pollfd wanted{fd, POLLIN, 0};
    if (::poll(&wanted, 1, timeoutMs) <= 0)
        return -1;
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0)
        into->append(buffer, int(got));
    return got;
}

TEST(CutMix, TheEndOfTheProcessStopsTheMixBetweenItsPiecesAndKeepsNoPartOfAWav) {
    testsupport::LogCapture::instance().clear();
    QTemporaryDir records;
    ASSERT_TRUE(records.isValid());
    AppConfig& config = Configurations::get()->appConfig;
    config.defaultRecordPath = records.path();
    config.enableRawFileSave = true;
    DeviceServices& services = DeviceServices::instance();
    const DeviceServices saved = services;
    const qint64 now = QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
    services.currentMSecs = [now] { return now; };
    services.macAddress = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
    services.showToast = [](int, const QString&, int) {};
    std::atomic<int> uploads{0};
    MeetingSaver::setStorageUpload([&uploads](const QString&, const QByteArray&) {
        ++uploads;
        return QStringLiteral("http://127.0.0.1:9/stored.wav");
    });

    // The raw copy of the mix goes into a pipe this test reads: the mix's pace is the test's.
    const QString rawFolder =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata");
    ASSERT_TRUE(QDir().mkpath(rawFolder));
    const QString raw = rawFolder + QStringLiteral("/20261112100000.pcm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(raw).constData(), 0600), 0);
    const int pipe = ::open(QFile::encodeName(raw).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);

    // A meeting of ten pieces with its row.
    auto helper = QSharedPointer<MeetingHelper>::create();
    helper->startMeeting(now / 1000, QStringLiteral("cut"));
    const qint32 row = helper->currentRow();
    ASSERT_NE(row, 0);
    const int pieces = 10;
    const qint64 pieceBytes = qint64(MeetingSaver::kMixPieceFrames) * 4;
    SaveThread::Meeting meeting;
    meeting.micPcm = std::make_shared<PcmSpool>();
    meeting.micPcm->append(QByteArray(pieces * MeetingSaver::kMixPieceFrames * 2, '\x22'));
    meeting.micPcm->flush();
    meeting.startTime = now / 1000;
    meeting.rowId = row;
    meeting.helper = helper;
    SaveThread::launch(meeting);

    // The first piece, then the end of the process while the mix goes on.
    QByteArray mixed;
    while (mixed.size() < pieceBytes)
        ASSERT_GE(readSome(pipe, &mixed, 30000), 0) << "the mix wrote its first piece";
    std::atomic<bool> closed{false};
    QStringList left;
    std::thread closer([&] {
        left = SaveGate::close();
        closed = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([] { return SaveGate::closed(); }));
    // The rest that the mix still writes, until it lets go of the pipe.
    while (readSome(pipe, &mixed, 30000) > 0) {
    }
    ::close(pipe);
    closer.join();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(',')).toStdString();

    EXPECT_LT(mixed.size(), pieces * pieceBytes) << "the mix stopped between its pieces";
    EXPECT_TRUE(QDir(records.filePath(QStringLiteral("2026-11")))
                    .entryList({QStringLiteral("*.wav")}, QDir::Files)
                    .isEmpty())
        << "no part of a WAV is kept";
    EXPECT_TRUE(meeting.micPcm->kept()) << "the meeting's stream keeps its samples";
    EXPECT_EQ(uploads.load(), 0);
    bool cutLogged = false;
    for (const QString& line : testsupport::LogCapture::instance().lines())
        cutLogged = cutLogged || line.contains(QStringLiteral("Process end: the mix of"));
    EXPECT_TRUE(cutLogged);

    // The row stays as the meeting left it: nothing names a recording as its own.
    QCoreApplication::processEvents();
    RecordDataVO record;
    ASSERT_TRUE(QxDbClient::instance()->fetchById(record, row));
    EXPECT_EQ(record.status, 1);
    EXPECT_TRUE(record.filePath.isEmpty());
    services = saved;
}

} // namespace
