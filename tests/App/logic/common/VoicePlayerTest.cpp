/*
 * Tests VoicePlayer. It cuts text into pieces of at most a hundred UTF-16 units, builds one
 * service request per piece, plays the pieces in turn through an output made by an injected
 * factory, and answers each run with one callback. The fixture replaces the real output with
 * FakeOutput, which records each request address into the shared OutputScript and finishes, fails
 * or blocks as the script says, so the tests can read back what would have been fetched. A last
 * test plays a WAV from espeak-ng through MediaVoiceOutput against a local HTTP server and a
 * private sound sink, and skips itself when either is unavailable.
 */
#include "logic/common/VoicePlayer.h"
#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/MediaVoiceOutput.h"
#include "support/LogCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <atomic>

namespace {

/// What the fake outputs were asked to play, and how each play should end.
class OutputScript {
public:
    // Finish returns success, Fail returns a scripted error, and Hold blocks inside play() until
    // stop() is called on that output.
    enum class Mode { Finish, Fail, Hold };

    void setMode(Mode mode) {
        QMutexLocker lock(&m_mutex);
        m_mode = mode;
    }
    void record(const QUrl& url) {
        QMutexLocker lock(&m_mutex);
        m_urls << url;
    }
    QList<QUrl> urls() const {
        QMutexLocker lock(&m_mutex);
        return m_urls;
    }
    Mode mode() const {
        QMutexLocker lock(&m_mutex);
        return m_mode;
    }

private:
    // Mutable so the const readers can lock it; play() records from the worker thread while the
    // test thread reads and changes the mode.
    mutable QMutex m_mutex;
    Mode m_mode = Mode::Finish;
    QList<QUrl> m_urls;
};

/// Records the address and ends as the script says; a held play waits for stop().
class FakeOutput : public VoiceOutput {
public:
    explicit FakeOutput(OutputScript* script) : m_script(script) {}

    // The address is recorded before the mode is read, so a held play is already visible in urls()
    // while it is blocked.
    bool play(const QUrl& url, QString* error) override {
        m_script->record(url);
        switch (m_script->mode()) {
        case OutputScript::Mode::Finish:
            return true;
        case OutputScript::Mode::Fail:
            *error = QStringLiteral("scripted failure");
            return false;
        // Waits on a condition variable rather than spinning; m_stopped is never cleared, so once
        // stopped this output returns at once from every later held play.
        case OutputScript::Mode::Hold: {
            QMutexLocker lock(&m_mutex);
            while (!m_stopped)
                m_changed.wait(&m_mutex);
            *error = QStringLiteral("stopped");
            return false;
        }
        }
        return false;
    }
    void stop() override {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_changed.wakeAll();
    }

private:
    OutputScript* m_script;
    QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_stopped = false;
};

/// One finished playVoice call as its callback saw it.
struct Outcome {
    // Atomic because the callback writes these on the worker thread while the test thread reads
    // them; text is only read after finish() has seen the thread end.
    std::atomic<int> calls{0};
    std::atomic<int> status{-1};
    QString text;
};

class VoicePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 9 on loopback only has to appear in the built URLs, because FakeOutput never
        // connects to the address.
        Configurations::get()->appConfig.setValue(ServiceSettings::TtsUrlKey,
                                                  QStringLiteral("127.0.0.1:9"));
        m_player.setOutputFactory([this] { return std::make_shared<FakeOutput>(&m_script); });
        testsupport::LogCapture::instance().clear();
    }

    /// Runs playVoice on a worker, as the translation windows do.
    QThread* playOnWorker(const QString& text, const QString& language, const QString& key,
                          Outcome* outcome) {
        // Captures text, language and key by value, so the worker does not depend on the caller's
        // strings staying alive.
        QThread* thread = QThread::create([=] {
            m_player.playVoice(text, language, key, [outcome](int status, QString message) {
                outcome->text = message;
                outcome->status = status;
                ++outcome->calls;
            });
        });
        thread->start();
        return thread;
    }

    // Waits up to ten seconds. Deleting a QThread that is still running is an error in Qt, so a
    // thread that has not ended is left alive and false is returned for the assertion.
    static bool finish(QThread* thread) {
        const bool done = testsupport::waitUntil([thread] { return thread->isFinished(); }, 10000);
        if (done)
            delete thread;
        return done;
    }

    /// The txt values the service was asked for, decoded.
    QStringList requestedPieces() const {
        QStringList out;
        for (const QUrl& url : m_script.urls())
            out << QUrlQuery(url).queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded);
        return out;
    }

    VoicePlayer m_player;
    OutputScript m_script;
};

TEST_F(VoicePlayerTest, CutsTheTextIntoPiecesOfAHundredUnits) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The emoji is a surrogate pair at units 99 and 100, so a plain cut at 100 would split it; the
    // expected result moves the whole pair into the second piece, 99 units then 52.
    const QString pairAtTheCut = QString(99, 'a') + emoji + QString(50, 'b');
    struct Case {
        const char* name;
        QString text;
        QStringList pieces;
    } cases[] = {
        {"250 units: three pieces",
         QString(250, 'x'),
         {QString(100, 'x'), QString(100, 'x'), QString(50, 'x')}},
        {"exactly 200: two pieces", QString(200, 'y'), {QString(100, 'y'), QString(100, 'y')}},
        {"empty: none", QString(), {}},
        {"a pair at 99/100 stays whole",
         pairAtTheCut,
         {QString(99, 'a'), emoji + QString(50, 'b')}},
        {"a pair ending the text at 99/100", QString(99, 'a') + emoji, {QString(99, 'a'), emoji}},
        {"a pair at 100/101 is no cut",
         QString(98, 'a') + emoji + "b",
         {QString(98, 'a') + emoji, "b"}},
    };
    // Besides the exact pieces, each piece must fit PieceLength and must not end in a high
    // surrogate, and the pieces joined must give back the input unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(VoicePlayer::pieces(c.text), c.pieces) << c.name;
        QString joined;
        for (const QString& piece : VoicePlayer::pieces(c.text)) {
            EXPECT_LE(piece.size(), VoicePlayer::PieceLength) << c.name;
            EXPECT_FALSE(piece.at(piece.size() - 1).isHighSurrogate()) << c.name;
            joined += piece;
        }
        EXPECT_EQ(joined, c.text) << c.name;
    }
}

// 250 units give three pieces of 100, 100 and 50, each requested in order as the txt value of an
// http URL built from the configured host and port.
TEST_F(VoicePlayerTest, EachPieceIsOneRequestPlayedInTurnThenOneCallback) {
    const QString text = QString(100, 'a') + QString(100, 'b') + QString(50, 'c');
    Outcome outcome;
    ASSERT_TRUE(finish(playOnWorker(text, "en", "win.play", &outcome)));
    EXPECT_EQ(requestedPieces(),
              (QStringList{QString(100, 'a'), QString(100, 'b'), QString(50, 'c')}));
    for (const QUrl& url : m_script.urls()) {
        EXPECT_EQ(url.scheme(), "http");
        EXPECT_EQ(url.host(), "127.0.0.1");
        EXPECT_EQ(url.port(), 9);
        EXPECT_EQ(url.path(), "/translate_tts");
    }
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.text, QStringLiteral("语音播报完成"));
}

// No piece means no request, yet the caller still gets exactly one callback with status 1.
TEST_F(VoicePlayerTest, EmptyTextRequestsNothingButStillCallsBack) {
    Outcome outcome;
    ASSERT_TRUE(finish(playOnWorker(QString(), "en", "k", &outcome)));
    EXPECT_TRUE(m_script.urls().isEmpty());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, 1);
}

// Space becomes %20 rather than '+', the reserved characters & = + / ? are escaped, the unreserved
// - . _ ~ stay literal, and non-ASCII text is escaped byte by byte as UTF-8; the language is
// encoded the same way.
TEST_F(VoicePlayerTest, TextAndLanguageArePercentEncodedAsUtf8) {
    struct Case {
        QString piece;
        QString language;
        QString query;
    } cases[] = {
        {"a&b", "en", "txt=a%26b&language=en"},
        {"a b", "en", "txt=a%20b&language=en"},
        {QStringLiteral("你好"), "zh-CN", "txt=%E4%BD%A0%E5%A5%BD&language=zh-CN"},
        {"x-._~y", "a b&c=d", "txt=x-._~y&language=a%20b%26c%3Dd"},
        {"1+1/2?", "en", "txt=1%2B1%2F2%3F&language=en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoicePlayer::requestUrl("http://h:1881", c.piece, c.language),
                  "http://h:1881/translate_tts?" + c.query)
            << c.query.toStdString();
    }
}

// A bare host gains http and port 1881, an explicit port is kept, an explicit https scheme is kept
// without a port, a trailing slash is dropped, and an empty setting gives an empty address.
TEST_F(VoicePlayerTest, ServiceAddressFromTheSetting) {
    struct Case {
        QString setting;
        QString url;
    } cases[] = {
        {"tts.example", "http://tts.example:1881"},
        {"tts.example:8080", "http://tts.example:8080"},
        {"https://tts.example", "https://tts.example"},
        {"http://tts.example:1881/", "http://tts.example:1881"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Configurations::get()->appConfig.setValue(ServiceSettings::TtsUrlKey, c.setting);
        EXPECT_EQ(VoicePlayer::serviceUrl(), c.url) << c.setting.toStdString();
    }
}

// A failing piece does not end the run: all three pieces are tried, each failure is logged as a
// warning carrying the output's error text, and the run still ends with status 1.
TEST_F(VoicePlayerTest, FailedPiecesAreLoggedAndTheRestStillTried) {
    m_script.setMode(OutputScript::Mode::Fail);
    Outcome outcome;
    ASSERT_TRUE(finish(playOnWorker(QString(250, 'z'), "en", "k", &outcome)));
    EXPECT_EQ(m_script.urls().size(), 3);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("scripted failure", QsLogging::WarnLevel)
                  .size(),
              3);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, 1);
}

// 300 units make three pieces. Waiting for the first recorded URL ensures the worker is blocked
// inside the held play before the stops are sent.
TEST_F(VoicePlayerTest, StopMidTextEndsTheRunWithOneCallback) {
    m_script.setMode(OutputScript::Mode::Hold);
    Outcome outcome;
    QThread* worker = playOnWorker(QString(300, 's'), "en", "win.play", &outcome);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_script.urls().size() == 1; }));
    // A stop under a key that is not playing must not release the held play; only the matching key
    // ends it.
    m_player.stop(QStringLiteral("other.key"));
    m_player.stop(QStringLiteral("win.play"));
    ASSERT_TRUE(finish(worker));
    // After the stop only the held first piece was requested, and the stop is logged exactly once.
    EXPECT_EQ(m_script.urls().size(), 1) << "the remaining pieces are dropped";
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(testsupport::LogCapture::instance().matching("SetVoicePlayStop is delivered").size(),
              1);
}

// Neither a stop before any run nor one after the run under that key has ended logs a delivery.
TEST_F(VoicePlayerTest, StopOfAKeyThatIsNotPlayingDoesNothing) {
    m_player.stop(QStringLiteral("never.played"));
    Outcome outcome;
    ASSERT_TRUE(finish(playOnWorker("done", "en", "finished.key", &outcome)));
    m_player.stop(QStringLiteral("finished.key"));
    EXPECT_TRUE(
        testsupport::LogCapture::instance().matching("SetVoicePlayStop is delivered").isEmpty());
    // The next run under a finished key is not affected by a stop that came after it.
    Outcome again;
    // A later run under the same key still plays in full, so the late stop left nothing behind
    // that would cut it short.
    ASSERT_TRUE(finish(playOnWorker("again", "en", "finished.key", &again)));
    EXPECT_EQ(requestedPieces(), (QStringList{"done", "again"}));
}

/// A spoken WAV served over HTTP plays to its end through Qt Multimedia into a null sink.
TEST(MediaVoiceOutputTest, PlaysAServedWavToItsEnd) {
    // Skips rather than fails when the speech tool is absent, since the WAV to be served is made
    // on the spot.
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    if (espeak.isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    QTemporaryDir dir;
    const QString wavPath = dir.filePath("voice.wav");
    QProcess speak;
    speak.start(espeak, {"-w", wavPath, "one two"});
    ASSERT_TRUE(speak.waitForFinished(20000));
    QFile wav(wavPath);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray audio = wav.readAll();
    // More than 44 bytes means the file holds audio after the canonical WAV header.
    ASSERT_GT(audio.size(), 44);

    testsupport::PrivateSoundServer sound;
    QString why;
    if (!sound.start(&why))
        GTEST_SKIP() << "no audio sink: " << why.toStdString();

    testhttp::RecordingHttpServer server;
    // Every request gets the same WAV with an audio content type, whatever path it asks for.
    server.setHandler([&](const testhttp::RecordedRequest&) {
        testhttp::ScriptedReply reply = testhttp::ScriptedReply::text(audio);
        reply.headers << qMakePair(QByteArray("Content-Type"), QByteArray("audio/x-wav"));
        return reply;
    });
    const QUrl url(server.url("/translate_tts?txt=one%20two&language=en"));

    MediaVoiceOutput output;
    std::atomic<bool> played{false};
    QString error;
    // play() blocks until the media ends, so it runs on a worker while the test thread polls for
    // up to a minute.
    QThread* worker = QThread::create([&] { played = output.play(url, &error); });
    worker->start();
    const bool ended = testsupport::waitUntil([&] { return worker->isFinished(); }, 60000);
    // On a timeout the output is stopped and the worker given time to return before it is deleted,
    // because the worker still refers to locals of this test.
    if (!ended) {
        output.stop();
        testsupport::waitUntil([&] { return worker->isFinished(); }, 10000);
    }
    delete worker;
    ASSERT_TRUE(ended) << "the output never reported the end of the media";
    EXPECT_TRUE(played) << error.toStdString();
    ASSERT_FALSE(server.requests.isEmpty());
    // The request target must carry the URL's query exactly as given, with its percent escapes
    // intact.
    EXPECT_EQ(server.requests.first().target, "/translate_tts?txt=one%20two&language=en");
}

} // namespace
