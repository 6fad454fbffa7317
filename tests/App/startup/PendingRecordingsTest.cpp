// Recordings whose save a former run left in the pending folder, taken up by the program's own
// start: its whole start sequence runs (only its event loop is the test's, which serves the
// loop the same way), with the backend and the object store on one loopback server.

#include "DispatchFixture.h"
#include "UserFolders.h"
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include "config/Configurations.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UserVO.h"
#include "startup/StartupSequence.h"
#include "support/DataFiles.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any request body containing these bytes means a file outside the record folder was read and
// sent.
const QByteArray kSecret = "PRIVATE-KEY-BYTES-THAT-STAY-HERE";

// Appends 48000 bytes of 16-bit samples to a fixed header. The high byte of each sample alternates
// between two values, so the recording is not silent.
QByteArray wavBytes() {
    QByteArray pcm(48000, '\0');
    // Steps one sample at a time. Only the second, high byte of each little-endian sample is set.
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        pcm[i + 1] = char((i / 2) % 2 ? 0x0b : 0xf4);
    QByteArray header = QByteArray::fromHex("52494646a4bb000057415645666d74201000000001000100803e"
                                            "0000007d0000020010006461746180bb0000");
    return header + pcm;
}

using testsupport::writeFile;

/// A note as a save leaves it: the WAV's path and its record.
QByteArray note(const QString& wavPath, qint64 userId) {
    // The record's filepath is always placed under /2026-11/ whatever wavPath says. The take-up
    // rebuilds the upload from wavPath and the record post from this record.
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
    // Refused notes are left in the pending folder under a name containing ".bad-". This lists
    // those files, sorted by name.
    return QDir(pending).entryList({QStringLiteral("*.bad-*")}, QDir::Files, QDir::Name);
}

/// The object keys the object store was asked to store.
QStringList putKeys(const testhttp::RecordingHttpServer& server) {
    // Paths are percent-decoded so that keys with the space in the WAV names compare as plain
    // text.
    QStringList keys;
    for (const testhttp::RecordedRequest& request : server.requests)
        if (request.method == "PUT")
            keys << QUrl::fromPercentEncoding(request.path());
    return keys;
}

/// The WAV names of the record posts.
QStringList postedNames(const testhttp::RecordingHttpServer& server) {
    // Collects the filename field of every JSON body sent to a path ending in editiorSaveRecord,
    // in request order.
    QStringList names;
    for (const testhttp::RecordedRequest& request : server.requests)
        if (request.path().endsWith("editiorSaveRecord"))
            names << QJsonDocument::fromJson(request.body)
                         .object()
                         .value(QStringLiteral("filename"))
                         .toString();
    return names;
}

// Runs the whole start sequence in this process, with one loopback server acting as both backend
// and object store. Six notes are prepared. Only user 7's plain recording may go out at start.
// User 7's four bad notes must be set aside, and user 8's note must wait until user 8 logs in.
TEST(PendingRecordingsAtStart, AStoredUsersRecordingsGoOutAtStartAndAnotherUsersAtTheirLogin) {
    testhttp::HttpFixture http;
    http.pointServicesAtServer();
    AppConfig& config = Configurations::get()->appConfig;
    // Whatever else the start asks goes to the same loopback server.
    config.setValue(QStringLiteral("/Setting/AppServer"), http.hostPort());
    config.setValue(QStringLiteral("/Setting/ServerScheme"), QStringLiteral("http"));
    // The login path answers with user 8. Every other request, including the store's PUTs and the
    // record posts, gets a success envelope.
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
    // The same secret bytes lie in the data root, outside the record folder, and in an unrelated
    // temporary folder. No note may lead the upload to either file.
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
    // Only the row marked taken may be uploaded at start. User 7's other rows are refused, and
    // user 8's row must stay untouched until that user logs in.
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
    // Row 0's WAV is a symlink to the secret key. Because exists() follows the link, the loop
    // below finds the file present and does not overwrite it.
    ASSERT_EQ(::symlink(QFile::encodeName(secretKey).constData(),
                        QFile::encodeName(rows[0].wavPath).constData()),
              0);
    ASSERT_TRUE(QFile::exists(rows[0].wavPath));
    // Row 1's WAV is a hard link. It looks like an ordinary file in the month folder but shares
    // its contents with the outside file.
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(),
                     QFile::encodeName(rows[1].wavPath).constData()),
              0);
    // Rows without a file get a real WAV. The '..' row resolves from
    // records/2026-11/../../outside.wav to the data root's outside.wav, which already exists, so
    // it keeps the secret bytes.
    for (const Row& row : rows) {
        if (!QFile::exists(row.wavPath)) {
            ASSERT_TRUE(writeFile(row.wavPath, wavBytes()));
        }
        ASSERT_TRUE(writeFile(pending + row.noteName, note(row.wavPath, row.user)));
    }

    // These lambdas re-read the recorded requests on every call, so each waitUntil sees requests
    // that arrive while it waits.
    const auto storedPuts = [&http] { return putKeys(http.server); };
    const auto posts = [&http] { return postedNames(http.server); };

    // toVariant().toString() gives "7" whether userid was posted as a JSON number or as a string.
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
    // Replacing the event-loop step runs these checks after every earlier start step. The take-up
    // progresses only while waitUntil serves the loop. The step returns 0, which the test expects
    // run() to pass back.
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
            // refused covers user 7's rows other than the taken one. The expression holds only for
            // user 8's row: refused notes and the taken note must both be gone from their original
            // names.
            const bool refused = !row.taken && row.user == 7;
            EXPECT_EQ(QFile::exists(pending + row.noteName), !row.taken && !refused);
        }
        // Each of the four refused notes leaves exactly one .bad- file behind.
        EXPECT_EQ(notesKeptAside(pending).size(), 4)
            << qPrintable(notesKeptAside(pending).join(","));
        // No request body of any kind may carry the secret, whichever path led to it.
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
        // The handler answers this login with id 8. The login must start the take-up of that
        // user's note, with a second upload and a second post.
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
        // Waits for every save to end before the step returns, so no save outlives the sequence.
        EXPECT_TRUE(testsupport::waitUntil([] { return AudioRecordSave::running() == 0; }, 30000));
        return 0;
    });
    EXPECT_EQ(sequence.run(), 0);
    // Checks that the sequence also ran its monitor connections step.
    EXPECT_TRUE(sequence.ranSteps().contains(QStringLiteral("monitor connections")));
    EXPECT_TRUE(QFile::exists(month + good)) << "the WAV stays where it was";
}

// Later starts on the same data root: each start is a process of its own (this program run as
// the child below), on user folders these tests make, with the backend and the object store
// where the parent points them.

/// The child's start: the program's whole start sequence on the folders of its environment,
/// until the saves that the start took up have ended.
TEST(PendingRecordingsOneStart, RunsAStartForItsParent) {
    // Without the parent's environment this case skips, so an ordinary test run passes over it.
    if (qEnvironmentVariableIsEmpty("PELORIN_PENDING_START_BACKEND"))
        GTEST_SKIP() << "runs only as the child of the later-start tests";
    const QString backend = qEnvironmentVariable("PELORIN_PENDING_START_BACKEND");
    // The child must work on the data root the parent prepared, or it would take up other notes.
    ASSERT_EQ(AppHelper::instance()->GetAppDataPath(),
              qEnvironmentVariable("PELORIN_PENDING_START_ROOT"));
    AppConfig& config = Configurations::get()->appConfig;
    // AppServer takes host:port, so authority() drops the scheme. The object store is the same
    // server under /oss.
    config.setValue(QStringLiteral("/Setting/AppServer"), QUrl(backend).authority());
    config.setValue(QStringLiteral("/Setting/ServerScheme"), QStringLiteral("http"));
    config.setValue(ServiceSettings::StorageKeyIdKey, QStringLiteral("key-id"));
    config.setValue(ServiceSettings::StorageKeySecretKey, QStringLiteral("key-secret"));
    config.setValue(ServiceSettings::StorageBucketKey, QStringLiteral("bucket"));
    config.setValue(ServiceSettings::StorageBucketUrlKey, backend + QStringLiteral("/oss"));
    config.setValue(ServiceSettings::MainClientUrlKey, backend);
    // What changes a WAV between its check and its upload: a link, or another file renamed
    // over it.
    const QJsonObject swaps =
        QJsonDocument::fromJson(qgetenv("PELORIN_PENDING_START_SWAPS")).object();
    // Runs for each WAV after the take-up's check and before its upload. For a path named in
    // swaps, it either makes the WAV a symlink or renames another file over it. The parent then
    // checks that neither swapped file's contents reach the server.
    AudioRecordSave::setBeforeUpload([swaps](const QString& wavPath) {
        const QJsonObject swap = swaps.value(wavPath).toObject();
        const QByteArray wav = QFile::encodeName(wavPath);
        if (swap.contains(QStringLiteral("link"))) {
            QFile::remove(wavPath);
            EXPECT_EQ(
                ::symlink(
                    QFile::encodeName(swap.value(QStringLiteral("link")).toString()).constData(),
                    wav.constData()),
                0);
        } else if (swap.contains(QStringLiteral("file"))) {
            // rename replaces the existing WAV in one step, so no moment passes in which the path
            // is missing.
            EXPECT_EQ(
                std::rename(
                    QFile::encodeName(swap.value(QStringLiteral("file")).toString()).constData(),
                    wav.constData()),
                0);
        }
    });

    int argc = 1;
    char program[] = "Tavrel";
    char* argv[] = {program, nullptr};
    StartupSequence sequence(argc, argv);
    sequence.replaceStep(QStringLiteral("event loop"), [&]() -> std::optional<int> {
        // The take-up runs at the loop's first turn; its saves run from then on.
        bool turned = false;
        // A zero-delay timer fires at the loop's first turn. Requiring it as well keeps
        // running()==0 from passing before the take-up has even begun.
        QTimer::singleShot(0, qApp, [&turned] { turned = true; });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return turned && AudioRecordSave::running() == 0; }, 90000));
        return 0;
    });
    EXPECT_EQ(sequence.run(), 0);
    // Removes the hook so it does not stay installed after this case.
    AudioRecordSave::setBeforeUpload({});
}

/// The folders of one user whose starts run as child processes of this test.
class LaterStarts {
public:
    LaterStarts() {
        // Each instance stores user 7 as the logged-in user. Every child start therefore takes
        // user 7's notes as its own.
        EXPECT_TRUE(writeFile(root() + QStringLiteral("/config/user"),
                              "{\"id\":7,\"name\":\"seven\",\"phone\":\"13900139000\"}"));
    }
    QString root() const { return folders.path("data") + QStringLiteral("/morvanetavrel"); }
    QString month() const { return root() + QStringLiteral("/record/2026-11/"); }
    QString pending() const { return root() + QStringLiteral("/record/pending/"); }
    /// A recording of the stored user, its WAV in the month folder and its note waiting.
    QString leaveRecording(const QString& name) {
        EXPECT_TRUE(writeFile(month() + name, wavBytes()));
        EXPECT_TRUE(writeFile(pending() + name + QStringLiteral(".json"), note(month() + name, 7)));
        return month() + name;
    }
    /// The program's log, from this start's first line on.
    QString logOfLastStart() const {
        // Seeks past the log as it stood before the start, so repeated starts on one root each see
        // only their own lines. A missing log gives an empty string.
        QFile file(root() + QStringLiteral("/logs/log.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_logOffset);
        return QString::fromUtf8(file.readAll());
    }
    /// Runs one start with the backend and the object store at `backend`; its exit code.
    int start(const QString& backend, const QJsonObject& swaps = {}) {
        // A log that does not exist yet has size 0, so the whole log then counts as this start's.
        m_logOffset = QFileInfo(root() + QStringLiteral("/logs/log.txt")).size();
        QProcessEnvironment env = folders.environment();
        // The start's page views need the display the test has.
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        // The child gets only the test folders' environment. The display variables are copied from
        // this process, or removed, so the child's page views see the same display setting.
        for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}) {
            if (own.contains(name))
                env.insert(name, own.value(name));
            else
                env.remove(name);
        }
        env.insert(QStringLiteral("PELORIN_PENDING_START_BACKEND"), backend);
        env.insert(QStringLiteral("PELORIN_PENDING_START_ROOT"), root());
        env.insert(QStringLiteral("PELORIN_PENDING_START_SWAPS"),
                   QString::fromUtf8(QJsonDocument(swaps).toJson(QJsonDocument::Compact)));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same binary filtered to RunsAStartForItsParent, which reads the three
        // variables set above.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PendingRecordingsOneStart.*")});
        // The loop runs meanwhile: the backend of this process answers the child.
        const bool ended = testsupport::waitUntil(
            [&child] { return child.state() == QProcess::NotRunning; }, 150000);
        const QByteArray output = child.readAll();
        // Any result other than a normal exit with code 0 fails the row and attaches the child's
        // merged output. The child is killed in case it is still running, and -1 is returned.
        if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            ADD_FAILURE() << "the start failed:\n" << output.constData();
            child.kill();
            child.waitForFinished(5000);
            return -1;
        }
        return child.exitCode();
    }

    startuptest::UserFolders folders;

private:
    qint64 m_logOffset = 0;
};

TEST(PendingRecordingsAtLaterStarts, ARecordPostThatFindsNoBackendKeepsItsNoteForTheNextStart) {
    // A closed port, a 503 with plain text and a 200 carrying an HTML page must all leave the note
    // for the next start. Only the backend's own refusal in its envelope removes the note.
    enum class Peer { ClosedPort, Unavailable, HtmlPage, Refusal };
    struct Row {
        const char* name;
        Peer peer;
        bool noteStays;
    };
    const QList<Row> rows = {
        {"a closed port", Peer::ClosedPort, true},
        {"a 503 without the backend's envelope", Peer::Unavailable, true},
        {"a 200 whose body is an HTML page", Peer::HtmlPage, true},
        {"the backend's refusal in its envelope", Peer::Refusal, false},
    };
    const QString name = QStringLiteral("001A2B3C4D5E 20261112120000.wav");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh instance per row gives each row its own folders and log.
        LaterStarts user;
        const QString wav = user.leaveRecording(name);
        const QString notePath = user.pending() + name + QStringLiteral(".json");

        testhttp::RecordingHttpServer server;
        server.setHandler([&row](const testhttp::RecordedRequest&) {
            switch (row.peer) {
            case Peer::Unavailable:
                return testhttp::ScriptedReply::text("upstream connect error", 503);
            case Peer::HtmlPage:
                return testhttp::ScriptedReply::text(
                    "<html><body><h1>Sign in to use this network</h1></body></html>");
            case Peer::Refusal:
                return testhttp::ScriptedReply::text(
                    testhttp::HttpFixture::envelope("1", "{}", "refused"));
            case Peer::ClosedPort:
                break;
            }
            return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
        });
        // For the closed-port row a free loopback port with no listener is used. The server then
        // receives nothing.
        const QString backend =
            row.peer == Peer::ClosedPort
                ? QStringLiteral("http://127.0.0.1:%1").arg(testsupport::freeLoopbackPort())
                : QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        ASSERT_EQ(user.start(backend), 0);
        const QString log = user.logOfLastStart();
        // Whatever the peer, the start takes the note up once and logs the upload-failure message
        // once.
        EXPECT_EQ(log.count(QStringLiteral("taking up the save of")), 1) << qPrintable(log);
        EXPECT_EQ(log.count(QStringLiteral("录音记录上传服务器端失败")), 1) << qPrintable(log);
        // With a closed port no request arrives, so only the other rows can check the post.
        if (row.peer != Peer::ClosedPort) {
            EXPECT_EQ(postedNames(server), QStringList{name});
        }
        EXPECT_EQ(QFile::exists(notePath), row.noteStays);
        EXPECT_TRUE(QFile::exists(wav)) << "the WAV stays where it was";
        // A refused note is gone, so a second start has nothing to take up.
        if (!row.noteStays)
            continue;

        // A later start finds the backend: one upload, one post, and the note goes.
        testhttp::RecordingHttpServer answering;
        answering.setHandler([](const testhttp::RecordedRequest&) {
            return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
        });
        ASSERT_EQ(user.start(QStringLiteral("http://127.0.0.1:%1").arg(answering.port())), 0);
        EXPECT_EQ(postedNames(answering), QStringList{name});
        EXPECT_EQ(putKeys(answering).size(), 1);
        EXPECT_TRUE(putKeys(answering).value(0).endsWith(QStringLiteral("/oss/") + name));
        EXPECT_FALSE(QFile::exists(notePath));
    }
}

// The first block gives one start a good recording together with several kinds of bad input: a WAV
// swapped for a link, a WAV replaced by another file, a note that is a link, and another owner's
// WAV. Only the good recording may be uploaded, and nothing outside the record folder may be read,
// changed or sent. The second block makes the pending folder itself a link to the outside.
TEST(PendingRecordingsAtLaterStarts, OnlyTheCheckedFilesOfTheRecordFolderAreReadOrSent) {
    testhttp::RecordingHttpServer server;
    server.setHandler([](const testhttp::RecordedRequest&) {
        return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
    });
    const QString backend = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const auto sentSecret = [&server] {
        for (const testhttp::RecordedRequest& request : server.requests)
            if (request.body.contains(kSecret))
                return true;
        return false;
    };
    QTemporaryDir elsewhere;
    const QString secretPath = elsewhere.filePath(QStringLiteral("id_rsa"));
    ASSERT_TRUE(writeFile(secretPath, kSecret));
    // Listing the temporary folder at the end shows that nothing there was added, removed or
    // renamed.
    const auto outsideNames = [&elsewhere] {
        return QDir(elsewhere.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    };

    // Files that turn into others after the check, a note that is a link, another user's WAV,
    // and one good recording: one start takes them all up.
    {
        LaterStarts user;
        const QString good = user.leaveRecording(QStringLiteral("001A2B3C4D5E 20261112130000.wav"));
        const QString linked =
            user.leaveRecording(QStringLiteral("001A2B3C4D5E 20261112130001.wav"));
        const QString replaced =
            user.leaveRecording(QStringLiteral("001A2B3C4D5E 20261112130002.wav"));
        const QString replacement = user.root() + QStringLiteral("/replacement.wav");
        ASSERT_TRUE(writeFile(replacement, kSecret));
        // A note that leads to a note outside, naming a recording of the record folder.
        const QString linkedNoteWav =
            user.month() + QStringLiteral("001A2B3C4D5E 20261112130003.wav");
        ASSERT_TRUE(writeFile(linkedNoteWav, wavBytes()));
        const QString outsideNote = elsewhere.filePath(QStringLiteral("outside.wav.json"));
        ASSERT_TRUE(writeFile(outsideNote, note(linkedNoteWav, 7)));
        const QString noteLink =
            user.pending() + QFileInfo(linkedNoteWav).fileName() + QStringLiteral(".json");
        ASSERT_EQ(::symlink(QFile::encodeName(outsideNote).constData(),
                            QFile::encodeName(noteLink).constData()),
                  0);
        // Another user's WAV, where this test may give one away.
        const QString foreign =
            user.leaveRecording(QStringLiteral("001A2B3C4D5E 20261112130004.wav"));
        // chown to another owner can fail without enough privilege. The foreign-file check below
        // is then satisfied without testing anything.
        const bool foreignMade = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;
        if (!foreignMade)
            std::fprintf(stderr,
                         "no WAV of another owner can be made here; that row is left out\n");

        QJsonObject swaps;
        // In the child, between check and upload, linked becomes a symlink to the secret and the
        // replacement file is renamed over replaced.
        swaps.insert(linked, QJsonObject{{QStringLiteral("link"), secretPath}});
        swaps.insert(replaced, QJsonObject{{QStringLiteral("file"), replacement}});
        ASSERT_EQ(user.start(backend, swaps), 0);

        EXPECT_FALSE(sentSecret());
        const QString goodName = QFileInfo(good).fileName();
        EXPECT_EQ(putKeys(server).size(), 1) << qPrintable(putKeys(server).join(","));
        EXPECT_TRUE(putKeys(server).value(0).endsWith(QStringLiteral("/oss/") + goodName));
        EXPECT_FALSE(postedNames(server).contains(QFileInfo(linkedNoteWav).fileName()))
            << "a note that is a link is not read";
        // The && foreignMade term makes this check pass when no foreign file could be made.
        EXPECT_FALSE(postedNames(server).contains(QFileInfo(foreign).fileName()) && foreignMade);
        EXPECT_TRUE(QFileInfo(noteLink).isSymLink()) << "the linked note is left as it is";
        EXPECT_TRUE(QFile::exists(outsideNote));
        // The secret file must still hold exactly its bytes, so nothing was written through the
        // link to it.
        QFile secret(secretPath);
        EXPECT_TRUE(secret.open(QIODevice::ReadOnly));
        EXPECT_EQ(secret.readAll(), kSecret);
        EXPECT_EQ(outsideNames(),
                  QStringList({QStringLiteral("id_rsa"), QStringLiteral("outside.wav.json")}));
    }

    // A pending folder that leads outside the record folder: none of its notes is read,
    // renamed, removed or sent.
    {
        // The server is shared with the first block. Clearing its requests keeps that block's
        // traffic out of these checks.
        server.requests.clear();
        LaterStarts user;
        const QString wav = user.month() + QStringLiteral("001A2B3C4D5E 20261112140000.wav");
        ASSERT_TRUE(writeFile(wav, wavBytes()));
        const QString outsidePending = elsewhere.filePath(QStringLiteral("pending"));
        ASSERT_TRUE(writeFile(outsidePending + QLatin1Char('/') + QFileInfo(wav).fileName() +
                                  QStringLiteral(".json"),
                              note(wav, 7)));
        ASSERT_TRUE(writeFile(outsidePending + QStringLiteral("/no note.wav.json"), "not json"));
        ASSERT_TRUE(QDir().mkpath(user.root() + QStringLiteral("/record")));
        // pending() ends in a slash. chopped(1) names the folder itself, so the symlink takes the
        // pending folder's place.
        ASSERT_EQ(::symlink(QFile::encodeName(outsidePending).constData(),
                            QFile::encodeName(user.pending().chopped(1)).constData()),
                  0);
        // A snapshot of the outside notes, compared after the start to show that none was renamed
        // or removed.
        const QStringList before = QDir(outsidePending).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(user.start(backend), 0);
        EXPECT_TRUE(postedNames(server).isEmpty()) << qPrintable(postedNames(server).join(","));
        EXPECT_TRUE(putKeys(server).isEmpty());
        EXPECT_EQ(QDir(outsidePending).entryList(QDir::Files, QDir::Name), before);
        EXPECT_TRUE(user.logOfLastStart().contains(
            QStringLiteral("does not lie inside the record folder")));
    }
}

} // namespace
