#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "FakeSpeechService.h"
#include "RecordingCallback.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;
namespace speechv1 = google::cloud::speech::v1;

/// A credential-shaped text; none of it may reach the log.
const char kCredential[] =
    R"({"type": "service_account", "project_id": "p", "private_key_id": "KEYID-5d1c",)"
    R"( "private_key": "-----BEGIN PRIVATE KEY-----\nSECRET-7f3a\n-----END PRIVATE KEY-----\n",)"
    R"( "client_email": "robot@p.example", "client_id": "1"})";

QByteArray chunk(int index, int size = 320) {
    return QByteArray(size, char('a' + index));
}

speechv1::StreamingRecognizeResponse
response(std::initializer_list<std::tuple<bool, float, std::vector<std::string>>> results) {
    speechv1::StreamingRecognizeResponse r;
    for (const auto& [isFinal, stability, transcripts] : results) {
        auto* result = r.add_results();
        result->set_is_final(isFinal);
        result->set_stability(stability);
        for (const std::string& transcript : transcripts)
            result->add_alternatives()->set_transcript(transcript);
    }
    return r;
}

/// An engine bound to a device and pointed at the local fake service.
class GoogleEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setting.asr_languageAndAccent = QStringLiteral("en-US,american");
        setting.asr_enablePtt = true;
        context.setting = &setting;
        engine = makeEngine();
    }
    void TearDown() override {
        engine.reset();
        context.setting = nullptr;
    }

    std::unique_ptr<GoogleEngine> makeEngine() {
        auto made =
            std::make_unique<GoogleEngine>(QStringLiteral("app"), QString::fromUtf8(kCredential));
        made->setEndpoint(service.target(), FakeSpeechService::credentials());
        made->setContext(&context);
        made->setCallback(new RecordingCallback(results));
        QObject::connect(made.get(), &IAsrEngine::error, made.get(),
                         [this](const QString& from, const QString& msg) {
                             errors.append(from + QLatin1Char('|') + msg);
                         });
        return made;
    }
    bool waitForState(GoogleEngine::State state) {
        return waitUntil([&] { return engine->state() == state; });
    }
    /// The audio requests of a call, as the sizes of their payloads.
    std::vector<size_t> audioSizes(size_t callIndex) {
        std::vector<size_t> sizes;
        for (const auto& request : service.call(callIndex).requests)
            if (request.streaming_request_case() ==
                speechv1::StreamingRecognizeRequest::kAudioContent)
                sizes.push_back(request.audio_content().size());
        return sizes;
    }
    std::string audioBytes(size_t callIndex) {
        std::string bytes;
        for (const auto& request : service.call(callIndex).requests)
            bytes += request.audio_content();
        return bytes;
    }

    testsupport::LogCapture capture;
    FakeSpeechService service;
    BaseSetting setting;
    DeviceContext context;
    std::shared_ptr<RecordingCallback::Log> results = std::make_shared<RecordingCallback::Log>();
    QStringList errors;
    std::unique_ptr<GoogleEngine> engine;
};

TEST_F(GoogleEngineTest, TheFirstMessageConfiguresRecognitionFromTheDeviceSettings) {
    struct Case {
        const char* languageAndAccent;
        bool punctuation;
        const char* language;
    };
    const Case cases[] = {{"en-US,american", true, "en-US"}, {"cmn-Hans-CN", false, "cmn-Hans-CN"}};
    size_t call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languageAndAccent);
        setting.asr_languageAndAccent = QString::fromLatin1(c.languageAndAccent);
        setting.asr_enablePtt = c.punctuation;
        engine->start();
        ASSERT_TRUE(service.waitForRequests(call, 1));
        const auto first = service.call(call).requests.at(0);
        ASSERT_EQ(first.streaming_request_case(),
                  speechv1::StreamingRecognizeRequest::kStreamingConfig);
        const auto& streaming = first.streaming_config();
        EXPECT_TRUE(streaming.interim_results());
        EXPECT_FALSE(streaming.single_utterance());
        const auto& config = streaming.config();
        EXPECT_EQ(config.encoding(), speechv1::RecognitionConfig::LINEAR16);
        EXPECT_EQ(config.sample_rate_hertz(), 16000);
        EXPECT_EQ(config.audio_channel_count(), 1);
        EXPECT_EQ(config.language_code(), c.language);
        EXPECT_EQ(config.enable_automatic_punctuation(), c.punctuation);
        ASSERT_TRUE(waitForState(GoogleEngine::State::Streaming));
        engine->stop();
        ++call;
    }
    // One client for the engine, one call per utterance.
    EXPECT_EQ(service.callCount(), 2u);
}

TEST_F(GoogleEngineTest, AudioQueuedBeforeTheStreamGoesOutInBatchesOfFourThenTheNewChunk) {
    for (int i = 0; i < 10; ++i)
        engine->sendAudio(chunk(i));
    EXPECT_EQ(engine->queuedChunks(), 10);
    engine->open();
    ASSERT_TRUE(waitForState(GoogleEngine::State::Streaming));
    EXPECT_EQ(engine->queuedChunks(), 10) << "connecting alone sends nothing";

    QElapsedTimer timer;
    timer.start();
    engine->sendAudio(chunk(10));
    // Three batches, each followed by its pause.
    EXPECT_GE(timer.elapsed(), 3 * 40);
    engine->sendAudio(chunk(11));
    ASSERT_TRUE(service.waitForRequests(0, 1 + 5));
    EXPECT_EQ(audioSizes(0), (std::vector<size_t>{4 * 320, 4 * 320, 2 * 320, 320, 320}));
    std::string expected;
    for (int i = 0; i < 12; ++i)
        expected += chunk(i).toStdString();
    EXPECT_EQ(audioBytes(0), expected);
    EXPECT_EQ(engine->queuedChunks(), 0);
}

TEST_F(GoogleEngineTest, ResponsesBecomeResultsOnTheEngineThread) {
    struct Case {
        const char* name;
        speechv1::StreamingRecognizeResponse response;
        const char* text; ///< null: no result
        bool final;
    };
    const Case cases[] = {
        {"stability 0.5 is not enough", response({{false, 0.5f, {"half"}}}), nullptr, false},
        {"stability 0.51 is", response({{false, 0.51f, {"more than half"}}}), "more than half",
         false},
        {"final then partial gives the partial",
         response({{true, 0.f, {"final one"}}, {false, 0.9f, {"partial two"}}}), "partial two",
         false},
        {"final without alternatives", response({{true, 0.f, {}}}), nullptr, false},
        {"the last alternative wins", response({{true, 0.f, {"first", "你好，世界"}}}),
         "你好，世界", true},
    };
    std::vector<speechv1::StreamingRecognizeResponse> script;
    for (const Case& c : cases)
        script.push_back(c.response);
    service.setResponses(script);
    QList<AsrResult> signalled;
    QObject::connect(engine.get(), &IAsrEngine::handleResult, engine.get(),
                     [&](const AsrResult& r) { signalled.append(r); });

    engine->open();
    ASSERT_TRUE(waitUntil([&] { return results->size() == 3; }));
    int index = 0;
    for (const Case& c : cases) {
        if (!c.text)
            continue;
        SCOPED_TRACE(c.name);
        const AsrResult r = results->at(index);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.finishText, c.final ? QString::fromUtf8(c.text) : QString());
        EXPECT_EQ(r.isCorrectFinish, c.final);
        EXPECT_EQ(r.isFinish, -1);
        EXPECT_EQ(results->threadAt(index), QThread::currentThread());
        ASSERT_GT(signalled.size(), index);
        EXPECT_EQ(signalled[index].text, r.text);
        ++index;
    }
    EXPECT_TRUE(engine->getContent().isEmpty());
}

TEST_F(GoogleEngineTest, ARejectedCallReportsTheErrorAndKeepsTheQueueForTheNextStart) {
    service.setMode(FakeSpeechService::Mode::Reject);
    for (int i = 0; i < 3; ++i)
        engine->sendAudio(chunk(i));
    engine->open();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral(
        "Google Service|Failed to connect to Google Speech Recognition Service ...")))
        << qPrintable(errors[0]);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("bad token"))) << qPrintable(errors[0]);
    EXPECT_EQ(engine->state(), GoogleEngine::State::Idle);
    EXPECT_EQ(engine->queuedChunks(), 3);
    EXPECT_TRUE(capture.contains(QStringLiteral("Recognize stream finished with an error:")));

    service.setMode(FakeSpeechService::Mode::Accept);
    engine->start();
    ASSERT_TRUE(waitForState(GoogleEngine::State::Streaming));
    engine->sendAudio(chunk(3));
    const size_t call = service.callCount() - 1;
    ASSERT_TRUE(service.waitForRequests(call, 3));
    EXPECT_EQ(audioSizes(call), (std::vector<size_t>{3 * 320, 320}));
}

TEST_F(GoogleEngineTest, AStopBeforeTheStreamIsReadyStartsNoReaderAndDoesNotHalfClose) {
    engine->stop();
    engine->connectIdentifyServer();
    EXPECT_EQ(engine->state(), GoogleEngine::State::Streaming);
    ASSERT_TRUE(service.waitForRequests(0, 1));
    EXPECT_FALSE(capture.contains(QStringLiteral("runStream::run 1")));
    EXPECT_FALSE(service.call(0).halfClosed);
    EXPECT_FALSE(service.call(0).ended);
}

TEST_F(GoogleEngineTest, ACallTheServiceEndsEarlyLeavesTheEngineIdle) {
    struct Case {
        const char* name;
        grpc::Status status;
        bool reported;
    };
    const Case cases[] = {
        {"ended cleanly", grpc::Status::OK, false},
        {"ended with an error", grpc::Status(grpc::StatusCode::INTERNAL, "boom"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        service.setMode(FakeSpeechService::Mode::EndAfterConfig, c.status);
        const size_t call = service.callCount();
        engine->start();
        ASSERT_TRUE(service.waitForEnd(call));
        ASSERT_TRUE(waitUntil([&] {
            return engine->state() == GoogleEngine::State::Idle &&
                   errors.size() == (c.reported ? 1 : 0);
        }));
        if (c.reported) {
            EXPECT_TRUE(errors[0].contains(QStringLiteral("boom")));
        }
        // Audio now waits for the next start instead of going into the finished call.
        const int queued = engine->queuedChunks();
        engine->sendAudio(chunk(0));
        EXPECT_EQ(engine->queuedChunks(), queued + 1);
        engine->clean();
        EXPECT_EQ(engine->queuedChunks(), queued + 1) << "clean leaves the queue alone";
        engine->stop();
    }
    EXPECT_FALSE(capture.contains(QStringLiteral("m_stream->Write request failed!")));
}

TEST_F(GoogleEngineTest, DestroyingAStreamingEngineReturnsPromptly) {
    engine->open();
    ASSERT_TRUE(waitUntil([&] { return capture.contains(QStringLiteral("runStream::run 2")); }));
    engine->sendAudio(chunk(0));
    QElapsedTimer timer;
    timer.start();
    engine.reset();
    // Generous: a reader left blocked would hang here for good.
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_TRUE(service.waitForEnd(0));
    EXPECT_TRUE(capture.contains(QStringLiteral("GoogleEngine::~GoogleEngine")));
}

TEST_F(GoogleEngineTest, TheCredentialNeverReachesTheLog) {
    // A session through the local service with the credential-shaped text ...
    engine->open();
    ASSERT_TRUE(waitForState(GoogleEngine::State::Streaming));
    engine->sendAudio(chunk(0));
    engine->stop();
    engine.reset();
    // ... and one where the credential itself is what fails.
    auto unusable =
        std::make_unique<GoogleEngine>(QStringLiteral("app"), QString::fromUtf8(kCredential));
    QStringList unusableErrors;
    QObject::connect(unusable.get(), &IAsrEngine::error, unusable.get(),
                     [&](const QString&, const QString& msg) { unusableErrors.append(msg); });
    unusable->open();
    ASSERT_TRUE(waitUntil([&] { return !unusableErrors.isEmpty(); }));
    EXPECT_EQ(unusableErrors[0],
              QStringLiteral("Failed to connect to Google Speech Recognition Service ..."
                             "the service-account credential is not usable"));
    EXPECT_EQ(unusable->state(), GoogleEngine::State::Idle);
    unusable.reset();

    const QString log = capture.lines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("GoogleEngine::GoogleEngine")));
    for (const char* secret : {"SECRET-7f3a", "KEYID-5d1c", "robot@p.example", "BEGIN PRIVATE"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST(GoogleEngineCredential, AnUnusableKeyFailsBeforeAnyConnection) {
    testsupport::LogCapture capture;
    // None of these may reach the network: the service's address is the real one.
    const char* const keys[] = {
        "not json",
        "[1, 2]",
        R"({"type": "service_account"})",
        R"({"private_key": "x", "private_key_id": "k", "client_email": "a@b"})",
        kCredential,
    };
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        GoogleEngine engine(QStringLiteral("app"), QString::fromUtf8(key));
        QStringList errors;
        QObject::connect(&engine, &IAsrEngine::error, &engine,
                         [&](const QString&, const QString& msg) { errors.append(msg); });
        engine.open();
        ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
        EXPECT_TRUE(
            errors[0].endsWith(QStringLiteral("the service-account credential is not usable")))
            << qPrintable(errors[0]);
        EXPECT_EQ(engine.state(), GoogleEngine::State::Idle);
    }
}

TEST(GoogleEngineCredential, ARecordWithoutKeyUsesTheKeyFileOfTheSettings) {
    testsupport::LogCapture capture;
    // The key file is read once per run: this is the only test of this program that reads it.
    const QString dataRoot = AppHelper::instance()->GetAppDataPath();
    QDir().mkpath(dataRoot + QStringLiteral("/config"));
    QFile file(dataRoot + QStringLiteral("/config/google-key.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCredential);
    file.close();
    Configurations::get()->appConfig.setValue(QStringLiteral("/Setting/GoogleCredentialFile"),
                                              QStringLiteral("config/google-key.json"));
    GoogleEngine engine(QStringLiteral("app"), QString());
    QStringList errors;
    QObject::connect(&engine, &IAsrEngine::error, &engine,
                     [&](const QString&, const QString& msg) { errors.append(msg); });
    engine.open();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    // The file's text is no usable key, but the engine took it: without it, none is configured.
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("not usable"))) << qPrintable(errors[0]);
    EXPECT_FALSE(capture.lines().join('\n').contains(QStringLiteral("SECRET-7f3a")));
}

TEST(GoogleEngineFactory, TheFactoryMakesItFromTheRecordsCredential) {
    EngineConfig record;
    record.type = Engines::GOOGLE_ASR;
    record.appId = QStringLiteral("id");
    record.appSecret = QString::fromUtf8(kCredential);
    Languages::LanguageParam param;
    Languages::LanguageSetting languageSetting;
    languageSetting.param = &param;
    languageSetting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&languageSetting));
    ASSERT_NE(dynamic_cast<GoogleEngine*>(engine.get()), nullptr);
    EXPECT_EQ(engine->engineType(), 2);
    EXPECT_EQ(engine->engineConfig(), &record);
    EXPECT_EQ(engine->engineName(), QStringLiteral("Google Speech-to-Text Engine"));
}

} // namespace
