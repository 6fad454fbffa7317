// A recording save and a meeting save that outlive the quit's bounded wait, blocked on an
// object store that never answers, meet the end of the process: they stop at their next step
// before the statics go and touch nothing afterwards.

#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "form/QuitSequence.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/SaveGate.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/common/OssCloudHelper.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(AbandonedSaves, SavesTheQuitLeftStopBeforeTheProcessEndsAndKeepTheRecordingsNote) {
    testsupport::LogCapture::instance().clear();
    QTemporaryDir records;
    ASSERT_TRUE(records.isValid());
    AppConfig& config = Configurations::get()->appConfig;
    config.defaultRecordPath = records.path();
    AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/rawdata"));
    testhttp::HttpFixture http;
    http.pointServicesAtServer();
    std::atomic<bool> storeAnswers{false};
    http.server.setHandler([&storeAnswers](const testhttp::RecordedRequest& request) {
        testhttp::ScriptedReply reply =
            testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
        reply.silent = request.method == "PUT" && !storeAnswers;
        return reply;
    });
    // The store never answers while the process lives.
    OssCloudHelper::setTimeoutMs(600000);

    // Every device service a save uses counts the calls that come after the end.
    std::atomic<bool> ended{false};
    std::atomic<int> touchedAfterTheEnd{0};
    DeviceServices& services = DeviceServices::instance();
    const DeviceServices saved = services;
    const qint64 now = QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
    services.currentMSecs = [&] {
        touchedAfterTheEnd += ended.load();
        return now;
    };
    services.macAddress = [&] {
        touchedAfterTheEnd += ended.load();
        return QStringLiteral("00:1A:2B:3C:4D:5E");
    };
    services.showToast = [&](int, const QString&, int) { touchedAfterTheEnd += ended.load(); };

    // A stopped recording, as its stop hands it over.
    const QString pcm = records.filePath(QStringLiteral("temp.pcm.20261112100000000"));
    {
        QFile file(pcm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40000, '\x11'));
    }
    const QString wavName = QStringLiteral("001A2B3C4D5E 20261112100000.wav");
    AudioRecordSave::Job job;
    job.record.userid = 7;
    job.record.filename = wavName;
    job.record.filepath = QStringLiteral("/2026-11/") + wavName;
    job.pcmPath = pcm;
    job.wavPath = records.filePath(QStringLiteral("2026-11/") + wavName);
    job.loggedIn = true;
    AudioRecordSave::launch(job);

    // A stopped meeting.
    SaveThread::Meeting meeting;
    meeting.micPcm = std::make_shared<PcmSpool>();
    meeting.micPcm->append(QByteArray(64000, '\x22'));
    meeting.micPcm->flush();
    meeting.startTime = now / 1000;
    SaveThread::launch(meeting);

    const auto puts = [&http] {
        int n = 0;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            n += request.method == "PUT";
        return n;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 2; }, 30000))
        << "both uploads went out";

    // The quit's own wait runs out with both still blocked.
    std::atomic<bool> waited{false};
    std::thread quitWorker([&waited] {
        QuitSequence::defaultHooks().waitForSaves();
        waited = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return waited.load(); }, 120000));
    quitWorker.join();
    EXPECT_EQ(SaveThread::running().size(), 1);
    EXPECT_EQ(AudioRecordSave::running(), 1);

    // The end of the process: it returns once no save touches anything.
    SaveGate::close();
    ended = true;
    EXPECT_EQ(SaveGate::passing(), 0);
    EXPECT_TRUE(SaveThread::running().isEmpty());
    EXPECT_EQ(AudioRecordSave::running(), 0);
    const int linesAtTheEnd = testsupport::LogCapture::instance().lines().size();

    // The store answers only now; nothing of the saves moves any more.
    storeAnswers = true;
    testsupport::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(touchedAfterTheEnd.load(), 0);
    const QStringList after = testsupport::LogCapture::instance().lines().mid(linesAtTheEnd);
    EXPECT_TRUE(after.isEmpty()) << qPrintable(after.join(QLatin1Char('\n')));
    int posts = 0;
    for (const testhttp::RecordedRequest& request : http.server.requests)
        posts += request.method != "PUT";
    EXPECT_EQ(posts, 0) << "neither record was posted";

    // The recording's note and WAV stay for the next start.
    QFile note(AudioRecordSave::pendingFolder() + QLatin1Char('/') + wavName +
               QStringLiteral(".json"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QJsonObject kept = QJsonDocument::fromJson(note.readAll()).object();
    EXPECT_EQ(kept.value(QStringLiteral("wavPath")).toString(), job.wavPath);
    EXPECT_TRUE(QFile::exists(job.wavPath));
    // The meeting keeps what its save wrote before the end: its transcript and its WAV.
    EXPECT_EQ(QDir(records.filePath(QStringLiteral("2026-11")))
                  .entryList({QStringLiteral("001A2B3C4D5E_*")}, QDir::Files)
                  .size(),
              2);
    services = saved;
}

} // namespace
