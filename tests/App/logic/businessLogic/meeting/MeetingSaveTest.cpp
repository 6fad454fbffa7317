/*
 * Checks how a meeting is saved. A SaveThread::Meeting carries the transcript lines, captured
 * PcmSpool streams and start time into saveAllChatList and mix2PcmsToStereo. The save thread then
 * posts the record through uploadRecordToServer and waits for the backend's reply before
 * completing the database row. Tests either call those steps with a hand-built Meeting or run
 * whole meetings through on/off against a scripted HttpFixture backend, whose held replies keep a
 * save waiting. At the end of a case the month folder, the t_record rows, toasts, raw dump setting
 * and reply timeout are cleared or restored, so the next case gets the same names and rows.
 */
#include "MeetingFixture.h"
#include "support/HttpFixture.h"

#include "form/QuitSequence.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace meetingtest;
using testhttp::HttpFixture;

namespace {

class MeetingSaveTest : public MeetingFixture {
protected:
    // A meeting that starts at the fixture's meeting time in seconds; chat says whether the
    // computer side's lines count.
    SaveThread::Meeting meeting(QVector<ChatInfo> speaker, QVector<ChatInfo> record, bool chat) {
        SaveThread::Meeting m;
        m.speakerLines = std::move(speaker);
        m.recordLines = std::move(record);
        m.chatEnable = chat;
        m.startTime = meetingDayMs() / 1000;
        return m;
    }
    // Each value is one 16-bit little-endian sample, the layout the mixer reads: the value 1
    // becomes the bytes 01 00.
    static QByteArray samples(std::initializer_list<qint16> values) {
        QByteArray bytes;
        for (qint16 v : values) {
            char le[2];
            qToLittleEndian<qint16>(v, le);
            bytes.append(le, 2);
        }
        return bytes;
    }
    // Gives an empty array for a file that cannot be opened, so a missing file fails comparisons
    // instead of aborting.
    QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The month folder the saves write into for the fixture's clock.
    QString monthDir() const { return records.path() + QStringLiteral("/2026-11"); }
    /// A captured stream holding these bytes.
    static std::shared_ptr<PcmSpool> stream(const QByteArray& bytes) {
        auto spool = std::make_shared<PcmSpool>();
        spool->append(bytes);
        return spool;
    }
    // Sample i holds i*step cut to 16 bits, so every position differs and a misplaced sample
    // shows: step 3 gives 0, 3, 6, ...
    static QByteArray ramp(int count, int step) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i) {
            char le[2];
            qToLittleEndian<qint16>(qint16(i * step), le);
            bytes.append(le, 2);
        }
        return bytes;
    }
    // The 44-byte PCM WAV header: the RIFF size is dataSize plus the 36 header bytes after it,
    // then format 1, 2 channels, 16000 Hz, a byte rate of 16000*2*2 = 64000, a block align of 4
    // and 16 bits. One second of stereo is 64000 data bytes.
    static QByteArray wavHeader(quint32 dataSize) {
        QByteArray expected;
        auto u32 = [&](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            expected.append(b, 4);
        };
        auto u16 = [&](quint16 v) {
            char b[2];
            qToLittleEndian(v, b);
            expected.append(b, 2);
        };
        expected += "RIFF";
        u32(dataSize + 36);
        expected += "WAVE";
        expected += "fmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(16000);
        u32(64000);
        u16(4);
        u16(16);
        expected += "data";
        u32(dataSize);
        return expected;
    }
    /// The backend's saving answer with these data, held after its first bytes until the test
    /// sends the rest.
    static testhttp::ScriptedReply heldSave(const QByteArray& data) {
        testhttp::ScriptedReply held =
            testhttp::ScriptedReply::text(HttpFixture::envelope("0", data));
        held.framing = testhttp::ScriptedReply::Framing::Chunked;
        // The envelope is split into its first 5 bytes and the rest. With holdParts only the first
        // part goes out until sendNextPart(), so the client sees a reply begun but not finished.
        held.parts = {held.parts.value(0).left(5), held.parts.value(0).mid(5)};
        held.holdParts = true;
        return held;
    }
    // The raw mix dumps now on disk, by file name.
    QStringList rawFiles() const {
        return QDir(AppHelper::instance()->GetAppDataPath() + "/record/rawdata")
            .entryList({"*.pcm"}, QDir::Files);
    }
};

// The text field of each object in a JSON array, in order; input that is not an array gives an
// empty list.
QStringList texts(const QString& json) {
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
        out << v.toObject().value(QStringLiteral("text")).toString();
    return out;
}

// Lines of both sides are merged by time, and the transcript file holds the JSON plus a newline.
// For example, others at 95 and me at 100 and 90 give 90, 95, 100.
TEST_F(MeetingSaveTest, TranscriptIsTimeOrderedStablyAndWrittenWithALineEnd) {
    make();
    const QString me = QStringLiteral("Me"), others = QStringLiteral("Others");
    QString json;
    EXPECT_TRUE(func->saveAllChatList(
        meeting({{others, 95, "95", ""}}, {{me, 100, "100", ""}, {me, 90, "90", ""}}, true), json));
    EXPECT_EQ(texts(json), (QStringList{"90", "95", "100"}));
    const QString file = monthDir() + QStringLiteral("/001A2B3C4D5E_20261112100000.json");
    EXPECT_EQ(readFile(file), json.toUtf8() + "\n");
    EXPECT_TRUE(json.startsWith(
        QStringLiteral("[{\"role\":\"Me\",\"text\":\"90\",\"time\":90,\"tran\":\"\"},")))
        << json.toStdString();

    // All at time 7: the speaker's C comes first, then the record's A and B in their given order,
    // so equal times keep a stable order with speaker lines ahead.
    EXPECT_TRUE(func->saveAllChatList(
        meeting({{others, 7, "C", ""}}, {{me, 7, "A", ""}, {me, 7, "B", ""}}, true), json));
    EXPECT_EQ(texts(json), (QStringList{"C", "A", "B"}));

    // Computer lines are left out with the setting off; no lines at all is an empty array.
    EXPECT_TRUE(func->saveAllChatList(meeting({{others, 7, "C", ""}}, {}, false), json));
    EXPECT_EQ(json, QStringLiteral("[]"));
    // Transcripts of one second each keep a file of their own.
    EXPECT_EQ(readFile(monthDir() + QStringLiteral("/001A2B3C4D5E_20261112100000_2.json")),
              QByteArray("[]\n"));
    // Later saves with the same start time left the first file as it was.
    EXPECT_TRUE(readFile(file).startsWith("[{\"role\":\"Me\",\"text\":\"90\""));
}

// The first argument fills the left sample of each frame and the second the right. After the
// shorter source ends, each remaining sample fills both channels: 1,2,3 with 11..15 give (1,11),
// (2,12), (3,13), (14,14), (15,15).
TEST_F(MeetingSaveTest, MixFillsBothChannelsPastTheShorterSource) {
    const QByteArray mic = samples({1, 2, 3});
    const QByteArray spk = samples({11, 12, 13, 14, 15});
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic, spk),
              samples({1, 11, 2, 12, 3, 13, 14, 14, 15, 15}));
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(spk, mic),
              samples({11, 1, 12, 2, 13, 3, 14, 14, 15, 15}));
    // An empty second source copies the first onto both channels.
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic, QByteArray()), samples({1, 1, 2, 2, 3, 3}));
    // A trailing odd byte is no sample.
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic + "x", QByteArray()), samples({1, 1, 2, 2, 3, 3}));
}

// Under 16000 frames, which is less than a second, the mix fails with a toast and duration 0.
// Exactly 16000 frames succeed with duration 1 and a full WAV.
TEST_F(MeetingSaveTest, WavHeaderDurationAndTheShortRecording) {
    make();
    SaveThread::Meeting m = meeting({}, {}, false);
    QString wav;
    // 15999 frames: under a second.
    m.micPcm = stream(QByteArray(15999 * 2, '\1'));
    EXPECT_FALSE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
    EXPECT_EQ(toastCount(QStringLiteral("录音时长为0, 录音记录无效")), 1);
    EXPECT_EQ(m.duration, 0);

    // Even a rejected recording gets its WAV path filled in.
    const QString shortWav = wav;
    EXPECT_EQ(shortWav, monthDir() + QStringLiteral("/001A2B3C4D5E_20261112100000.wav"));

    // The clock moves a second and the WAV name moves with it while m.startTime does not, so the
    // name follows the time of the save.
    nowMs += 1000;
    m.micPcm = stream(QByteArray(16000 * 2, '\1'));
    ASSERT_TRUE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
    EXPECT_EQ(m.duration, 1);
    EXPECT_EQ(wav, monthDir() + QStringLiteral("/001A2B3C4D5E_20261112100001.wav"));
    const QByteArray bytes = readFile(wav);
    // 16000 mono frames become 16000 stereo frames of 4 bytes: 64000 data bytes after the 44-byte
    // header.
    ASSERT_EQ(bytes.size(), 44 + 64000);
    EXPECT_EQ(bytes.left(44).toHex(), wavHeader(64000).toHex());
    // No raw mix while raw dumps are off.
    EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(MeetingSaveTest, TheMixStreamsPieceByPieceIntoTheWavAndTheStreamsGo) {
    // Streams over several pieces, the microphone's ending inside a later piece than the
    // computer's, and the raw mix on and off.
    const int piece = SpeakerFuncImpl::kMixPieceFrames;
    // The microphone has 2.5 pieces plus a second of frames, and the computer side just over one
    // piece plus an odd byte. The microphone therefore ends in a later piece, and the last pieces
    // mix with one source only.
    const QByteArray micBytes = ramp(2 * piece + piece / 2 + 16000, 3);
    const QByteArray speakerBytes = ramp(piece + 77, -5) + "x"; // an odd trailing byte
    // The mix of the whole streams in memory; writing piece by piece must give the same bytes.
    const QByteArray whole = SpeakerFuncImpl::mixToStereo(micBytes, speakerBytes);
    for (bool rawDump : {false, true}) {
        SCOPED_TRACE(rawDump);
        Configurations::get()->appConfig.enableRawFileSave = rawDump;
        // Earlier dumps are removed so the count afterwards sees only this save's.
        for (const QString& name : rawFiles())
            QFile::remove(AppHelper::instance()->GetAppDataPath() + "/record/rawdata/" + name);
        SaveThread::Meeting m = meeting({}, {}, true);
        m.micPcm = stream(micBytes);
        m.speakerPcm = stream(speakerBytes);
        // Paths are taken before the mix because a successful save deletes the spools' files.
        const QStringList files{m.micPcm->path(), m.speakerPcm->path()};
        for (const QString& file : files)
            ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        QString wav;
        ASSERT_TRUE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
        const QByteArray bytes = readFile(wav);
        ASSERT_EQ(bytes.size(), 44 + whole.size());
        EXPECT_EQ(bytes.left(44).toHex(), wavHeader(quint32(whole.size())).toHex());
        EXPECT_TRUE(bytes.mid(44) == whole) << "the pieces mix as the whole streams";
        // The duration is whole seconds: data bytes divided by 64000, truncated.
        EXPECT_EQ(m.duration, whole.size() / 64000);
        for (const QString& file : files)
            EXPECT_FALSE(QFile::exists(file)) << "a saved stream goes: " << file.toStdString();
        const QStringList raw = rawFiles();
        if (rawDump) {
            ASSERT_EQ(raw.size(), 1);
            // With raw dumps on, exactly one raw file holds the whole stereo mix.
            EXPECT_TRUE(readFile(AppHelper::instance()->GetAppDataPath() + "/record/rawdata/" +
                                 raw.first()) == whole);
        } else {
            EXPECT_TRUE(raw.isEmpty());
        }
    }
    Configurations::get()->appConfig.enableRawFileSave = false;
}

TEST_F(MeetingSaveTest, AMeetingsAudioGoesToAFileAsItArrivesAndTheNextStartBeginsAnother) {
    HttpFixture backend;
    backend.server.queueReply(
        testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"a"})")));
    make();
    on();
    // The spool that the just-started meeting records into.
    const std::shared_ptr<PcmSpool> first = adapter->audioRecord()->recording();
    QByteArray fed;
    qint64 lastOnDisk = 0;
    for (int minute = 0; minute < 3; ++minute) {
        // One second, 32000 bytes, per pass, with a pattern that changes by byte and pass so
        // reordering shows.
        QByteArray pcm(16000 * 2, '\0');
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7 + minute);
        adapter->audioRecord()->writeData(pcm.constData(), pcm.size());
        fed += pcm;
        ASSERT_EQ(first->size(), fed.size());
        ASSERT_FALSE(first->path().isEmpty());
        const qint64 onDisk = QFileInfo(first->path()).size();
        // A crash loses at most the piece still gathering.
        EXPECT_EQ(onDisk, fed.size() / PcmSpool::kPieceBytes * PcmSpool::kPieceBytes)
            << "the stream is on disk as it arrives, a piece at a time";
        EXPECT_GE(onDisk, lastOnDisk);
        lastOnDisk = onDisk;
    }
    // readAll also returns the piece still gathering in memory, so it equals everything fed.
    EXPECT_TRUE(first->readAll() == fed);
    const QString firstPath = first->path();
    off();
    ASSERT_TRUE(backend.waitForRequests(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));
    // Once the save has ended, the spool's file is gone.
    EXPECT_FALSE(QFile::exists(firstPath)) << "the saved stream goes";

    // A minute later, so the next meeting's names differ from the first's.
    nowMs += 60 * 1000;
    on();
    EXPECT_NE(adapter->audioRecord()->recording(), first) << "a new meeting, a new stream";
    EXPECT_EQ(adapter->audioRecord()->recording()->size(), 0);
}

TEST_F(MeetingSaveTest, AWavThatCannotBeWrittenIsReportedAndKeepsTheStreams) {
    // The record folder is a file: no month folder, no WAV.
    QFile blocker(records.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the record path pointing at a plain file, the month folder cannot be made.
    Configurations::get()->appConfig.defaultRecordPath = blocker.fileName();
    SaveThread::Meeting m = meeting({}, {}, true);
    m.micPcm = stream(QByteArray(32000 * 2, '\1'));
    // 32000 bytes: 16000 frames from the computer side next to the microphone's 32000 frames.
    m.speakerPcm = stream(QByteArray(32000, '\2'));
    QString wav;
    EXPECT_FALSE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
    EXPECT_EQ(toastCount(QStringLiteral("生成音频文件失败")), 1);
    EXPECT_FALSE(QFile::exists(wav));
    // On failure both spools are marked kept, each logs where its audio stays, and their files
    // outlive the spools' last holders.
    EXPECT_TRUE(m.micPcm->kept());
    EXPECT_TRUE(m.speakerPcm->kept());
    EXPECT_EQ(logLines(QStringLiteral("The meeting's audio stays in")).size(), 2);
    const QStringList paths{m.micPcm->path(), m.speakerPcm->path()};
    m.micPcm.reset();
    m.speakerPcm.reset();
    for (const QString& path : paths) {
        EXPECT_TRUE(QFile::exists(path)) << "kept after its last holder: " << path.toStdString();
        // Kept files are not cleaned up by anyone else, so the test removes them.
        QFile::remove(path);
    }
}

// A meeting with no spools and one with empty spools both fail, each with the same toast.
TEST_F(MeetingSaveTest, BothBuffersEmptyMakeNoWav) {
    make();
    SaveThread::Meeting m = meeting({}, {}, false);
    QString wav;
    EXPECT_FALSE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
    m.micPcm = stream(QByteArray());
    m.speakerPcm = stream(QByteArray());
    EXPECT_FALSE(SpeakerFuncImpl::mix2PcmsToStereo(m, wav));
    EXPECT_EQ(toastCount(QStringLiteral("生成音频文件失败")), 2);
}

// One upload case: whether storage fails, the backend's rc, the code the row should end with, and
// the toast expected.
struct SaveCase {
    const char* name;
    bool storageFails;
    QByteArray rc;
    QString code;
    QString toast;
};

// Two seconds of audio through on/off. The post carries the WAV name as filename and filepath,
// duration "2", content "[]" and the record time, with attr1 a storage URL only when the upload
// worked. Even a refused post completes the row with status 2, an empty code and function status
// 3.
TEST_F(MeetingSaveTest, UploadPostsTheRecordMapAndCompletesTheRow) {
    const SaveCase cases[] = {
        {"backend saves", false, "0", QStringLiteral("srv-7"), QStringLiteral("提交成功!")},
        {"storage fails", true, "0", QStringLiteral("srv-7"), QStringLiteral("提交成功!")},
        {"backend refuses", false, "500", QString(), QStringLiteral("录音记录保存失败")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        HttpFixture backend;
        backend.server.queueReply(
            testhttp::ScriptedReply::text(HttpFixture::envelope(c.rc, R"({"id":"srv-7"})")));
        // The fixture's switch that makes the storage upload fail.
        storageFails = c.storageFails;
        make();
        on();
        speak(32000); // two seconds
        off();
        ASSERT_TRUE(backend.waitForRequests(1));
        const QJsonObject posted = backend.lastJson();
        EXPECT_EQ(backend.last().path(),
                  QByteArray("/api/api-product/irecordShare/editiorSaveRecord"));
        const QString wavName = QStringLiteral("001A2B3C4D5E_20261112100000.wav");
        EXPECT_EQ(posted.value("filename").toString(), wavName);
        EXPECT_EQ(posted.value("filepath").toString(), wavName);
        EXPECT_EQ(posted.value("duration").toString(), QStringLiteral("2"));
        EXPECT_EQ(posted.value("channalname").toString(), QStringLiteral("1"));
        EXPECT_EQ(posted.value("attr2").toString(), QStringLiteral("9"));
        EXPECT_EQ(posted.value("content").toString(), QStringLiteral("[]"));
        EXPECT_EQ(posted.value("recordTime").toString(), QStringLiteral("2026-11-12 10:00:00"));
        EXPECT_EQ(posted.value("attr1").toString(),
                  c.storageFails ? QString() : QStringLiteral("https://bucket.test/") + wavName);
        // The last storage attempt named this WAV, whether or not it worked.
        EXPECT_EQ(uploads.value(uploads.size() - 1), wavName);

        ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));
        EXPECT_EQ(toastCount(c.toast), 1);
        RecordDataVO row;
        ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(row, meetingDayMs() / 1000));
        EXPECT_EQ(row.status, 2);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(row.duration, QStringLiteral("2"));
        EXPECT_EQ(row.content, QStringLiteral("[]"));
        EXPECT_EQ(row.filePath, monthDir() + QLatin1Char('/') + wavName);
        EXPECT_EQ(func->meetingStatus(), 3);
        EXPECT_EQ(func->duration(), 2);
        // The save's lines, on the save thread and on the GUI thread, carry the meeting
        // function's source path.
        QStringList saveLines = logLines(QStringLiteral(" written successfully."));
        EXPECT_EQ(saveLines.size(), 1);
        for (const char* step :
             {"saveAllChatList", "mix2PcmsToStereo", "uploadRecord", "save finish"}) {
            QStringList found;
            for (const QString& line :
                 testsupport::LogCapture::instance().beginning(QString::fromUtf8(step))) {
                // beginning() also matches longer messages, so only a trimmed message equal to the
                // step name counts.
                if (testsupport::LogCapture::messageOf(line).trimmed() == QLatin1String(step))
                    found << line;
            }
            EXPECT_EQ(found.size(), 1) << step;
            saveLines << found;
        }
        // The storage and post messages are chosen per case: the failure line or the URL, and the
        // failure or success of the post.
        for (const char* text :
             {"speaker len: ", "Wav filePath : ", "提交录音记录到数据库",
              "Current code is running in a worker thread.",
              c.storageFails ? "上传云端失败。" : "生成oss Url : ",
              c.code.isEmpty() ? "录音记录上传服务器端失败" : "录音记录上传服务器端成功"}) {
            const QStringList found =
                testsupport::LogCapture::instance().beginning(QString::fromUtf8(text));
            EXPECT_FALSE(found.isEmpty()) << text;
            saveLines << found;
        }
        // loggedElsewhere returns lines from any other source path. Joining them makes an empty
        // string the pass condition and prints the offenders otherwise.
        EXPECT_EQ(testsupport::LogCapture::loggedElsewhere(
                      saveLines, QStringLiteral("logic\\businessLogic\\SpeakerFuncImpl"))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  std::string());
        func.reset();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
        takeToasts();
        // The next case's files take the same names only in an empty month folder.
        QDir(monthDir()).removeRecursively();
    }
}

TEST_F(MeetingSaveTest, ReplyBeforeTheWaitAndNoReplyBothEndTheThread) {
    make();
    // Nothing answers: the post is not sent at all.
    QObject::disconnect(func.get(), &SpeakerFuncImpl::uploadRecordToServer, func.get(),
                        &SpeakerFuncImpl::doUploadRecordToServer);
    SaveThread::Meeting m = meeting({}, {}, false);
    m.micPcm = stream(QByteArray(32000, '\1'));
    m.owner = func.get();

    SaveThread early(m);
    // A reply noted before start() must not leave the thread waiting; wait() returning true shows
    // it ended.
    early.notifyExit(); // the reply came before the thread waits
    early.start();
    EXPECT_TRUE(early.wait(testsupport::kDefaultWaitMs));

    const int before = SaveThread::replyTimeoutMs();
    // A 300 ms timeout lets the unanswered save end within the default wait; the old value is
    // restored for later tests.
    SaveThread::setReplyTimeoutMs(300);
    m.micPcm = stream(QByteArray(32000, '\1'));
    SaveThread silent(m);
    silent.start();
    EXPECT_TRUE(silent.wait(testsupport::kDefaultWaitMs));
    // That save ended by timing out, not by a reply.
    EXPECT_FALSE(silent.isReplied());
    SaveThread::setReplyTimeoutMs(before);
    EXPECT_FALSE(logLines(QStringLiteral("No answer to the record post")).isEmpty());
}

TEST_F(MeetingSaveTest, SecondMeetingWhileTheFirstSaveWaitsKeepsEachRowItsOwn) {
    // The second meeting's answer comes first; under a second apart both meetings share their
    // start time and the second of their saves.
    const struct {
        qint64 step;
        const char* secondWav;
    } cases[] = {{300, "_20261112100000_1.wav"}, {60 * 1000, "_20261112100100.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        HttpFixture backend;
        // The first save's reply is held, so that save keeps waiting while the second meeting
        // runs.
        backend.server.queueReply(heldSave(R"({"id":"first"})"));
        backend.server.queueReply(
            testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"second"})")));

        nowMs = meetingDayMs();
        make();
        on();
        const qint32 firstRow = func->meetingHelper()->currentRow();
        speak(16000);
        // An empty message for the record chat, which adds no line.
        func->recordChat()->messageHandle({}); // nothing
        off();
        ASSERT_TRUE(backend.waitForRequests(1)); // the first save now waits for its answer
        ASSERT_EQ(func->runningSaveThreads().size(), 1);

        nowMs += c.step;
        on();
        const qint32 secondRow = func->meetingHelper()->currentRow();
        speak(48000);
        off();
        ASSERT_TRUE(backend.waitForRequests(2));
        // The second reply came in full, so only the first save still waits.
        ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().size() == 1; }));
        // Sends the rest of the held reply, and the first save completes.
        backend.server.sendNextPart();
        ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));

        RecordDataVO first, second;
        ASSERT_TRUE(QxDbClient::instance()->fetchById(first, firstRow));
        ASSERT_TRUE(QxDbClient::instance()->fetchById(second, secondRow));
        EXPECT_EQ(first.code, QStringLiteral("first"));
        // speak(16000) and speak(48000) give durations 1 and 3.
        EXPECT_EQ(first.duration, QStringLiteral("1"));
        EXPECT_TRUE(first.filePath.endsWith(QStringLiteral("_20261112100000.wav")))
            << first.filePath.toStdString();
        EXPECT_EQ(second.code, QStringLiteral("second"));
        EXPECT_EQ(second.duration, QStringLiteral("3"));
        EXPECT_TRUE(second.filePath.endsWith(QString::fromLatin1(c.secondWav)))
            << second.filePath.toStdString();
        EXPECT_EQ(first.status, 2);
        EXPECT_EQ(second.status, 2);
        func.reset();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
        QDir(monthDir()).removeRecursively();
    }
}

// The function is destroyed while its save waits. The save is still listed under the old pointer,
// keeps running, and completes the row once the reply arrives.
TEST_F(MeetingSaveTest, TheMeetingFunctionGoesAtOnceWhileItsSaveWaitsAndTheSaveCompletes) {
    HttpFixture backend;
    backend.server.queueReply(heldSave(R"({"id":"after"})"));

    make();
    on();
    speak(32000);
    off();
    ASSERT_TRUE(backend.waitForRequests(1)); // the save now waits for the answer
    // Kept only as a key for SaveThread::running; it is not dereferenced after the reset.
    const SpeakerFuncImpl* gone = func.get();
    ASSERT_EQ(SaveThread::running(gone).size(), 1);
    func.reset();
    EXPECT_EQ(SaveThread::running(gone).size(), 1) << "the save outlives its meeting function";

    backend.server.sendNextPart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return SaveThread::running().isEmpty(); }));
    RecordDataVO row;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(row, meetingDayMs() / 1000));
    EXPECT_EQ(row.status, 2);
    EXPECT_EQ(row.code, QStringLiteral("after"));
    EXPECT_EQ(row.duration, QStringLiteral("2"));
    EXPECT_EQ(toastCount(QStringLiteral("提交成功!")), 1);
}

// Every way a save ends, whether the mix fails, the audio is too short, no answer comes or the
// save succeeds, has to release the open row the helper counts.
TEST_F(MeetingSaveTest, EverySaveThatEndsLetsGoOfItsOpenRow) {
    struct Case {
        const char* name;
        int frames;    // microphone audio of the meeting
        bool answered; // the backend answers the record post
    };
    const Case cases[] = {
        {"no audio: the mix fails", 0, true},
        {"under a second", 8000, true},
        {"no answer to the post", 32000, false},
        {"saved", 32000, true},
    };
    const int before = SaveThread::replyTimeoutMs();
    // A short timeout so the unanswered case ends quickly; it is restored after the loop.
    SaveThread::setReplyTimeoutMs(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture backend;
        if (c.answered)
            backend.server.queueReply(
                testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"r"})")));
        make();
        // With the post disconnected, no request is ever sent and that save can only end by
        // timeout.
        if (!c.answered)
            QObject::disconnect(func.get(), &SpeakerFuncImpl::uploadRecordToServer, func.get(),
                                &SpeakerFuncImpl::doUploadRecordToServer);
        on();
        ASSERT_EQ(func->meetingHelper()->openRowCount(), 1);
        if (c.frames)
            speak(c.frames);
        off();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return func->saveThread() == nullptr && SaveThread::running().isEmpty(); }));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return func->meetingHelper()->openRowCount() == 0; }));
        func.reset();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
    }
    SaveThread::setReplyTimeoutMs(before);
}

/// Microphone audio of one value, as the input hands it over.
void speakValue(RecordDeviceAdapter& adapter, int frames, qint16 value) {
    QByteArray pcm;
    for (int i = 0; i < frames; ++i) {
        char le[2];
        qToLittleEndian<qint16>(value, le);
        pcm.append(le, 2);
    }
    adapter.audioRecord()->writeData(pcm.constData(), pcm.size());
}

/// A meeting's saved row (read by its id: meetings of one second share a start time), WAV and
/// transcript: `seconds` of the one value on both channels and exactly these lines.
void expectMeetingHolds(qint32 rowId, const QString& code, int seconds, qint16 value,
                        const QStringList& lines) {
    RecordDataVO row;
    ASSERT_TRUE(QxDbClient::instance()->fetchById(row, rowId));
    EXPECT_EQ(row.status, 2);
    EXPECT_EQ(row.code, code);
    EXPECT_EQ(row.duration, QString::number(seconds));
    EXPECT_EQ(texts(row.content), lines);
    QFile wav(row.filePath);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << row.filePath.toStdString();
    // Skips the 44-byte header.
    const QByteArray data = wav.readAll().mid(44);
    // Each second is 64000 stereo bytes.
    ASSERT_EQ(data.size(), seconds * 64000);
    int others = 0;
    // Counts samples on either channel that differ from value, so any of the other meeting's audio
    // shows.
    for (int at = 0; at < data.size(); at += 2)
        others += qFromLittleEndian<qint16>(data.constData() + at) != value;
    EXPECT_EQ(others, 0) << "samples of another meeting in " << row.filePath.toStdString();
    // The transcript sits next to the WAV, with .json in place of .wav.
    QFile transcript(row.filePath.left(row.filePath.size() - 4) + QStringLiteral(".json"));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    EXPECT_EQ(texts(QString::fromUtf8(transcript.readAll())), lines);
}

// A second meeting starts while the first is still stopping, either before its chains stop or
// after that but before its save is handed over, at steps of 300 ms, one second and a minute. Each
// meeting must keep its own row, its audio value, its transcript, including the first engine's
// late lines, and its own uploaded WAV name.
TEST_F(MeetingSaveTest, AMeetingStartedBeforeThePreviousIsHandedOverKeepsItsOwnRow) {
    const struct {
        const char* name;
        bool afterTheChainsStopped; // else the chains still run for the first meeting
    } cases[] = {{"before the chains stop", false}, {"before the save", true}};
    // Between the meetings' starts and stops; under a second both saves fall in one second.
    const qint64 steps[] = {300, 1000, 60 * 1000};
    for (const auto& c : cases) {
        for (const qint64 step : steps) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(step);
            HttpFixture backend;
            backend.server.queueReply(
                testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"first"})")));
            backend.server.queueReply(
                testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"second"})")));
            nowMs = meetingDayMs();
            uploads.clear();
            make();
            on();
            const qint32 firstRow = func->meetingHelper()->currentRow();
            // The newest engine belongs to the meeting just started.
            ScriptedEngine* firstEngine = engine(engines.size() - 1);
            speakValue(*adapter, 32000, 0x111);
            firstEngine->say(QStringLiteral("first: hello"), true);
            off();
            if (c.afterTheChainsStopped) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return head->state() == 2; }));
                ASSERT_EQ(func->saveThread(), nullptr)
                    << "the first meeting is not handed over yet";
            } else {
                ASSERT_EQ(head->state(), 0) << "the first stop's stages have not run yet";
            }
            // The engine's last answers come after the audio, and their notices run.
            firstEngine->say(QStringLiteral("first: late"), true);
            QCoreApplication::processEvents();

            nowMs += step;
            // Starting while the first meeting still stops must not be refused with the busy
            // toast.
            on();
            ASSERT_EQ(func->meetingStatus(), 0) << "the second meeting started";
            const qint32 secondRow = func->meetingHelper()->currentRow();
            ASSERT_NE(secondRow, firstRow);
            EXPECT_EQ(toastCount(QStringLiteral("正在处理会议记录中，请稍后!")), 0);
            // Even after the second start, the first engine's line goes to the first meeting.
            firstEngine->say(QStringLiteral("first: last"), true);
            engine(engines.size() - 1)->say(QStringLiteral("second: hello"), true);
            speakValue(*adapter, 48000, 0x222);
            ASSERT_TRUE(backend.waitForRequests(1)); // the first meeting's save posted its record

            nowMs += step;
            off();
            ASSERT_TRUE(backend.waitForRequests(2));
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }));
            EXPECT_EQ(backend.server.requests.size(), 2);
            expectMeetingHolds(firstRow, QStringLiteral("first"), 2, 0x111,
                               {"first: hello", "first: late", "first: last"});
            expectMeetingHolds(secondRow, QStringLiteral("second"), 3, 0x222, {"second: hello"});
            // Each WAV went to storage under its own name, as posted.
            RecordDataVO first, second;
            ASSERT_TRUE(QxDbClient::instance()->fetchById(first, firstRow));
            ASSERT_TRUE(QxDbClient::instance()->fetchById(second, secondRow));
            const QString firstName = QFileInfo(first.filePath).fileName();
            const QString secondName = QFileInfo(second.filePath).fileName();
            EXPECT_NE(firstName, secondName);
            // Storage received the two WAVs in the order the meetings were saved.
            EXPECT_EQ(uploads, (QStringList{firstName, secondName}));
            const auto postedName = [&](int i) {
                return QJsonDocument::fromJson(backend.server.requests.value(i).body)
                    .object()
                    .value(QStringLiteral("filename"))
                    .toString();
            };
            EXPECT_EQ(postedName(0), firstName);
            EXPECT_EQ(postedName(1), secondName);
            EXPECT_EQ(toastCount(QStringLiteral("提交成功!")), 2);
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return func->meetingHelper()->openRowCount() == 0; }));
            func.reset();
            takeToasts();
            QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
            QDir(monthDir()).removeRecursively();
        }
    }
}

TEST_F(MeetingSaveTest, TheQuitWaitsABoundedTimeAndWarnsOncePerAbandonedSave) {
    make();
    // Nothing answers: the posts are not sent, the saves wait.
    QObject::disconnect(func.get(), &SpeakerFuncImpl::uploadRecordToServer, func.get(),
                        &SpeakerFuncImpl::doUploadRecordToServer);
    SaveThread::Meeting m = meeting({}, {}, false);
    m.owner = func.get();
    QList<QPointer<SaveThread>> saves;
    for (int i = 0; i < 2; ++i) {
        m.micPcm = stream(QByteArray(32000, '\1'));
        // Distinct start times let each warning name its own save; one of them carries 1000.
        m.startTime = 1000 + i;
        saves << SaveThread::launch(m);
    }
    ASSERT_EQ(SaveThread::running().size(), 2);
    EXPECT_FALSE(QuitSequence::defaultHooks().waitForSaves == nullptr)
        << "the quit's own step waits for the saves";
    int abandoned = -1;
    // With a 200 ms bound the wait returns the two unfinished saves as abandoned and logs one
    // warning for each.
    std::thread quitWorker([&] { abandoned = SaveThread::waitForRunning(200); });
    quitWorker.join();
    EXPECT_EQ(abandoned, 2);
    const QStringList warnings = logLines(QStringLiteral("it is abandoned"));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("1000")) ||
                warnings[1].contains(QStringLiteral("1000")));

    // A QPointer goes null once its save deletes itself, so only live saves are notified.
    for (const QPointer<SaveThread>& save : saves)
        if (save)
            save->notifyExit();
    std::thread second(
        [&] { abandoned = SaveThread::waitForRunning(testsupport::kDefaultWaitMs); });
    second.join();
    EXPECT_EQ(abandoned, 0);
    // The second wait adds no warnings, so each abandoned save is warned about once.
    EXPECT_EQ(logLines(QStringLiteral("it is abandoned")).size(), 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return saves[0].isNull() && saves[1].isNull(); }))
        << "ended saves delete themselves";
}

/// One finished meeting in the store: its row completed with the backend's code, its WAV of
/// `seconds` and its transcript holding `line`.
void expectSavedMeeting(const QString& monthDir, const QString& code, int seconds,
                        const QString& line) {
    RecordDataVO row;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(row, meetingDayMs() / 1000));
    EXPECT_EQ(row.status, 2);
    EXPECT_EQ(row.code, code);
    EXPECT_EQ(row.duration, QString::number(seconds));
    // These meetings start and save at the fixture's clock, so their file stem is fixed.
    const QString stem = monthDir + QStringLiteral("/001A2B3C4D5E_20261112100000");
    EXPECT_EQ(row.filePath, stem + QStringLiteral(".wav"));
    EXPECT_EQ(QFileInfo(stem + QStringLiteral(".wav")).size(), 44 + seconds * 64000);
    EXPECT_EQ(texts(row.content), QStringList{line});
    QFile transcript(stem + QStringLiteral(".json"));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    EXPECT_EQ(texts(QString::fromUtf8(transcript.readAll())), QStringList{line});
}

// Destroying the function ends the chains at once and still saves the meeting with a single post,
// both while it runs and within the off-request's delay.
TEST_F(MeetingSaveTest, AMeetingIsSavedWhenItsMeetingFunctionGoes) {
    const struct {
        const char* name;
        bool offFirst; // the off-request came a moment before, its stop stages still pending
    } cases[] = {{"while it runs", false}, {"within the stop's delay", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture backend;
        backend.server.queueReply(
            testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"gone"})")));
        make();
        on();
        speak(32000);
        engine(engines.size() - 1)->say(QStringLiteral("hello"), true);
        if (c.offFirst) {
            off();
            ASSERT_EQ(head->state(), 0) << "the chains stop only after the delay";
        }
        func.reset(); // what the dispatcher's end does to it
        EXPECT_EQ(head->state(), 2) << "the chains ended with it";
        ASSERT_TRUE(backend.waitForRequests(1));
        ASSERT_TRUE(testsupport::waitUntil([] { return SaveThread::running().isEmpty(); }));
        EXPECT_EQ(backend.server.requests.size(), 1) << "one record post";
        expectSavedMeeting(monthDir(), QStringLiteral("gone"), 2, QStringLiteral("hello"));
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
        QDir(monthDir()).removeRecursively();
    }
}

TEST_F(MeetingSaveTest, AQuitDuringAMeetingSavesItWithinItsWaitForTheSaves) {
    HttpFixture backend;
    backend.server.queueReply(
        testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"quit"})")));
    make();
    on();
    speak(48000);
    engine(engines.size() - 1)->say(QStringLiteral("goodbye"), true);

    // The program's own meeting and save steps; the others would reach the real services.
    QuitSequence::Hooks hooks = QuitSequence::defaultHooks();
    ASSERT_TRUE(hooks.endMeetings != nullptr);
    std::atomic<int> abandoned{-1};
    std::atomic<bool> left{false};
    hooks.quitUpgradeService = [] {};
    hooks.clearRegistry = [] {};
    hooks.saveAll = [] {};
    hooks.stopWordCapture = [] {};
    hooks.markOpened = [] {};
    hooks.disconnectBluetooth = [](const QString&) {};
    hooks.armRestart = [] {};
    // The wait uses the quit's own bound and must find no save abandoned.
    hooks.waitForSaves = [&abandoned] {
        abandoned = SaveThread::waitForRunning(SaveThread::kQuitWaitMs);
    };
    // Leaving the event loop is only recorded in a flag that the test waits for.
    hooks.leaveEventLoop = [&left] { left = true; };
    QuitSequence::reset();
    QuitSequence::setHooks(hooks);
    QuitSequence::Request request;
    request.bluetoothStep = false;
    ASSERT_TRUE(QuitSequence::start(request));
    ASSERT_TRUE(testsupport::waitUntil([&left] { return left.load(); }, 30000));
    // Clears the sequence's state so later tests start without a quit in progress.
    QuitSequence::reset();

    EXPECT_EQ(abandoned.load(), 0) << "the quit's wait covered the meeting's save";
    EXPECT_TRUE(SaveThread::running().isEmpty());
    EXPECT_EQ(backend.server.requests.size(), 1);
    // Status 3, as after any completed save.
    EXPECT_EQ(func->meetingStatus(), 3);
    // speak(48000) gives a three-second WAV.
    expectSavedMeeting(monthDir(), QStringLiteral("quit"), 3, QStringLiteral("goodbye"));
}

} // namespace
