/*
 * Tests ChatImp, the handler that turns speech-engine results into transcript lines. Interim
 * results only emit the text signal, while a final result with finish text adds a ChatInfo line
 * and emits that line's compact JSON through finishText. saveChatList merges another role's lines
 * and writes one JSON file into a month folder under the record path. The fixture replaces the
 * clock and MAC address hooks of DeviceServices and the record path so that times and file names
 * are fixed, and it restores them in TearDown; nowSecs drives the clock, so a test moves time by
 * changing it between calls.
 */
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/workflow/WorkData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 2026-11-12 09:30:00 UTC.
constexpr qint64 kStart = 1794475800;

class ChatImpTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedClock = DeviceServices::instance().currentMSecs;
        savedMac = DeviceServices::instance().macAddress;
        savedRecordPath = Configurations::get()->appConfig.defaultRecordPath;
        // The clock returns nowSecs in milliseconds plus 250; expected line times equal whole
        // seconds, so the extra 250 ms is dropped.
        DeviceServices::instance().currentMSecs = [this] { return nowSecs * 1000 + 250; };
        DeviceServices::instance().macAddress = [] { return QStringLiteral("0A:1B:2C:3D:4E:5F"); };
        ASSERT_TRUE(records.isValid());
        // Saved transcripts land in the temporary directory and disappear with it.
        Configurations::get()->appConfig.defaultRecordPath = records.path();
    }
    void TearDown() override {
        DeviceServices::instance().currentMSecs = savedClock;
        DeviceServices::instance().macAddress = savedMac;
        Configurations::get()->appConfig.defaultRecordPath = savedRecordPath;
    }

    /// Hands one result to the handler as its chain does.
    static QSharedPointer<WorkData> deliver(ChatImp& chat, const QString& text,
                                            const QString& finishText = QString(),
                                            bool final = false) {
        // The AsrResult lives on this stack frame and the message payload points at it, so it is
        // valid only while messageHandle runs.
        AsrResult result;
        result.text = text;
        result.finishText = finishText;
        result.isCorrectFinish = final;
        QSharedPointer<WorkData> message(new WorkData(nullptr));
        message->type = NodeType_Asr;
        message->payload = &result;
        return chat.messageHandle(message);
    }
    // A finished sentence is a final result whose finishText equals its text.
    static void sayFinal(ChatImp& chat, const QString& sentence) {
        deliver(chat, sentence, sentence, true);
    }

    /// The single transcript file the record folder holds, parsed; fails when not one.
    QByteArray onlyFile(QString* name = nullptr) const {
        // Files go into a per-month subfolder of the record path; the fixed clock puts them all in
        // the one named here.
        QDir month(records.path() + QStringLiteral("/2026-11"));
        const QStringList files = month.entryList(QDir::Files);
        // EXPECT rather than ASSERT, because the helper returns a value; on a wrong count it
        // returns empty bytes, which then fail the caller's comparison.
        EXPECT_EQ(files.size(), 1) << files.join(',').toStdString();
        if (files.size() != 1)
            return {};
        if (name)
            *name = files.first();
        QFile file(month.filePath(files.first()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    qint64 nowSecs = kStart;
    QTemporaryDir records;
    DeviceServices::Clock savedClock;
    DeviceServices::MacAddress savedMac;
    QString savedRecordPath;
};

TEST_F(ChatImpTest, InterimResultsOnlyGiveTextAndNoLine) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy texts(&chat, &ChatImp::text);
    QSignalSpy finals(&chat, &ChatImp::finishText);
    chat.startHandle();
    // Each partial result returns a null message, so nothing travels further down the chain.
    for (const char* partial : {"今天", "今天我们", "今天我们开会"})
        EXPECT_TRUE(deliver(chat, QString::fromUtf8(partial)).isNull());
    ASSERT_EQ(texts.size(), 3);
    // The text signal carries the latest partial as the engine sent it, not joined to earlier
    // ones.
    EXPECT_EQ(texts.at(2).at(0).toString(), QStringLiteral("今天我们开会"));
    EXPECT_EQ(finals.size(), 0);
    EXPECT_TRUE(chat.getChatList().isEmpty());
}

TEST_F(ChatImpTest, LeadingMarkIsCutFromTheRunningText) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy texts(&chat, &ChatImp::text);
    // A text made only of a leading mark becomes empty, and a leading comma is cut from the front
    // of the next text.
    deliver(chat, QStringLiteral("。"));
    deliver(chat, QStringLiteral("，好的"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).at(0).toString(), QString());
    EXPECT_EQ(texts.at(1).at(0).toString(), QStringLiteral("好的"));
}

TEST_F(ChatImpTest, FinalWithoutTextMakesNoLineAndOtherMessagesAreDropped) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy texts(&chat, &ChatImp::text);
    // The final flag is set but finishText is empty, so no line is added, yet the text signal
    // still fires once for "x".
    deliver(chat, QStringLiteral("x"), QString(), true);
    EXPECT_TRUE(chat.getChatList().isEmpty());
    EXPECT_EQ(texts.size(), 1);

    // A Device message and a null message are both ignored: each returns null and emits nothing.
    QSharedPointer<WorkData> audio(new WorkData(nullptr));
    audio->type = NodeType_Device;
    EXPECT_TRUE(chat.messageHandle(audio).isNull());
    EXPECT_TRUE(chat.messageHandle({}).isNull());
    EXPECT_EQ(texts.size(), 1);
}

TEST_F(ChatImpTest, ParagraphOpensOnlyAfterMoreThanTenSeconds) {
    ChatImp chat(QStringLiteral("Others"));
    chat.startHandle();
    // A line's time is its paragraph's start: a 10 s gap keeps the paragraph, an 11 s gap opens
    // one at kStart + 21, and a clock set back 30 s keeps the open paragraph instead of opening
    // one earlier.
    sayFinal(chat, QStringLiteral("一")); // first final: opens at kStart
    nowSecs += 10;
    sayFinal(chat, QStringLiteral("二")); // exactly 10 s: same paragraph
    nowSecs += 11;
    sayFinal(chat, QStringLiteral("三")); // 11 s: new paragraph
    nowSecs -= 30;
    sayFinal(chat, QStringLiteral("四")); // clock went back: keeps the paragraph
    const QVector<ChatInfo> lines = chat.getChatList();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].time, kStart);
    EXPECT_EQ(lines[1].time, kStart);
    EXPECT_EQ(lines[2].time, kStart + 21);
    EXPECT_EQ(lines[3].time, kStart + 21);
    // The role comes from the constructor, and live lines have no translation.
    for (const ChatInfo& line : lines) {
        EXPECT_EQ(line.role, QStringLiteral("Others"));
        EXPECT_TRUE(line.tran.isEmpty());
    }
}

TEST_F(ChatImpTest, FinishTextCarriesTheCompactLine) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy finals(&chat, &ChatImp::finishText);
    chat.startHandle();
    // The compact JSON escapes the quote, keeps the keys in QJsonObject's alphabetical order, and
    // writes an empty tran.
    sayFinal(chat, QStringLiteral("大家好\"!"));
    ASSERT_EQ(finals.size(), 1);
    const QString expected = QStringLiteral(
        "{\"role\":\"Me\",\"text\":\"大家好\\\"!\",\"time\":1794475800,\"tran\":\"\"}");
    EXPECT_EQ(finals.at(0).at(0).toString(), expected);
    ChatInfo line{QStringLiteral("Me"), kStart, QStringLiteral("大家好\"!"), QString()};
    // chatInfoToJsonText of an equal ChatInfo gives the same string that finishText carried.
    EXPECT_EQ(chat.chatInfoToJsonText(line), expected);
}

TEST_F(ChatImpTest, LinesAfterStopStillCountAndStartEmptiesTheList) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy finals(&chat, &ChatImp::finishText);
    chat.startHandle();
    sayFinal(chat, QStringLiteral("a"));
    // stopHandle does not stop lines from being added; the late sentence still emits and is
    // stored.
    chat.stopHandle();
    sayFinal(chat, QStringLiteral("late"));
    EXPECT_EQ(finals.size(), 2);
    ASSERT_EQ(chat.getChatList().size(), 2);
    EXPECT_EQ(chat.getChatList().last().text, QStringLiteral("late"));

    // Paragraph times live on across a restart: within 10 s the old paragraph continues.
    nowSecs += 5;
    // startHandle empties the list but keeps the paragraph start, so 5 s later the new line still
    // takes kStart as its time.
    chat.startHandle();
    EXPECT_TRUE(chat.getChatList().isEmpty());
    sayFinal(chat, QStringLiteral("next meeting"));
    EXPECT_EQ(chat.getChatList().value(0).time, kStart);
}

TEST_F(ChatImpTest, VolumeThroughTheListenerInterfaceEmitsTheSignal) {
    ChatImp chat(QStringLiteral("Me"));
    QSignalSpy volumes(&chat, &ChatImp::recordingVol);
    IRecordStatus* listener = &chat;
    // Called through the IRecordStatus base, the override re-emits the value as ChatImp's own
    // recordingVol signal.
    listener->recordingVol(57);
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes.at(0).at(0).toInt(), 57);
}

TEST_F(ChatImpTest, SaveWithNoLinesWritesAnEmptyArray) {
    ChatImp chat(QStringLiteral("Others"));
    // With no own lines and nothing to merge, the file holds only an empty JSON array and a
    // newline.
    EXPECT_TRUE(chat.saveChatList({}));
    QString name;
    EXPECT_EQ(onlyFile(&name), QByteArray("[]\n"));
    // 09:30:00 UTC on the machine's own clock.
    const QString stamp =
        QDateTime::fromSecsSinceEpoch(kStart).toString(QStringLiteral("yyyyMMddhhmmss"));
    // The name joins the MAC address without colons, the clock as a local-time stamp, and the
    // role.
    EXPECT_EQ(name, QStringLiteral("0A1B2C3D4E5F_%1_Others.json").arg(stamp));
}

// An engine text with a lone UTF-16 surrogate reaches the transcript file and the record's chat
// text as U+FFFD, not as a "\udXXX" escape that pairs with whatever follows it.
TEST_F(ChatImpTest, LoneSurrogatesOfEngineTextsBecomeReplacementCharacters) {
    // A high surrogate followed by '}' has no partner, and toJson replaces it with U+FFFD in both
    // text and tran.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("}b");
    const QString fixed =
        QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("}b");
    const ChatInfo line{QStringLiteral("Me"), kStart, lone, lone};
    const QJsonObject json = line.toJson();
    EXPECT_EQ(json.value(QStringLiteral("text")).toString(), fixed);
    EXPECT_EQ(json.value(QStringLiteral("tran")).toString(), fixed);

    ChatImp chat(QStringLiteral("Others"));
    ASSERT_TRUE(chat.saveChatList({line}));
    const QByteArray file = onlyFile();
    // The saved file carries no surrogate escape, so the replacement happens before the file is
    // written.
    EXPECT_FALSE(file.contains("\\ud")) << file.constData();
    EXPECT_EQ(QJsonDocument::fromJson(file).array().at(0).toObject().value("text").toString(),
              fixed);
}

TEST_F(ChatImpTest, SaveMergesSortsStablyAndLeavesOutTranslations) {
    ChatImp chat(QStringLiteral("Me"));
    chat.startHandle();
    // All five sentences fall in one paragraph, so each takes kStart + 100 as its time.
    nowSecs = kStart + 100;
    for (const char* s : {"p1", "p2", "p3", "p4", "p5"}) // one paragraph, five lines
        sayFinal(chat, QLatin1String(s));
    const QVector<ChatInfo> others{
        {QStringLiteral("Others"), kStart + 100, QStringLiteral("o-same"), QStringLiteral("t")},
        {QStringLiteral("Others"), kStart + 50, QStringLiteral("o-early"), QString()},
    };
    EXPECT_TRUE(chat.saveChatList(others));

    const QJsonArray saved = QJsonDocument::fromJson(onlyFile()).array();
    QStringList order;
    for (const QJsonValue& v : saved) {
        order << v.toObject().value(QStringLiteral("text")).toString();
        // Saved objects keep only role, text and time; tran is left out even where it is set.
        EXPECT_FALSE(v.toObject().contains(QStringLiteral("tran")));
        EXPECT_EQ(v.toObject().keys(), (QStringList{QStringLiteral("role"), QStringLiteral("text"),
                                                    QStringLiteral("time")}));
    }
    // Lines are sorted by time: o-early at kStart + 50 comes first, and o-same shares kStart + 100
    // with p1 to p5 but follows them, so equal times keep the handler's lines before the merged
    // ones.
    EXPECT_EQ(order, (QStringList{"o-early", "p1", "p2", "p3", "p4", "p5", "o-same"}));
    EXPECT_EQ(saved.at(0).toObject().value(QStringLiteral("time")).toVariant().toLongLong(),
              kStart + 50);
    // The merged lines are added to the handler's own list, which grows from 5 to 7.
    EXPECT_EQ(chat.getChatList().size(), 7); // the merged lines stay with the handler
}

TEST_F(ChatImpTest, UnwritableFolderGivesFalseAndKeepsTheLines) {
    // Running as root ignores permissions: a file where the folder should be blocks it.
    QFile blocker(records.path() + QStringLiteral("/blocker"));
    // A regular file named as the record path stops the month folder from being made, even for a
    // process that ignores permissions.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Configurations::get()->appConfig.defaultRecordPath = blocker.fileName();

    ChatImp chat(QStringLiteral("Me"));
    chat.startHandle();
    sayFinal(chat, QStringLiteral("kept"));
    // saveChatList reports the failure with false and leaves the line list unchanged.
    EXPECT_FALSE(chat.saveChatList({}));
    EXPECT_EQ(chat.getChatList().size(), 1);
}

} // namespace
