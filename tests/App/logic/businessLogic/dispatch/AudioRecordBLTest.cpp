/*
 * Tests AudioRecordBL from the start of a recording to the saved record. PCM pushed into the
 * device's audio file reaches the recogniser engine and a temp file, and a stop turns the capture
 * into a WAV in a month folder under records. The WAV is then uploaded with a PUT to the fixture's
 * HTTP server and the record is posted to the save endpoint, and SaveRecord_Finish reports a code
 * and a message. The fixture supplies the HTTP server, the scripted engines, the login state and
 * the clock nowMs. SetUp builds a Device with a PointerSetting whose subtitle language is en_us
 * and binds bl to its context, and TearDown drops bl before the device.
 */
#include "DispatchFixture.h"
#include "TranslationStandIns.h"

#include "device/pointer/common/PointerSetting.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/AudioRecordSave.h"
#include "logic/businessLogic/workflow/device/v1/AudioFile.h"
#include "logic/common/OssCloudHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

using namespace dispatchtest;

// The name the first saved recording is expected to get; a second one stopped in the same second
// gets a _1 suffix.
const QString kWavName = QStringLiteral("001A2B3C4D5E 20261112100000.wav");

class AudioRecordBLTest : public DispatchFixture {
protected:
    void SetUp() override {
        DispatchFixture::SetUp();
        // The setting is handed to Device at construction; its subtitle language is set to en_us
        // before bl is bound to the context.
        device = std::make_unique<Device>(new PointerSetting);
        static_cast<PointerSetting*>(device->setting.get())->subtitle_identifyLanguage =
            QStringLiteral("en_us");
        bl = std::make_unique<AudioRecordBL>();
        bl->setContext(device->context);
    }
    void TearDown() override {
        bl.reset();
        device.reset();
        DispatchFixture::TearDown();
    }

    /// What the microphone would push during a recording.
    void speak(int bytes) {
        // Cuts the samples into 1280-byte writes with a shorter last one: 40000 bytes give 31 full
        // chunks and one of 320.
        const QByteArray pcm = loudPcm(bytes);
        for (int at = 0; at < bytes; at += 1280)
            device->audio->file()->writeData(pcm.constData() + at, qMin(1280, bytes - at));
    }
    void record(int bytes) {
        // Connecting again after the start is harmless, since a repeated connect delivers each
        // chunk only once.
        bl->connectSources();
        bl->start(QStringLiteral("temp"), true, false, false);
        speak(bytes);
        bl->connectSources();
    }
    QString wavPath() const { return records.path() + QStringLiteral("/2026-11/") + kWavName; }
    bool settle(int requests) { return http.waitForRequests(requests, 10000); }
    // A JSON body is read first; only a body that is not a JSON object is read as a URL-encoded
    // form, so a JSON body without the key gives an empty string.
    static QString formValue(const testhttp::RecordedRequest& request, const QString& name) {
        const QJsonObject json = QJsonDocument::fromJson(request.body).object();
        if (!json.isEmpty())
            return json.value(name).toVariant().toString();
        return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(name);
    }

    std::unique_ptr<Device> device;
    std::unique_ptr<AudioRecordBL> bl;
};

TEST_F(AudioRecordBLTest, ASavedRecordingHasTheCanonicalHeaderAndItsFields) {
    // User id 7 must come back in the saved record's userid.
    logIn(7);
    QSignalSpy finished(bl.get(), &AudioRecordBL::SaveRecord_Finish);
    record(48000); // 1.5 s
    ASSERT_NE(lastEngine(), nullptr);
    // One start opens one engine, and the content set here becomes the saved record's content.
    EXPECT_EQ(lastEngine()->opens, 1);
    lastEngine()->content = QStringLiteral("hello");
    bl->stop({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }, 10000));
    // Argument 1 of SaveRecord_Finish is the result code, 0 on success.
    EXPECT_EQ(finished.first().at(1).toInt(), 0);

    QFile wav(wavPath());
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << qPrintable(wavPath());
    // The first 44 bytes are the WAV header, compared byte for byte with the fixed bytes below.
    const QByteArray header = wav.read(44);
    const QByteArray golden = QByteArray::fromHex("52494646"
                                                  "a4bb0000"
                                                  "57415645"
                                                  "666d7420"
                                                  "10000000"
                                                  "0100"
                                                  "0100"
                                                  "803e0000"
                                                  "007d0000"
                                                  "0200"
                                                  "1000"
                                                  "64617461"
                                                  "80bb0000");
    EXPECT_EQ(header.toHex(), golden.toHex());
    // Header plus the 48000 samples unchanged: the PCM is copied into the WAV as it is.
    EXPECT_EQ(wav.size(), 44 + 48000);

    AudioRecordVO* saved = bl->record();
    // 48000 bytes at 32000 bytes per second is 1.5 s, saved as "1", so partial seconds are
    // dropped.
    EXPECT_EQ(saved->duration, QStringLiteral("1"));
    EXPECT_EQ(saved->filename, kWavName);
    EXPECT_EQ(saved->filepath, QStringLiteral("/2026-11/") + kWavName);
    EXPECT_EQ(saved->channalname, QStringLiteral("1"));
    EXPECT_EQ(saved->attr2, QStringLiteral("9"));
    EXPECT_EQ(saved->productname, QStringLiteral("翻页笔"));
    EXPECT_EQ(saved->content, QStringLiteral("hello"));
    EXPECT_EQ(saved->userid, 7);
    EXPECT_EQ(saved->recordTitle, QStringLiteral("20261112100000 录音"));
    // attr1 is the uploaded object's URL under the server's /oss/ path and ends with the WAV's
    // time stamp name.
    EXPECT_TRUE(saved->attr1.startsWith(http.server.url(QStringLiteral("/oss/"))))
        << qPrintable(saved->attr1);
    EXPECT_TRUE(saved->attr1.endsWith(QStringLiteral("20261112100000.wav")))
        << qPrintable(saved->attr1);
    ASSERT_EQ(saves().size(), 1);
    EXPECT_TRUE(saves().first().path().endsWith("editiorSaveRecord"));
    // The posted attr1 equals the one kept in the record, so the save carries the upload's result.
    EXPECT_EQ(formValue(saves().first(), QStringLiteral("attr1")), saved->attr1);
    EXPECT_EQ(lastEngine()->stops, 1);
}

TEST_F(AudioRecordBLTest, RecordingsStoppedInOneSecondKeepTheirOwnWavAndObject) {
    const struct {
        const char* name;
        bool waitForTheFirstSave; // else the second stop names its WAV before the first exists
    } cases[] = {{"the first WAV exists", true}, {"the first save still runs", false}};
    // Both stops fall in one second, so the second WAV takes the _1 suffix.
    const QString secondName = QStringLiteral("001A2B3C4D5E 20261112100000_1.wav");
    const QString secondPath = records.path() + QStringLiteral("/2026-11/") + secondName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.server.requests.clear();
        logIn();
        QSignalSpy finished(bl.get(), &AudioRecordBL::SaveRecord_Finish);
        record(40000);
        bl->stop({});
        if (c.waitForTheFirstSave) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }, 10000));
        }
        // Moving the clock 300 ms keeps the second stop within the same second as the first.
        nowMs += 300;
        record(48000);
        bl->stop({});
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 2; }, 10000));
        EXPECT_EQ(finished.at(0).at(1).toInt(), 0);
        EXPECT_EQ(finished.at(1).at(1).toInt(), 0);
        // Each recording's samples in a file of its own.
        EXPECT_EQ(QFileInfo(wavPath()).size(), 44 + 40000);
        EXPECT_EQ(QFileInfo(secondPath).size(), 44 + 48000);
        ASSERT_EQ(saves().size(), 2);
        QStringList posted;
        QStringList objects;
        for (const testhttp::RecordedRequest& save : saves()) {
            posted << formValue(save, QStringLiteral("filename"));
            objects << formValue(save, QStringLiteral("attr1")).section(QLatin1Char('/'), -1);
        }
        posted.sort();
        EXPECT_EQ(posted, (QStringList{kWavName, secondName}));
        EXPECT_EQ(puts(), 2);
        objects.sort();
        // The object's last path segment is the file name with each space written as %20.
        EXPECT_EQ(objects, (QStringList{QString(kWavName).replace(' ', "%20"),
                                        QString(secondName).replace(' ', "%20")}))
            << "each object is named like its file";
        QFile::remove(wavPath());
        QFile::remove(secondPath);
        // The files are removed and the clock reset, so the next case produces the same two names.
        nowMs = dayMs();
    }
}

TEST_F(AudioRecordBLTest, TheFixedFailuresOfAStop) {
    struct Case {
        const char* name;
        int bytes;
        bool loggedIn;
        bool storageFails;
        bool saveFails;
        const char* message; // of SaveRecord_Finish code 1; null: code 0
        int uploads;
        int saves;
        bool wavKept;
    };
    const Case cases[] = {
        {"under one second", 31998, true, false, false, "录音时长为0, 录音记录无效", 0, 0, true},
        {"failed upload saves with an empty attr1", 40000, true, true, false, nullptr, 1, 1, true},
        {"refused save", 40000, true, false, true, "录音记录保存失败", 1, 1, true},
        {"logged out: capture ends, the WAV stays here", 40000, false, false, false,
         "用户未登录或者登录状态不对!", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.server.requests.clear();
        QFile::remove(wavPath());
        storageFails = c.storageFails;
        saveFails = c.saveFails;
        if (c.loggedIn)
            logIn();
        else
            logOut();
        // Drops earlier toasts so the logged-out case sees only its own.
        takeToasts();
        QSignalSpy finished(bl.get(), &AudioRecordBL::SaveRecord_Finish);
        record(c.bytes);
        // The engine is taken before the stop so its stop count can be checked afterwards.
        ScriptedEngine* engine = lastEngine();
        bl->stop({});
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }, 10000));
        EXPECT_EQ(finished.first().at(1).toInt(), c.message ? 1 : 0);
        EXPECT_EQ(finished.first().at(2).toString(),
                  c.message ? QString::fromUtf8(c.message) : QString());
        EXPECT_EQ(puts(), c.uploads);
        EXPECT_EQ(saves().size(), c.saves);
        EXPECT_EQ(QFile::exists(wavPath()), c.wavKept);
        EXPECT_EQ(engine->stops, 1) << "the engine stops in every case";
        // Whatever the outcome, the engine stops once and the audio file is closed.
        EXPECT_FALSE(device->audio->file()->isOpen()) << "capture stops in every case";
        if (c.storageFails) {
            EXPECT_TRUE(bl->record()->attr1.isEmpty());
            EXPECT_EQ(formValue(saves().first(), QStringLiteral("attr1")), QString());
            EXPECT_FALSE(logLines(QStringLiteral("上传云端失败。")).isEmpty());
        }
        if (!c.loggedIn) {
            EXPECT_EQ(takeToasts(), QStringList{QStringLiteral("2:用户未登录或者登录状态不对!")});
        }
    }
}

TEST_F(AudioRecordBLTest, AStopWithCompletionKeepsALoggedOutRecordingHere) {
    // The fixture starts logged out, so this recording cannot be saved to the server.
    record(40000);
    takeToasts(); // the missing microphone
    QStringList results;
    QSignalSpy stopped(bl.get(), &AudioRecordBL::stopRecord);
    QSignalSpy doing(bl.get(), &AudioRecordBL::SaveRecord_Doing);
    // With a completion the outcome goes to the callback, and neither stopRecord nor
    // SaveRecord_Doing is emitted.
    bl->stop([&results](QString message) { results << message; });
    // The save runs on a thread of its own; its outcome comes back here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QStringList{QStringLiteral("用户未登录或者登录状态不对!")});
    EXPECT_TRUE(QFile::exists(wavPath()));
    EXPECT_TRUE(http.server.requests.isEmpty()) << "nothing is uploaded or saved";
    EXPECT_TRUE(takeToasts().isEmpty()) << "the completion speaks, not a toast";
    EXPECT_EQ(stopped.size(), 0);
    EXPECT_EQ(doing.size(), 0);

    // The stop took the recording: logged in now, a second stop finds nothing to save.
    logIn();
    QFile::remove(wavPath());
    bl->stop([&results](QString message) { results << message; });
    EXPECT_EQ(results.size(), 1);
    EXPECT_FALSE(QFile::exists(wavPath())) << "no second WAV";
    EXPECT_FALSE(logLines(QStringLiteral("a stop with completion but no record")).isEmpty());

    // A new recording: the completion hears of the submission.
    record(40000);
    QSignalSpy finished(bl.get(), &AudioRecordBL::SaveRecord_Finish);
    bl->stop([&results](QString message) { results << message; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }, 10000));
    EXPECT_EQ(results.last(), QStringLiteral("提交成功!"));
    EXPECT_EQ(finished.first().at(1).toInt(), 0);
}

TEST_F(AudioRecordBLTest, ASaveTheQuitCannotWaitForIsTakenUpAtTheNextStart) {
    logIn();
    // A 2000 ms timeout lets the silent PUT fail quickly instead of holding the save for long.
    OssCloudHelper::setTimeoutMs(2000);
    bool storeAnswers = false;
    // PUTs get no answer until storeAnswers is set; every other request gets an envelope with code
    // 0.
    http.server.setHandler([&storeAnswers](const testhttp::RecordedRequest& request) {
        if (request.method == "PUT") {
            testhttp::ScriptedReply reply = testhttp::ScriptedReply::text("");
            reply.silent = !storeAnswers;
            return reply;
        }
        return testhttp::ScriptedReply::text(testhttp::HttpFixture::envelope("0"));
    });
    record(40000);
    bl->stop({});
    ASSERT_TRUE(http.waitForRequests(1, 10000)) << "the upload went out";
    // A wait of 0 ms returns with one save still running, as a quit that cannot wait would see it.
    EXPECT_EQ(AudioRecordSave::waitForRunning(0), 1) << "the quit's wait ends with it running";
    // The running save keeps a note named after the WAV with .json appended in the pending folder.
    const QString note = AudioRecordSave::pendingFolder() + QLatin1Char('/') + kWavName + ".json";
    ASSERT_TRUE(QFile::exists(note));
    EXPECT_TRUE(QFile::exists(wavPath()));
    // What a process that ended here leaves: the WAV and the note.
    const QString left = records.path() + QStringLiteral("/left.json");
    // A copy of the note is set aside before the timed-out save ends and removes the original.
    ASSERT_TRUE(QFile::copy(note, left));
    ASSERT_TRUE(testsupport::waitUntil([] { return AudioRecordSave::running() == 0; }, 30000));
    EXPECT_FALSE(QFile::exists(note)) << "an answered post takes the note away";
    // Putting the copy back recreates what a process that ended mid-upload leaves: the WAV and its
    // note.
    ASSERT_TRUE(QFile::rename(left, note));

    http.server.requests.clear();
    storeAnswers = true;
    // One leftover is found and resumed; with answers now on, it uploads once and posts once.
    EXPECT_EQ(AudioRecordSave::resumeLeftovers(), 1);
    ASSERT_TRUE(testsupport::waitUntil([] { return AudioRecordSave::running() == 0; }, 30000));
    EXPECT_EQ(puts(), 1);
    ASSERT_EQ(saves().size(), 1);
    EXPECT_TRUE(formValue(saves().first(), QStringLiteral("attr1")).endsWith("20261112100000.wav"));
    // The resumed save still derives duration "1" from the 40000-byte WAV.
    EXPECT_EQ(formValue(saves().first(), QStringLiteral("duration")), QStringLiteral("1"));
    EXPECT_FALSE(QFile::exists(note));
    // Sets the timeout to 15000 ms after the shortened run.
    OssCloudHelper::setTimeoutMs(15000);
}

TEST_F(AudioRecordBLTest, AStopBeforeAnyStartIsRefusedInSubtitleWords) {
    // With no start there is nothing to stop: a toast is shown and no request is sent.
    bl->stop({});
    EXPECT_EQ(takeToasts(),
              QStringList{QStringLiteral("2:字幕在软件打开前已经开始, 请再次点击开始字幕")});
    EXPECT_TRUE(http.server.requests.isEmpty());
}

TEST_F(AudioRecordBLTest, ConnectingTwiceDeliversEveryChunkOnceAndQuietOnesStayHere) {
    QSignalSpy levels(bl.get(), &AudioRecordBL::recording);
    // Two connects before the start and one after must not multiply the deliveries.
    bl->connectSources();
    bl->connectSources();
    bl->start(QStringLiteral("temp"), true, false, true);
    bl->connectSources();
    ScriptedEngine* engine = lastEngine();
    ASSERT_NE(engine, nullptr);
    speak(1280);
    // One chunk gives one level signal and one chunk at the engine.
    EXPECT_EQ(levels.size(), 1);
    EXPECT_EQ(engine->chunks, 1);
    const QByteArray quiet(1280, '\0');
    device->audio->file()->writeData(quiet.constData(), quiet.size());
    EXPECT_EQ(levels.size(), 2) << "every chunk is reported";
    // A silent chunk is still reported as a level but is held back from the engine.
    EXPECT_EQ(engine->chunks, 1) << "level 5 or less never reaches the engine";

    QSignalSpy texts(bl.get(), &AudioRecordBL::text);
    // The leading comma of the replayed text is stripped, leaving "hello".
    engine->replay(QStringLiteral("，hello"), false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts.size() >= 1; }));
    // Runs any further queued deliveries, so a duplicate connection would show up as a second
    // text.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts.size(), 1) << "one result connection";
    EXPECT_EQ(texts.first().first().toString(), QStringLiteral("hello"));

    // A new start with asr off: the latest engine gets none of the next chunk.
    bl->start(QStringLiteral("temp"), false, false, true);
    speak(1280);
    EXPECT_EQ(lastEngine()->chunks, 0) << "without asr no chunk is sent";
}

TEST_F(AudioRecordBLTest, WithoutLanguageOrEngineItRecordsWithoutRecognition) {
    logIn();
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "no engine" : "no language");
        // Variant 0 makes no engines, and variant 1 makes engines but picks a language with no
        // match; neither builds an engine.
        makeEngines = variant != 0;
        static_cast<PointerSetting*>(device->setting.get())->subtitle_identifyLanguage =
            variant == 0 ? QStringLiteral("en_us") : QStringLiteral("xx_none");
        const int made = engines.size();
        QSignalSpy finished(bl.get(), &AudioRecordBL::SaveRecord_Finish);
        record(40000);
        EXPECT_EQ(engines.size(), made);
        EXPECT_EQ(bl->engine(), nullptr);
        EXPECT_FALSE(logLines(QStringLiteral("recording without recognition")).isEmpty());
        bl->stop({});
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }, 10000));
        EXPECT_EQ(finished.first().at(1).toInt(), 0) << "the recording is saved all the same";
        // The log is cleared so the next variant's check finds only its own line.
        testsupport::LogCapture::instance().clear();
    }
}

TEST_F(AudioRecordBLTest, TranslationsJoinByTheirFinishMark) {
    transtest::StandInTranslator translator;
    bl->start(QStringLiteral("temp"), true, true, true);
    QSignalSpy shown(bl.get(), &AudioRecordBL::translatedText);
    struct Step {
        const char* text;
        int isFinish;
        bool final;
        const char* shown; // null: no translation
        const char* translation;
        const char* pending;
    };
    // isFinish 0 holds a translation as pending and any other value on a final result flushes it:
    // "a" waits as T(a), "b" shows T(a)T(b) and appends it after a space, while "c" and "d" are
    // appended alone.
    const Step steps[] = {
        {"interim", -1, false, nullptr, "", ""},
        {"a", 0, true, "T(a)", "", "T(a)"},
        {"b", 1, true, "T(a)T(b)", " T(a)T(b)", ""},
        {"c", 5, true, "T(c)", " T(a)T(b) T(c)", ""},
        {"d", -1, true, "T(d)", " T(a)T(b) T(c) T(d)", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        const int before = shown.size();
        AsrResult result;
        result.text = QString::fromUtf8(s.text);
        result.finishText = s.final ? result.text : QString();
        result.isCorrectFinish = s.final;
        result.isFinish = s.isFinish;
        bl->asrModule_result(result);
        EXPECT_EQ(shown.size(), before + (s.shown ? 1 : 0));
        if (s.shown) {
            EXPECT_EQ(shown.last().first().toString(), QString::fromUtf8(s.shown));
        }
        EXPECT_EQ(bl->translation(), QString::fromUtf8(s.translation));
        EXPECT_EQ(bl->pendingTranslation(), QString::fromUtf8(s.pending));
    }
    // The first request pairs the text with the en_us source and en target.
    EXPECT_EQ(translator.asked.first(), QStringLiteral("a:en_us>en"));

    translator.failing = true;
    AsrResult failed;
    failed.text = failed.finishText = QStringLiteral("e");
    failed.isCorrectFinish = true;
    bl->asrModule_result(failed);
    // A failing translator leaves the joined translation as it was.
    EXPECT_EQ(bl->translation(), QStringLiteral(" T(a)T(b) T(c) T(d)")) << "a failure is ignored";
}

} // namespace
