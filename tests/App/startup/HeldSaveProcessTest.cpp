// The end of a process whose quit finds saves running: a meeting save stuck in a write that
// never returns and a recording save waiting for its upload. The process ends within its bound
// all the same, says which save it left, and the next start takes the recording up.

#include "TavrelProcess.h"
#include "support/DataFiles.h"
#include "support/RecordingHttpServer.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <atomic>
#include <csignal>

namespace {

using startuptest::Tavrel;
using startuptest::UserFolders;

QByteArray envelope(const QByteArray& data = "{}") {
    return "{\"rc\":\"0\",\"msg\":\"ok\",\"data\":" + data + "}";
}

TEST(HeldSaveAtTheEnd,
     TheProcessEndsWithinItsBoundNamesTheLeftSaveAndTheNextStartTakesUpTheRecording) {
    UserFolders folders;
    const QString root = folders.path("data") + QStringLiteral("/morvanetavrel");
    testhttp::RecordingHttpServer server;
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    {
        QSettings ini(root + QStringLiteral("/config/pelorin.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("/Service/StorageKeyId"), QStringLiteral("key-id"));
        ini.setValue(QStringLiteral("/Service/StorageKeySecret"), QStringLiteral("key-secret"));
        ini.setValue(QStringLiteral("/Service/StorageBucket"), QStringLiteral("bucket"));
        ini.setValue(QStringLiteral("/Service/StorageBucketUrl"),
                     server.url(QStringLiteral("/oss")));
        ini.setValue(QStringLiteral("/Service/MainClientUrl"), origin);
        ini.setValue(QStringLiteral("/Setting/AppServer"),
                     QStringLiteral("127.0.0.1:%1").arg(server.port()));
        ini.setValue(QStringLiteral("/Setting/ServerScheme"), QStringLiteral("http"));
        ini.setValue(QStringLiteral("/Debug/EnableRawFileSave"), true);
    }
    // The user a former run logged in.
    ASSERT_TRUE(testsupport::writeFile(root + QStringLiteral("/config/user"),
                                       "{\"id\":7,\"name\":\"seven\",\"phone\":\"13900139000\"}"));
    // The object store does not answer while the first process lives.
    std::atomic<bool> storeAnswers{false};
    server.setHandler([&storeAnswers](const testhttp::RecordedRequest& request) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(envelope());
        reply.silent = request.method == "PUT" && !storeAnswers;
        return reply;
    });
    const auto count = [&server](const char* method, const QByteArray& pathEnd) {
        int n = 0;
        for (const testhttp::RecordedRequest& request : server.requests)
            n += request.method == method && request.path().endsWith(pathEnd);
        return n;
    };

    const qint64 clock = QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
    const QString wavName = QStringLiteral("001A2B3C4D5E 20261112100000.wav");
    const QString note = root + QStringLiteral("/record/pending/") + wavName + ".json";

    Tavrel held(folders);
    held.process().setProgram(qEnvironmentVariable("PELORIN_BINARY_DIR") +
                              QStringLiteral("/tests/bin/held-save/tavrel_held_save"));
    held.start({QStringLiteral("-h"), QStringLiteral("--held-clock"), QString::number(clock)});
    ASSERT_TRUE(held.waitForLog(QStringLiteral("held saves: launched"), 60000))
        << held.log().toStdString();
    // The recording's upload is out (its note is written before it); the meeting is in its mix.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count("PUT", "") == 1; }, 30000));
    ASSERT_TRUE(held.waitForLog(QStringLiteral("mix2PcmsToStereo"))) << held.log().toStdString();
    ASSERT_TRUE(QFile::exists(note));

    ASSERT_TRUE(held.signal(SIGTERM));
    // The quit waits its while for the saves, the end of the process its bound; a process
    // that waited for the stuck write would never end.
    EXPECT_TRUE(held.process().waitForFinished(90000)) << held.log().toStdString();
    EXPECT_EQ(held.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(held.process().exitCode(), 0);
    const QString log = held.log();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Process end: left running: the save of the meeting started at %1")
            .arg(clock / 1000)))
        << log.toStdString();
    EXPECT_FALSE(
        log.contains(QStringLiteral("Process end: left running: the save of the recording")))
        << "the recording's save was woken and stopped";
    EXPECT_TRUE(log.contains(QStringLiteral("the process ends now, without its clean-up")));
    EXPECT_EQ(count("POST", "editiorSaveRecord"), 0);
    EXPECT_TRUE(QFile::exists(note)) << "the recording's note stays for the next start";

    // The next start, with an object store that answers, sends the recording once.
    storeAnswers = true;
    Tavrel next(folders);
    next.start({QStringLiteral("-h")});
    ASSERT_TRUE(next.waitUntilRunning()) << next.log().toStdString();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return count("POST", "editiorSaveRecord") == 1; }, 60000))
        << next.log().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(note); }, 30000));
    int posted = 0;
    for (const testhttp::RecordedRequest& request : server.requests)
        if (request.path().endsWith("editiorSaveRecord"))
            posted += QJsonDocument::fromJson(request.body)
                          .object()
                          .value(QStringLiteral("filename"))
                          .toString() == wavName;
    EXPECT_EQ(posted, 1);
    next.process().terminate();
    EXPECT_TRUE(next.process().waitForFinished(60000));
}

} // namespace
