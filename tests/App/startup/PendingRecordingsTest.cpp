// Recordings whose save a former run left in the pending folder, taken up by the program's own
// start: its whole start sequence runs (only its event loop is the test's, which serves the
// loop the same way), with the backend and the object store on one loopback server.

#include "DispatchFixture.h"
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include "config/Configurations.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/UserVO.h"
#include "startup/StartupSequence.h"
#include "support/DataFiles.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QByteArray kSecret = "PRIVATE-KEY-BYTES-THAT-STAY-HERE";

QByteArray wavBytes() {
    QByteArray pcm(48000, '\0');
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        pcm[i + 1] = char((i / 2) % 2 ? 0x0b : 0xf4);
    QByteArray header = QByteArray::fromHex("52494646a4bb000057415645666d74201000000001000100803e"
                                            "0000007d0000020010006461746180bb0000");
    return header + pcm;
}

using testsupport::writeFile;

/// A note as a save leaves it: the WAV's path and its record.
QByteArray note(const QString& wavPath, qint64 userId) {
    AudioRecordVO record;
    record.userid = userId;
    record.filename = QFileInfo(wavPath).fileName();
    record.filepath = QStringLiteral("/2026-11/") + record.filename;
    record.duration = QStringLiteral("1");
    record.channalname = QStringLiteral("1");
    record.attr2 = QStringLiteral("9");
    QJsonObject json;
    json.insert(QStringLiteral("wavPath"), wavPath);
    json.insert(QStringLiteral("record"), QJsonDocument::fromJson(record.toJson()).object());
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QStringList notesKeptAside(const QString& pending) {
    return QDir(pending).entryList({QStringLiteral("*.bad-*")}, QDir::Files, QDir::Name);
}

TEST(PendingRecordingsAtStart, AStoredUsersRecordingsGoOutAtStartAndAnotherUsersAtTheirLogin) {
    testhttp::HttpFixture http;
    http.pointServicesAtServer();
    AppConfig& config = Configurations::get()->appConfig;
    // Whatever else the start asks goes to the same loopback server.
    config.setValue(QStringLiteral("/Setting/AppServer"), http.hostPort());
    config.setValue(QStringLiteral("/Setting/ServerScheme"), QStringLiteral("http"));
    http.server.setHandler([](const testhttp::RecordedRequest& request) {
        if (request.path().endsWith("recordLogin.json"))
            return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope(
                "0", "{\"id\":8,\"name\":\"eight\",\"phone\":\"13800138000\"}"));
        return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
    });

    const QString dataRoot = AppHelper::instance()->GetAppDataPath();
    const QString records = dataRoot + QStringLiteral("/record");
    const QString month = records + QStringLiteral("/2026-11/");
    const QString pending = records + QStringLiteral("/pending/");
    // The user a former run logged in; this run starts without a login.
    ASSERT_TRUE(writeFile(dataRoot + QStringLiteral("/config/user"),
                          "{\"id\":7,\"name\":\"seven\",\"phone\":\"13900139000\"}"));
    // Files outside the record folder that notes name.
    const QString outside = dataRoot + QStringLiteral("/outside.wav");
    ASSERT_TRUE(writeFile(outside, kSecret));
    QTemporaryDir elsewhere;
    const QString secretKey = elsewhere.filePath(QStringLiteral("id_rsa"));
    ASSERT_TRUE(writeFile(secretKey, kSecret));

    struct Row {
        const char* name;
        QString noteName;
        QString wavPath;
        qint64 user;
        bool taken;
    };
    const QString good = QStringLiteral("001A2B3C4D5E 20261112100000.wav");
    const QString eights = QStringLiteral("001A2B3C4D5E 20261112110000.wav");
    const QList<Row> rows = {
        {"a link to an outside file", QStringLiteral("001A2B3C4D5E 20261112100001.wav.json"),
         month + QStringLiteral("001A2B3C4D5E 20261112100001.wav"), 7, false},
        {"a second name of an outside file", QStringLiteral("001A2B3C4D5E 20261112100002.wav.json"),
         month + QStringLiteral("001A2B3C4D5E 20261112100002.wav"), 7, false},
        {"'..' out of the record folder", QStringLiteral("outside.wav.json"),
         month + QStringLiteral("../../outside.wav"), 7, false},
        {"a note not named after its WAV", QStringLiteral("another name.wav.json"),
         month + QStringLiteral("001A2B3C4D5E 20261112100003.wav"), 7, false},
        {"the stored user's recording", good + QStringLiteral(".json"), month + good, 7, true},
        {"another user's recording", eights + QStringLiteral(".json"), month + eights, 8, false},
    };
    ASSERT_TRUE(QDir().mkpath(month));
    ASSERT_EQ(::symlink(QFile::encodeName(secretKey).constData(),
                        QFile::encodeName(rows[0].wavPath).constData()),
              0);
    ASSERT_TRUE(QFile::exists(rows[0].wavPath));
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(),
                     QFile::encodeName(rows[1].wavPath).constData()),
              0);
    for (const Row& row : rows) {
        if (!QFile::exists(row.wavPath)) {
            ASSERT_TRUE(writeFile(row.wavPath, wavBytes()));
        }
        ASSERT_TRUE(writeFile(pending + row.noteName, note(row.wavPath, row.user)));
    }

    const auto storedPuts = [&http] {
        QStringList keys;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            if (request.method == "PUT")
                keys << QUrl::fromPercentEncoding(request.path());
        return keys;
    };
    const auto posts = [&http] {
        QStringList names;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            if (request.path().endsWith("editiorSaveRecord"))
                names << QJsonDocument::fromJson(request.body)
                             .object()
                             .value(QStringLiteral("filename"))
                             .toString();
        return names;
    };

    const auto postedUsers = [&http] {
        QStringList users;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            if (request.path().endsWith("editiorSaveRecord"))
                users << QJsonDocument::fromJson(request.body)
                             .object()
                             .value(QStringLiteral("userid"))
                             .toVariant()
                             .toString();
        return users;
    };

    int argc = 1;
    char program[] = "Tavrel";
    char* argv[] = {program, nullptr};
    StartupSequence sequence(argc, argv);
    sequence.replaceStep(QStringLiteral("event loop"), [&]() -> std::optional<int> {
        // At start: the stored user's recording goes out, and only it.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return posts().size() == 1 && !QFile::exists(pending + rows[4].noteName); },
            60000));
        EXPECT_EQ(posts(), QStringList{good});
        EXPECT_EQ(storedPuts().size(), 1);
        EXPECT_TRUE(storedPuts().value(0).endsWith(QStringLiteral("/oss/") + good))
            << qPrintable(storedPuts().join(","));
        EXPECT_EQ(postedUsers(), QStringList{QStringLiteral("7")});
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const bool refused = !row.taken && row.user == 7;
            EXPECT_EQ(QFile::exists(pending + row.noteName), !row.taken && !refused);
        }
        EXPECT_EQ(notesKeptAside(pending).size(), 4)
            << qPrintable(notesKeptAside(pending).join(","));
        for (const testhttp::RecordedRequest& request : http.server.requests)
            EXPECT_FALSE(request.body.contains(kSecret)) << request.target.constData();

        // The stored user is no login: the dispatcher still asks for one.
        EXPECT_EQ(LoginBL::instance()->user, nullptr);
        {
            dispatchtest::Device device;
            FunctionImpl dispatcher(nullptr, device.context);
            testsupport::ToastRecorder::instance().clear();
            dispatcher.invokeFunction(HM_AudioRecord, PelorinFunctionFlags(Flag_On),
                                      QStringLiteral("Start"));
            EXPECT_EQ(testsupport::ToastRecorder::instance().containing(
                          QStringLiteral("录音 功能请先登录!")),
                      1);
        }

        // User 8 logs in: their recording goes out now.
        int loginCode = -1;
        LoginBL::instance()->login(QStringLiteral("13800138000"), QStringLiteral("secret-pw"),
                                   QString(),
                                   [&loginCode](const QString&, int code) { loginCode = code; });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return posts().size() == 2 && !QFile::exists(pending + rows[5].noteName); },
            60000));
        EXPECT_EQ(loginCode, 0);
        EXPECT_EQ(posts(), QStringList({good, eights}));
        EXPECT_EQ(postedUsers(), QStringList({QStringLiteral("7"), QStringLiteral("8")}));
        EXPECT_EQ(storedPuts().size(), 2);
        EXPECT_TRUE(storedPuts().value(1).endsWith(QStringLiteral("/oss/") + eights));
        EXPECT_TRUE(testsupport::waitUntil([] { return AudioRecordSave::running() == 0; }, 30000));
        return 0;
    });
    EXPECT_EQ(sequence.run(), 0);
    EXPECT_TRUE(sequence.ranSteps().contains(QStringLiteral("monitor connections")));
    EXPECT_TRUE(QFile::exists(month + good)) << "the WAV stays where it was";
}

} // namespace
