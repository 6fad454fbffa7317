#include "RecordFixture.h"
#include "support/HttpFixture.h"

#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/floating/TypingMicDialog.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/workflow/NodeType.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/client/TranslationClient.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <atomic>

using namespace recordtest;
using testhttp::HttpFixture;
using testhttp::ScriptedReply;

namespace {

/// Translates at once into "[text]" and keeps what it was asked.
class StandInTranslation : public TranslationClient {
public:
    // Answers synchronously with the text in brackets and the languages unchanged, so the
    // translated text is already known when say returns.
    void translate(QString text, QString from, QString to, Completion completion) override {
        asked << QStringLiteral("%1:%2>%3").arg(text, from, to);
        completion(QStringLiteral("[%1]").arg(text), 0, from, to);
    }
    QStringList asked;
};

class RecordImpTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        // Each save names its WAV a second later than the one before.
        DeviceServices::instance().currentMSecs = [this] { return recordDayMs() + 1000 * ticks++; };
        // setInstance returns the client it replaces, which TearDown puts back.
        previous = TranslationClient::setInstance(&translation);
        Configurations::get()->appConfig.enableRawFileSave = false;
    }
    void TearDown() override {
        imp.reset();
        TranslationClient::setInstance(previous);
        // Closes any dump file a test left open so it cannot carry into the next test.
        AppHelper::instance()->closeRawDumpFiles();
        RecordFixture::TearDown();
    }

    RecordImp& make(BaseSetting* settingRecord) {
        makeDevice(settingRecord);
        imp = std::make_unique<RecordImp>();
        imp->setContext(context.get());
        // Each message arrives as message and text joined by a bar, which the tests compare as one
        // string.
        imp->setMessageCallback([this](const QString& message, const QString& text) {
            messages << message + QLatin1Char('|') + text;
        });
        return *imp;
    }
    void say(const QString& text, bool final) {
        AsrResult result;
        result.text = text;
        result.finishText = final ? text : QString();
        result.isCorrectFinish = final;
        auto data = QSharedPointer<WorkData>::create(context.get());
        data->type = NodeType_Asr;
        // The payload points to a local result, which lives only while messageHandle runs.
        data->payload = &result;
        // A result is consumed here: the handler never passes the work data on.
        EXPECT_TRUE(imp->messageHandle(data).isNull());
    }
    /// A run with the given finals and PCM, stopped.
    void record(const QStringList& finals, int pcmBytes) {
        imp->startHandle();
        for (const QString& text : finals)
            say(text, true);
        // The PCM is set after the finals and before stopHandle, which is where the save reads it.
        dispatcher->pcm = QByteArray(pcmBytes, '\x05');
        imp->stopHandle();
    }
    QString wavName(int tick) const {
        // Builds the name a save gives its WAV: the machine id without colons and the clock value
        // for the given tick, to the second.
        return QStringLiteral("001A2B3C4D5E_%1.wav")
            .arg(QDateTime::fromMSecsSinceEpoch(recordDayMs() + 1000 * tick)
                     .toString("yyyyMMddhhmmss"));
    }
    QStringList rawFolderPcms() const {
        return QDir(AppHelper::instance()->GetAppDataPath() + "/record/rawdata")
            .entryList({"recording-*.pcm"}, QDir::Files);
    }

    std::atomic<int> ticks{0};
    StandInTranslation translation;
    TranslationClient* previous = nullptr;
    std::unique_ptr<RecordImp> imp;
    QStringList messages;
};

// Only finals extend the text, joined with nothing between them, and each final raises text once;
// with plain settings nothing is sent for translation.
TEST_F(RecordImpTest, FinalsJoinWithoutSeparatorAndInterimsChangeNothing) {
    make(new BaseSetting);
    QSignalSpy texts(imp.get(), &RecordImp::text);
    imp->startHandle();
    EXPECT_TRUE(imp->micDialog()->isVisible());
    EXPECT_EQ(imp->micDialog()->message(), QStringLiteral("开始录音"));
    say("A", true);
    say("interim", false);
    say("B", true);
    // A message of another type is no result.
    auto audio = QSharedPointer<WorkData>::create(context.get());
    audio->type = NodeType_Device;
    EXPECT_TRUE(imp->messageHandle(audio).isNull());
    EXPECT_TRUE(imp->messageHandle({}).isNull());
    EXPECT_EQ(imp->recordText(), QStringLiteral("AB"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0][0].toString(), QStringLiteral("A"));
    EXPECT_EQ(texts[1][0].toString(), QStringLiteral("B"));
    EXPECT_TRUE(translation.asked.isEmpty());
    // A new run starts empty.
    imp->startHandle();
    EXPECT_EQ(imp->recordText(), QString());
}

TEST_F(RecordImpTest, TranslationOnlyForPointerSettingsWithRecognitionShown) {
    // Builds pointer settings with fixed languages, with recognition shown or hidden by the flag.
    auto pointer = [](bool disabled) {
        auto* s = new PointerSetting;
        s->subtitle_ui_identify_disable = disabled;
        s->translation_fromLanguage = QStringLiteral("zh");
        s->translation_toLanguage = QStringLiteral("fr");
        return static_cast<BaseSetting*>(s);
    };
    const struct {
        const char* name;
        std::function<BaseSetting*()> setting;
        bool translated;
    } cases[] = {
        {"plain settings", [] { return new BaseSetting; }, false},
        {"pointer, shown", [&] { return pointer(false); }, true},
        {"pointer, hidden", [&] { return pointer(true); }, false},
        {"brand mouse", [] { return new ZorvikMouseSetting; }, true},
    };
    // Each case gets a fresh device and recorder, torn down at the end of the loop in the same
    // order TearDown uses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        translation.asked.clear();
        make(c.setting());
        QSignalSpy spy(imp.get(), &RecordImp::translatedText);
        imp->startHandle();
        say("A", true);
        say("B", true);
        if (c.translated) {
            ASSERT_EQ(translation.asked.size(), 2);
            // Translations are joined the same way finals are: [A] followed by [B].
            EXPECT_EQ(imp->translationText(), QStringLiteral("[A][B]"));
            ASSERT_EQ(spy.size(), 2);
            EXPECT_EQ(spy[1][0].toString(), QStringLiteral("[B]"));
        } else {
            EXPECT_TRUE(translation.asked.isEmpty());
            EXPECT_EQ(imp->translationText(), QString());
            EXPECT_EQ(spy.size(), 0);
        }
        imp.reset();
        RunEnv::setCurrentDevice(nullptr);
        context.reset();
    }
    translation.asked.clear();
    make(pointer(false));
    imp->startHandle();
    say("A", true);
    // The client is asked with the final's text and the setting's source and target languages.
    EXPECT_EQ(translation.asked, QStringList{"A:zh>fr"});
}

TEST_F(RecordImpTest, VolumeBarShowsAFifthAndTheSignalKeepsTheLevel) {
    make(new BaseSetting);
    QSignalSpy levels(imp.get(), &RecordImp::recordingVol);
    IRecordStatus* status = imp.get();
    // 57 divided by five puts 11 on the bar, while the signal passes the raw 57 on.
    status->recordingVol(57);
    EXPECT_EQ(imp->micDialog()->volume(), 11);
    // A negative level leaves the bar empty; the signal still carries -3.
    status->recordingVol(-3);
    EXPECT_EQ(imp->micDialog()->volume(), 0);
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[0][0].toInt(), 57);
    EXPECT_EQ(levels[1][0].toInt(), -3);
    // From the capture thread the bar is set on the GUI thread.
    onWorker([&] { status->recordingVol(40); });
    // 40 shows as 8 once the update queued from the worker has run on this thread.
    EXPECT_TRUE(testsupport::waitUntil([&] { return imp->micDialog()->volume() == 8; }));
}

TEST_F(RecordImpTest, UnderASecondOrNoAudioSavesNothing) {
    HttpFixture backend;
    make(new BaseSetting);
    // 16000 bytes is half a second at 32000 bytes per second, so this run is refused as too short.
    record({"A"}, 16000);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return takeToasts().contains("0:录音时长为0, 录音记录无效"); }, 10000));
    // With no PCM at all a different toast reports that no file was made.
    record({"A"}, 0);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return takeToasts().contains("0:PCM文件未生成"); }, 10000));
    // Saves run on worker threads; waiting for all of them to end makes the checks below final.
    ASSERT_TRUE(testsupport::waitUntil([&] { return imp->runningThreads() == 0; }, 10000));
    // Only the empty run logs the missing PCM file, so the line appears once.
    EXPECT_EQ(logLines("Pcm fileName not exist!").size(), 1);
    EXPECT_TRUE(uploadKeys().isEmpty());
    EXPECT_TRUE(backend.server.requests.isEmpty());
    EXPECT_EQ(QxDbClient::instance()->countRecords(0, QString()), 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(rawFolderPcms().isEmpty());
}

TEST_F(RecordImpTest, ASavedRunIsUploadedStoredAndPostedWithoutRawDumps) {
    const struct {
        const char* name;
        QByteArray rc;
        QString code;
        QString message;
    } cases[] = {
        {"backend saves", "0", QStringLiteral("srv-3"), QStringLiteral("提交成功!|AB")},
        {"backend refuses", "500", QString(), QStringLiteral("保存本地成功!|AB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFixture backend;
        // One reply per case: rc 0 makes the backend accept and its id becomes the row's code,
        // while 500 leaves the code empty and the message reports a local save.
        backend.server.queueReply(
            ScriptedReply::text(HttpFixture::envelope(c.rc, R"({"id":"srv-3"})")));
        make(new BaseSetting);
        // The test expects the save's file name and creation time to come from the tick read here,
        // before recording starts.
        const int tick = ticks;
        record({"A", "B"}, 32000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return messages.size() == 1; }, 10000));
        EXPECT_EQ(messages.takeFirst(), c.message);

        // The WAV lands in a year-month folder under the temporary record path.
        const QString wav = records.path() + "/2026-11/" + wavName(tick);
        const QJsonObject posted = backend.lastJson();
        EXPECT_EQ(backend.last().path(),
                  QByteArray("/api/api-product/irecordShare/editiorSaveRecord"));
        EXPECT_EQ(posted.value("content").toString(), QStringLiteral("AB"));
        // 32000 bytes of PCM at 32000 bytes per second gives a duration of 1.
        EXPECT_EQ(posted.value("duration").toString(), QStringLiteral("1"));
        EXPECT_EQ(posted.value("filepath").toString(), wav);
        EXPECT_EQ(posted.value("filename").toString(), wav);
        EXPECT_EQ(posted.value("channalname").toString(), QStringLiteral("1"));
        EXPECT_EQ(posted.value("attr2").toString(), QStringLiteral("9"));
        EXPECT_EQ(posted.value("attr1").toString(), "https://bucket.test/" + wavName(tick));
        EXPECT_EQ(posted.value("translatedText").toString(), QString());
        EXPECT_FALSE(posted.contains("bucket"));
        EXPECT_EQ(posted.value("recordTime").toString(),
                  QDateTime::fromMSecsSinceEpoch(recordDayMs() + 1000 * tick)
                      .toString("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(uploadKeys().last(), wavName(tick));
        // The uploaded file is the 44-byte WAV header followed by all 32000 PCM bytes.
        EXPECT_EQ(uploadedBytes, 44 + 32000);

        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(44);
        EXPECT_EQ(header.mid(22, 2), QByteArray("\x01\x00", 2));         // one channel
        EXPECT_EQ(header.mid(28, 4), QByteArray("\x00\x7d\x00\x00", 4)); // 32000 bytes/s
        EXPECT_TRUE(rawFolderPcms().isEmpty());

        // Rows are keyed by creation time in seconds, so the clock value is divided by 1000.
        const RecordDataVO row = RecordFixture::row((recordDayMs() + 1000 * tick) / 1000);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(row.content, QStringLiteral("AB"));
        EXPECT_EQ(row.duration, QStringLiteral("1"));
        EXPECT_EQ(row.filePath, wav);
        EXPECT_EQ(row.ossPath, "https://bucket.test/" + wavName(tick));
        EXPECT_EQ(row.status, 2);
        EXPECT_EQ(row.summary, QString());
        imp.reset();
        RunEnv::setCurrentDevice(nullptr);
        context.reset();
        // Empties the table so the next case starts without the previous case's row.
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));
    }
}

TEST_F(RecordImpTest, ANewRunWithinTheSaveDelayKeepsTheFirstRunsTextAndRow) {
    HttpFixture backend;
    // A handler answers every request, since two saves post here.
    backend.server.setHandler([](const testhttp::RecordedRequest&) {
        return ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"srv-1"})"));
    });
    make(new BaseSetting);
    record({"A"}, 32000);
    // The second run starts before the first save has finished, so both saves are in flight at
    // once.
    record({"B"}, 64000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return messages.size() == 2; }, 15000));
    // Sorted because the two saves may finish in either order.
    QStringList sorted = messages;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"提交成功!|A", "提交成功!|B"}));
    QList<RecordDataVO> rows;
    QxDbClient::instance()->fetchRecordPage(rows, 10, 1, 0, QString());
    ASSERT_EQ(rows.size(), 2);
    QMap<QString, QString> durations;
    for (const RecordDataVO& r : rows)
        durations.insert(r.content, r.duration);
    // 32000 and 64000 bytes give durations of 1 and 2 seconds, so each row kept its own run's
    // audio.
    EXPECT_EQ(durations, (QMap<QString, QString>{{"A", "1"}, {"B", "2"}}));
    // The clock advancing at every read keeps the two rows' creation times apart.
    EXPECT_NE(rows[0].createTime, rows[1].createTime);
}

TEST_F(RecordImpTest, WithRawDumpsTheChannelFileIsConvertedAndAFailedSaveClosesIt) {
    // Raw dumps are switched on for this test only; SetUp turns them off for the others.
    Configurations::get()->appConfig.enableRawFileSave = true;
    AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + "/record/rawdata");
    HttpFixture backend;
    backend.server.queueReply(ScriptedReply::text(HttpFixture::envelope("0", R"({"id":"x"})")));
    make(new BaseSetting);
    AppHelper* app = AppHelper::instance();

    app->openRawDumpFile(1, QStringLiteral("record-test"));
    ASSERT_TRUE(app->hasRawDumpFile(1));
    imp->startHandle();
    say("A", true);
    ASSERT_EQ(app->writeRawDump(1, QByteArray(48000, '\x02')), 48000);
    // The dispatcher hands out no PCM, yet the upload holds 48000 bytes, so the saved audio comes
    // from the channel 1 dump file.
    dispatcher->pcm.clear();
    imp->stopHandle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return messages.size() == 1; }, 10000));
    EXPECT_EQ(backend.lastJson().value("duration").toString(), QStringLiteral("1"));
    EXPECT_EQ(uploadedBytes, 44 + 48000);

    // Too short: nothing is posted, and the run's dump files are closed all the same.
    app->closeRawDumpFiles();
    app->openRawDumpFile(1, QStringLiteral("record-test-2"));
    imp->startHandle();
    app->writeRawDump(1, QByteArray(100, '\x02'));
    imp->stopHandle();
    // The channel 1 dump is closed once the refused save finishes, even though nothing was posted.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !app->hasRawDumpFile(1); }, 10000));
    EXPECT_EQ(messages.size(), 1);
    // The dumps live under the app data path rather than the temporary folder, so the test deletes
    // them itself.
    QFile::remove(app->GetAppDataPath() + "/record/rawdata/record-test.pcm");
    QFile::remove(app->GetAppDataPath() + "/record/rawdata/record-test-2.pcm");
}

} // namespace
