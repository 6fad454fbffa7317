#include "MeetingFixture.h"
#include "support/HttpFixture.h"

#include "logic/businessLogic/workflow/chating/ChatImp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

using namespace meetingtest;
using testhttp::HttpFixture;

namespace {

class MeetingSaveTest : public MeetingFixture {
protected:
    SaveThread::Meeting meeting(QVector<ChatInfo> speaker, QVector<ChatInfo> record, bool chat) {
        SaveThread::Meeting m;
        m.speakerLines = std::move(speaker);
        m.recordLines = std::move(record);
        m.chatEnable = chat;
        m.startTime = meetingDayMs() / 1000;
        return m;
    }
    static QByteArray samples(std::initializer_list<qint16> values) {
        QByteArray bytes;
        for (qint16 v : values) {
            char le[2];
            qToLittleEndian<qint16>(v, le);
            bytes.append(le, 2);
        }
        return bytes;
    }
    QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString monthDir() const { return records.path() + QStringLiteral("/2026-11"); }
};

QStringList texts(const QString& json) {
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
        out << v.toObject().value(QStringLiteral("text")).toString();
    return out;
}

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

    EXPECT_TRUE(func->saveAllChatList(
        meeting({{others, 7, "C", ""}}, {{me, 7, "A", ""}, {me, 7, "B", ""}}, true), json));
    EXPECT_EQ(texts(json), (QStringList{"C", "A", "B"}));

    // Computer lines are left out with the setting off; no lines at all is an empty array.
    EXPECT_TRUE(func->saveAllChatList(meeting({{others, 7, "C", ""}}, {}, false), json));
    EXPECT_EQ(json, QStringLiteral("[]"));
    EXPECT_EQ(readFile(file), QByteArray("[]\n"));
}

TEST_F(MeetingSaveTest, MixFillsBothChannelsPastTheShorterSource) {
    const QByteArray mic = samples({1, 2, 3});
    const QByteArray spk = samples({11, 12, 13, 14, 15});
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic, spk),
              samples({1, 11, 2, 12, 3, 13, 14, 14, 15, 15}));
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(spk, mic),
              samples({11, 1, 12, 2, 13, 3, 14, 14, 15, 15}));
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic, QByteArray()), samples({1, 1, 2, 2, 3, 3}));
    // A trailing odd byte is no sample.
    EXPECT_EQ(SpeakerFuncImpl::mixToStereo(mic + "x", QByteArray()), samples({1, 1, 2, 2, 3, 3}));
}

TEST_F(MeetingSaveTest, WavHeaderDurationAndTheShortRecording) {
    make();
    SaveThread::Meeting m = meeting({}, {}, false);
    QString wav;
    // 15999 frames: under a second.
    EXPECT_FALSE(func->mix2PcmsToStereo(m, QByteArray(15999 * 2, '\1'), QByteArray(), wav));
    EXPECT_EQ(toastCount(QStringLiteral("录音时长为0, 录音记录无效")), 1);
    EXPECT_EQ(m.duration, 0);

    ASSERT_TRUE(func->mix2PcmsToStereo(m, QByteArray(16000 * 2, '\1'), QByteArray(), wav));
    EXPECT_EQ(m.duration, 1);
    EXPECT_EQ(wav, monthDir() + QStringLiteral("/001A2B3C4D5E_20261112100000.wav"));
    const QByteArray bytes = readFile(wav);
    ASSERT_EQ(bytes.size(), 44 + 64000);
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
    u32(64036);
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
    u32(64000);
    EXPECT_EQ(bytes.left(44).toHex(), expected.toHex());
    // The raw mix goes once the WAV holds it (raw dumps are off).
    EXPECT_TRUE(QDir(AppHelper::instance()->GetAppDataPath() + "/record/rawdata")
                    .entryList({"*.pcm"}, QDir::Files)
                    .isEmpty());
}

TEST_F(MeetingSaveTest, BothBuffersEmptyMakeNoWav) {
    make();
    SaveThread::Meeting m = meeting({}, {}, false);
    QString wav;
    EXPECT_FALSE(func->mix2PcmsToStereo(m, QByteArray(), QByteArray(), wav));
    EXPECT_EQ(toastCount(QStringLiteral("生成音频文件失败")), 1);
}

struct SaveCase {
    const char* name;
    bool storageFails;
    QByteArray rc;
    QString code;
    QString toast;
};

TEST_F(MeetingSaveTest, UploadPostsTheRecordMapAndCompletesTheRow) {
    const SaveCase cases[] = {
        {"backend saves", false, "0", QStringLiteral("srv-7"), QStringLiteral("提交成功!")},
        {"storage fails", true, "0", QStringLiteral("srv-7"), QStringLiteral("提交成功!")},
        {"backend refuses", false, "500", QString(), QStringLiteral("录音记录保存失败")},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture backend;
        backend.server.queueReply(
            testhttp::ScriptedReply::text(HttpFixture::envelope(c.rc, R"({"id":"srv-7"})")));
        storageFails = c.storageFails;
        make();
        on();
        speak(32000); // two seconds
        off();
        ASSERT_TRUE(backend.waitForRequests(1, 8000));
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
        EXPECT_EQ(uploads.value(uploads.size() - 1), wavName);

        ASSERT_TRUE(
            testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }, 5000));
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
        func.reset();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
        takeToasts();
    }
}

TEST_F(MeetingSaveTest, ReplyBeforeTheWaitAndNoReplyBothEndTheThread) {
    make();
    // Nothing answers: the post is not sent at all.
    QObject::disconnect(func.get(), &SpeakerFuncImpl::uploadRecordToServer, func.get(),
                        &SpeakerFuncImpl::doUploadRecordToServer);
    SaveThread::Meeting m = meeting({}, {}, false);
    m.micPcm = QByteArray(32000, '\1');

    SaveThread early(func.get(), m);
    early.notifyExit(); // the reply came before the thread waits
    early.start();
    EXPECT_TRUE(early.wait(5000));

    const int before = SaveThread::replyTimeoutMs();
    SaveThread::setReplyTimeoutMs(300);
    SaveThread silent(func.get(), m);
    silent.start();
    EXPECT_TRUE(silent.wait(5000));
    EXPECT_FALSE(silent.isReplied());
    SaveThread::setReplyTimeoutMs(before);
    EXPECT_FALSE(logLines(QStringLiteral("No answer to the record post")).isEmpty());
}

TEST_F(MeetingSaveTest, SecondMeetingWhileTheFirstSaveWaitsKeepsEachRowItsOwn) {
    HttpFixture backend;
    testhttp::ScriptedReply held =
        testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"first"})"));
    held.framing = testhttp::ScriptedReply::Framing::Chunked;
    held.parts = {held.parts.value(0).left(5), held.parts.value(0).mid(5)};
    held.holdParts = true;
    backend.server.queueReply(held);
    backend.server.queueReply(
        testhttp::ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"second"})")));

    make();
    on();
    speak(16000);
    func->recordChat()->messageHandle({}); // nothing
    off();
    ASSERT_TRUE(backend.waitForRequests(1, 8000)); // the first save now waits for its answer
    ASSERT_EQ(func->runningSaveThreads().size(), 1);

    nowMs += 60 * 1000;
    on();
    speak(48000);
    off();
    ASSERT_TRUE(backend.waitForRequests(2, 8000));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return func->runningSaveThreads().size() == 1; }, 5000));
    backend.server.sendNextPart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return func->runningSaveThreads().isEmpty(); }, 5000));

    RecordDataVO first, second;
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(first, meetingDayMs() / 1000));
    ASSERT_TRUE(QxDbClient::instance()->fetchByCreateTime(second, meetingDayMs() / 1000 + 60));
    EXPECT_EQ(first.code, QStringLiteral("first"));
    EXPECT_EQ(first.duration, QStringLiteral("1"));
    EXPECT_TRUE(first.filePath.endsWith(QStringLiteral("_20261112100000.wav")));
    EXPECT_EQ(second.code, QStringLiteral("second"));
    EXPECT_EQ(second.duration, QStringLiteral("3"));
    EXPECT_TRUE(second.filePath.endsWith(QStringLiteral("_20261112100100.wav")));
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(second.status, 2);
}

} // namespace
