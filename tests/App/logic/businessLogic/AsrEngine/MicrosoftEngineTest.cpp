/*
 * Tests the engine that drives the speech plug-in obtained through PluginLoader. open sends the
 * key, the region and the language part of the device setting to the plug-in and starts
 * recognition. sendAudio and stop forward to it, and the plug-in's text messages come back as
 * callback results. The fixture clears the plug-in's recorded call list, a string-list property,
 * before each test and binds a setting of zh-CN,mandarin. TearDown clears the injected platform
 * check so the simulated old system affects only its own test. Messages emitted on a foreign
 * thread reach both engines, on the engine's thread.
 */
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "RecordingCallback.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"
#include "util/PluginLoader.h"

#include "MicrosoftAsrHelperInteface.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using testsupport::waitUntil;

/// The stand-in plug-in this program loads, its call list cleared for each test.
class MicrosoftEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same plug-in object serves every engine here, so only its call list is reset.
        plugin = PluginLoader::asrHelper().pluginInterface;
        plugin->setProperty("calls", QStringList());
        setting.asr_languageAndAccent = QStringLiteral("zh-CN,mandarin");
        context.setting = &setting;
    }
    void TearDown() override {
        context.setting = nullptr;
        MicrosoftEngine::setPlatformCheck(nullptr);
    }
    // The plug-in records each call as one text entry in this property.
    QStringList calls() const { return plugin->property("calls").toStringList(); }

    /// A bound engine with a recording callback.
    std::unique_ptr<MicrosoftEngine> makeEngine(std::shared_ptr<RecordingCallback::Log> log) {
        auto engine = std::make_unique<MicrosoftEngine>(QStringLiteral("sub-key"),
                                                        QStringLiteral("eastasia"));
        engine->setContext(&context);
        // The engine takes ownership of the callback, while the test keeps the shared log that the
        // callback writes to.
        engine->setCallback(new RecordingCallback(std::move(log)));
        return engine;
    }

    MicrosoftAsrHelperInteface* plugin = nullptr;
    BaseSetting setting;
    DeviceContext context;
};

TEST_F(MicrosoftEngineTest, OpenConfiguresAndStartsThePluginAndStopEndsIt) {
    auto log = std::make_shared<RecordingCallback::Log>();
    auto engine = makeEngine(log);
    engine->open();
    // Only the language code before the comma reaches the configuration call.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("setSpeechConfig(sub-key,eastasia,zh-CN)"),
                                    QStringLiteral("startRecognition")}));
    plugin->setProperty("calls", QStringList());
    // A new utterance neither restarts the recognition nor talks to the plug-in.
    engine->start();
    // 640 bytes are forwarded, and the plug-in records only their size.
    engine->sendAudio(QByteArray(640, '\0'));
    engine->stop();
    EXPECT_EQ(calls(),
              (QStringList{QStringLiteral("sendData(640)"), QStringLiteral("stopRecognition")}));
    // getContent stays empty and the engine reports type 3 with its fixed name.
    EXPECT_TRUE(engine->getContent().isEmpty());
    EXPECT_EQ(engine->engineName(), QStringLiteral("Microsoft Speech-to-Text Engine"));
    EXPECT_EQ(engine->engineType(), 3);
}

TEST_F(MicrosoftEngineTest, MessagesFromOtherThreadsBecomeCallbackResultsOnTheEngineThread) {
    struct Case {
        const char* name;
        const char* message;
        const char* text;
        const char* finishText;
        bool isCorrectFinish;
    };
    // A message with type 0, or with no type, is partial and fills text only. Type 1 is final: the
    // text is copied to finishText and isCorrectFinish is set, even when there is no text. Any
    // other type, a non-object or a non-JSON message still gives a result, but an empty one.
    const Case cases[] = {
        {"partial", "{\"recognizeText\": \"你好\", \"type\": 0}", "你好", "", false},
        {"final", "{\"recognizeText\": \"hello\", \"type\": 1}", "hello", "hello", true},
        {"unknown type", "{\"recognizeText\": \"hello\", \"type\": 2}", "", "", false},
        {"final without text", "{\"type\": 1}", "", "", true},
        {"no type counts as partial", "{\"recognizeText\": \"hi\"}", "hi", "", false},
        {"not an object", "[1, 2]", "", "", false},
        {"not JSON", "hello", "", "", false},
    };
    auto first = std::make_shared<RecordingCallback::Log>();
    auto second = std::make_shared<RecordingCallback::Log>();
    auto engine = makeEngine(first);
    auto other = makeEngine(second);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emitting from a plain std::thread checks that the engine receives the signal across
        // threads and handles it on its own thread.
        std::thread recognizerThread(
            [&] { emit plugin->textMessageReceived(QString::fromUtf8(c.message)); });
        recognizerThread.join();
        // Both engines must get every message, since each one is connected to the same plug-in
        // signal.
        ASSERT_TRUE(waitUntil([&] { return first->size() > index && second->size() > index; }));
        const AsrResult result = first->at(index);
        EXPECT_EQ(result.text, QString::fromUtf8(c.text));
        EXPECT_EQ(result.finishText, QString::fromUtf8(c.finishText));
        EXPECT_EQ(result.isCorrectFinish, c.isCorrectFinish);
        // Whatever the message, isFinish keeps its default -1 and content stays empty.
        EXPECT_EQ(result.isFinish, -1);
        EXPECT_TRUE(result.content.isEmpty());
        EXPECT_EQ(first->threadAt(index), engine->thread());
        EXPECT_EQ(second->at(index).text, result.text);
        ++index;
    }
}

TEST_F(MicrosoftEngineTest, WithoutCallbackMessagesAreDropped) {
    testsupport::LogCapture capture;
    // With no context or callback bound, handling a final message must neither fail nor log
    // anything.
    MicrosoftEngine engine(QStringLiteral("k"), QStringLiteral("r"));
    engine.OnTextMessageReceived(QStringLiteral("{\"recognizeText\": \"x\", \"type\": 1}"));
    EXPECT_TRUE(capture.lines().isEmpty()) << qPrintable(capture.lines().join('\n'));
}

TEST_F(MicrosoftEngineTest, AnOldSystemOnlyShowsTheNoticeAndNeverReachesThePlugin) {
    testsupport::ToastRecorder& toasts = testsupport::ToastRecorder::instance();
    toasts.clear();
    // Reporting an unsupported platform makes open, start, sendAudio and stop all skip the
    // plug-in.
    MicrosoftEngine::setPlatformCheck([] { return false; });
    auto log = std::make_shared<RecordingCallback::Log>();
    auto engine = makeEngine(log);
    engine->open();
    engine->start();
    engine->sendAudio(QByteArray(320, '\0'));
    engine->stop();
    EXPECT_TRUE(calls().isEmpty()) << qPrintable(calls().join('|'));
    ASSERT_EQ(toasts.count(), 1);
    // Exactly one notice with this text is shown, and the plug-in records no call.
    EXPECT_EQ(toasts.count(1, QStringLiteral("微软识别模块不支持Win7!"), 2000), 1);
    // Never connected: the plug-in's messages do not reach it.
    emit plugin->textMessageReceived(QStringLiteral("{\"recognizeText\": \"x\", \"type\": 1}"));
    // Lets any queued delivery run before the result count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->size(), 0);
}

TEST_F(MicrosoftEngineTest, FactoryMakesItFromTheRecordsKeyAndRegion) {
    EngineConfig record;
    record.type = Engines::MICROSOFT_ASR;
    record.appKey = QStringLiteral("record-key");
    // For this engine kind the record's appSecret field carries the region.
    record.appSecret = QStringLiteral("westus");
    Languages::LanguageParam param;
    Languages::LanguageSetting languageSetting;
    languageSetting.param = &param;
    languageSetting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&languageSetting));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(dynamic_cast<MicrosoftEngine*>(engine.get()), nullptr);
    EXPECT_EQ(engine->engineConfig(), &record);
    engine->setContext(&context);
    engine->open();
    // value(0) gives an empty string when no call was made, so the check fails cleanly instead of
    // reading past the end.
    EXPECT_EQ(calls().value(0), QStringLiteral("setSpeechConfig(record-key,westus,zh-CN)"));
}

} // namespace
