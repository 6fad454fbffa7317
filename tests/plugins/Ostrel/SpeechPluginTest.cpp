/*
 * Tests the speech plug-in object over ScriptedBackend, which SetUp installs as the recognizer
 * factory so each start records the key, region, language and audio stream it got and lets the
 * test raise recognizer events by hand. startRunning waits for the next record to run, and
 * stopAndWait waits for one more "continuousRecognition stopped." log line, since a recognition
 * ends on its worker. Sent messages are collected under a mutex, since the slot runs on whichever
 * thread emits. The cases cover event-to-message translation, cancels, stopping, missing
 * configuration, when configuration is read, where audio goes and ending recognitions on
 * destruction.
 */
#include "MicrosoftAsrHelper.h"
#include "ScriptedBackend.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

/// How many recognition workers have ended, by their last log line.
int workersEnded(const testsupport::LogCapture& capture) {
    // Each match is the last log line of one ended worker; \s+ allows any whitespace between the
    // words.
    static const QRegularExpression line(QStringLiteral("continuousRecognition\\s+stopped\\."));
    return capture.lines().filter(line).size();
}

/// One plug-in object over a scripted backend, with the messages it sent and the log it wrote.
class SpeechPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is global: install replaces it for every test, and TearDown clears it so the
        // scripted registry stays within this fixture.
        registry = ScriptedBackend::install();
        QObject::connect(&helper, &MicrosoftAsrHelperInteface::textMessageReceived,
                         [this](const QString& msg) {
                             QMutexLocker lock(&messageMutex);
                             received.append(msg);
                         });
    }
    void TearDown() override { speech::RecognizerBackend::setFactory(nullptr); }

    QStringList messages() {
        QMutexLocker lock(&messageMutex);
        return received;
    }
    int logCount(const QString& text) const { return capture.lines().filter(text).size(); }

    /// Starts a recognition and waits until its backend runs.
    std::shared_ptr<ScriptedBackend::Record> startRunning() {
        // Records only grow, so the next start's record lands at this index.
        const size_t before = registry->size();
        helper.startRecognition();
        std::shared_ptr<ScriptedBackend::Record> record;
        EXPECT_TRUE(waitUntil([&] {
            record = registry->at(before);
            // Waits for both the record's creation and startContinuous having set its events; on
            // timeout the EXPECT fails and a null record is returned for the caller's ASSERT.
            return record && record->running();
        }));
        return record;
    }
    /// Stops the running recognition and waits until its worker has ended.
    void stopAndWait() {
        // Counted before the stop so a worker that ended earlier cannot satisfy the wait.
        const int endedBefore = workersEnded(capture);
        helper.stopRecognition();
        EXPECT_TRUE(waitUntil([&] { return workersEnded(capture) > endedBefore; }));
    }

    testsupport::LogCapture capture;
    std::shared_ptr<ScriptedBackend::Registry> registry;
    MicrosoftAsrHelper helper;
    QMutex messageMutex;
    QStringList received;
};

speech::RecognitionEventArgs result(speech::ResultReason reason, const char* text) {
    speech::RecognitionEventArgs args;
    args.reason = reason;
    args.text = text;
    return args;
}

// A partial result on recognizing becomes type 0 and a final one on recognized type 1, as JSON
// indented by four spaces with a trailing newline; NoMatch and any other reason send nothing.
TEST_F(SpeechPluginTest, EventsBecomeIndentedMessagesOrNothing) {
    helper.setSpeechConfig(QStringLiteral("k"), QStringLiteral("eastasia"),
                           QStringLiteral("zh-CN"));
    auto record = startRunning();
    ASSERT_TRUE(record);

    struct Case {
        const char* name;
        bool final;
        speech::ResultReason reason;
        const char* text;
        const char* message; ///< null: no message
    };
    const Case cases[] = {
        {"partial", false, speech::ResultReason::RecognizingSpeech, "你好",
         "{\n    \"recognizeText\": \"你好\",\n    \"type\": 0\n}\n"},
        {"partial with empty text", false, speech::ResultReason::RecognizingSpeech, "",
         "{\n    \"recognizeText\": \"\",\n    \"type\": 0\n}\n"},
        {"final", true, speech::ResultReason::RecognizedSpeech, "你好，世界。",
         "{\n    \"recognizeText\": \"你好，世界。\",\n    \"type\": 1\n}\n"},
        {"no match", true, speech::ResultReason::NoMatch, "ignored", nullptr},
        {"other reason", true, speech::ResultReason::Canceled, "ignored", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each check sees only that event's message.
        received.clear();
        const auto args = result(c.reason, c.text);
        // raise returns false once the recognizer has stopped, which fails the case instead of
        // passing it silently.
        ASSERT_TRUE(record->raise([&](speech::RecognizerEvents& events) {
            (c.final ? events.recognized : events.recognizing).raise(args);
        }));
        if (c.message)
            EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        else
            EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join('|'));
    }
    // Of all the cases, only NoMatch writes this line.
    EXPECT_EQ(logCount(QStringLiteral("NOMATCH: Speech could not be recognized.")), 1);

    // A cancel that is no error only logs its reason; the recognition goes on.
    speech::CanceledEventArgs endOfStream;
    // EndOfStream logs its reason without an error line; a partial raised afterwards still becomes
    // a message, so the recognition keeps running.
    endOfStream.reason = speech::CancellationReason::EndOfStream;
    ASSERT_TRUE(record->raise([&](speech::RecognizerEvents& e) { e.canceled.raise(endOfStream); }));
    EXPECT_EQ(logCount(QStringLiteral("CANCELED: Reason= 2")), 1);
    EXPECT_EQ(logCount(QStringLiteral("CANCELED: ErrorCode=")), 0);
    received.clear();
    ASSERT_TRUE(record->raise([&](speech::RecognizerEvents& e) {
        e.recognizing.raise(result(speech::ResultReason::RecognizingSpeech, "still"));
    }));
    EXPECT_EQ(messages().size(), 1);
    stopAndWait();
}

TEST_F(SpeechPluginTest, ErrorCancelThenSessionStopEndsTheRecognitionOnce) {
    helper.setSpeechConfig(QStringLiteral("k"), QStringLiteral("westus"), QStringLiteral("en-US"));
    auto record = startRunning();
    ASSERT_TRUE(record);
    speech::CanceledEventArgs error;
    error.reason = speech::CancellationReason::Error;
    error.errorCode = speech::CancellationErrorCode::AuthenticationFailure;
    error.errorDetails = "bad key";
    // Both events in one raise, as a failing service would send them; the recognition must then
    // end by itself with one worker end and one backend stop.
    ASSERT_TRUE(record->raise([&](speech::RecognizerEvents& e) {
        e.canceled.raise(error);
        e.sessionStopped.raise(speech::SessionEventArgs{});
    }));
    ASSERT_TRUE(waitUntil([&] { return workersEnded(capture) == 1; }));
    EXPECT_EQ(logCount(QStringLiteral("CANCELED: Reason= 1")), 1);
    // The error code, its details and the hint share one log line.
    const QStringList detail = capture.lines().filter(QStringLiteral("CANCELED: ErrorCode= 1"));
    ASSERT_EQ(detail.size(), 1);
    EXPECT_TRUE(detail[0].contains(QStringLiteral("CANCELED: ErrorDetails= bad key")));
    EXPECT_TRUE(detail[0].contains(
        QStringLiteral("CANCELED: Did you set the speech resource key and region values?")));
    EXPECT_EQ(record->stopCount(), 1);
    EXPECT_TRUE(messages().isEmpty());

    // Nothing runs any more, so a stop request is silently nothing.
    helper.stopRecognition();
    // After the worker has ended, stopRecognition logs nothing and ends no further worker.
    EXPECT_EQ(logCount(QStringLiteral("Will Stop recognition")), 0);
    EXPECT_EQ(workersEnded(capture), 1);
}

TEST_F(SpeechPluginTest, StopRecognitionEndsTheRunningOneThroughItsSessionStop) {
    helper.setSpeechConfig(QStringLiteral("k"), QStringLiteral("westus"), QStringLiteral("en-US"));
    auto record = startRunning();
    ASSERT_TRUE(record);
    // stopContinuous raises sessionStopped, and that event is what ends the worker.
    stopAndWait();
    EXPECT_EQ(logCount(QStringLiteral("Will Stop recognition")), 1);
    EXPECT_EQ(logCount(QStringLiteral("Session stopped.")), 1);
    EXPECT_EQ(record->stopCount(), 1);
    EXPECT_FALSE(record->running());
}

TEST_F(SpeechPluginTest, MissingKeyOrRegionStartsNoRecognition) {
    struct Case {
        const char* name;
        bool configure;
        const char* key;
        const char* region;
    };
    // "never configured" must come first, as later cases configure the helper.
    const Case cases[] = {
        {"never configured", false, "", ""},
        {"empty key", true, "", "westus"},
        {"empty region", true, "k", ""},
    };
    int expectedLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.configure)
            helper.setSpeechConfig(QString::fromLatin1(c.key), QString::fromLatin1(c.region),
                                   QStringLiteral("en-US"));
        helper.startRecognition();
        // The log keeps earlier lines, so the expected warning count grows by one per case.
        ++expectedLines;
        ASSERT_TRUE(waitUntil([&] {
            return logCount(QStringLiteral(
                       "Please set both SPEECH_KEY and SPEECH_REGION environment variables.")) ==
                   expectedLines;
        }));
        // Each refused start leaves nothing to stop, so no "Will Stop recognition" line may
        // appear.
        helper.stopRecognition();
    }
    EXPECT_EQ(registry->size(), 0u);
    EXPECT_EQ(logCount(QStringLiteral("Will Stop recognition")), 0);
    EXPECT_TRUE(messages().isEmpty());
}

// Key, region and language are read at start: changing them while running leaves the first record
// as it was and reaches only the next recognition.
TEST_F(SpeechPluginTest, ConfigurationChangesTakeEffectAtTheNextStart) {
    helper.setSpeechConfig(QStringLiteral("first-key"), QStringLiteral("eastasia"),
                           QStringLiteral("zh-CN"));
    auto first = startRunning();
    ASSERT_TRUE(first);
    helper.setSpeechConfig(QStringLiteral("second-key"), QStringLiteral("westus"),
                           QStringLiteral("en-US"));
    EXPECT_EQ(first->key, "first-key");
    EXPECT_EQ(first->region, "eastasia");
    EXPECT_EQ(first->language, "zh-CN");
    EXPECT_TRUE(first->running());
    stopAndWait();

    auto second = startRunning();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->key, "second-key");
    EXPECT_EQ(second->region, "westus");
    EXPECT_EQ(second->language, "en-US");
    stopAndWait();
}

TEST_F(SpeechPluginTest, AudioGoesToTheNewestStreamAndIsOnlyMeasuredInTheLog) {
    const QByteArray pcm("\x01\x02\x03\x04\x05\x06", 6);
    // Before any start the audio is dropped with one log line that gives its size.
    helper.sendData(pcm);
    const QStringList dropped = capture.lines().filter(QStringLiteral("Not sendData "));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_TRUE(dropped[0].contains(QStringLiteral("6 bytes"))) << qPrintable(dropped[0]);

    helper.setSpeechConfig(QStringLiteral("k"), QStringLiteral("westus"), QStringLiteral("en-US"));
    auto record = startRunning();
    ASSERT_TRUE(record);
    helper.sendData(pcm);
    helper.sendData(pcm);
    // Two 6-byte sends while running reach the newest stream: 6 + 6 = 12.
    EXPECT_EQ(record->stream->bytesWritten(), 12u);
    stopAndWait();
    // The stream outlives its recognition; audio then reaches no recognizer, and no log.
    helper.sendData(pcm);
    // After the stop the same stream still takes the bytes, 12 + 6 = 18, without a drop line.
    EXPECT_EQ(record->stream->bytesWritten(), 18u);
    EXPECT_EQ(logCount(QStringLiteral("Not sendData ")), 1);
}

// Two starts in a row give two running recognizers; leaving the scope destroys the helper, which
// must end both workers and stop both backends. With no fixture, the test clears the factory
// itself.
TEST(SpeechPluginLifetime, DestroyingThePluginEndsEveryRunningRecognition) {
    testsupport::LogCapture capture;
    auto registry = ScriptedBackend::install();
    {
        MicrosoftAsrHelper helper;
        helper.setSpeechConfig(QStringLiteral("k"), QStringLiteral("westus"),
                               QStringLiteral("en-US"));
        helper.startRecognition();
        helper.startRecognition();
        ASSERT_TRUE(waitUntil([&] {
            return registry->size() == 2 && registry->at(0)->running() &&
                   registry->at(1)->running();
        }));
    }
    EXPECT_EQ(workersEnded(capture), 2);
    EXPECT_FALSE(registry->at(0)->running());
    EXPECT_FALSE(registry->at(1)->running());
    speech::RecognizerBackend::setFactory(nullptr);
}

} // namespace
