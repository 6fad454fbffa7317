/*
 * Builds, for each meeting test, a device context whose settings, listener, logic and services are
 * test doubles, a record device adapter with its head node, and hooks into SpeakerFuncImpl for
 * language lookup, engine making and storage upload. SetUp installs the doubles, then waits until
 * the adapter's worker has released the context before a case may change the settings or services.
 * TearDown works backwards: it drops the meeting function first so its save can run out, clears
 * the hooks, drops the nodes and adapter, ends the context, and only then restores the services
 * and record path. Cases drive it through make(), on(), off() and speak() and read results from
 * engines, toasts, uploads and the log.
 */
#pragma once

// A meeting function on a device with a microphone record node fed by hand, scripted engines,
// a recording listener, a stand-in main window, captured toasts and a temporary record folder.

#include "support/ContextEnd.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/RunningSaves.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "form/floating/MeetingHelper.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/client/QxDbClient.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace meetingtest {

/// An engine that records what it is asked and says what the test tells it to.
class ScriptedEngine : public IAsrEngine {
public:
    // The base gets an empty name and 0; language is kept only so a case can see which binding the
    // engine was made for.
    explicit ScriptedEngine(const QString& language)
        : IAsrEngine(QString(), 0), language(language) {}
    void open() override {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void clean() override {}
    // Only the byte count is kept; the samples are dropped.
    void sendAudio(QByteArray pcm) override { audioBytes += pcm.size(); }
    QString getContent() override { return QString(); }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("scripted"); }

    // finishText and isCorrectFinish are set only for a final result; with no callback set, the
    // result goes nowhere.
    void say(const QString& text, bool final) {
        AsrResult result;
        result.text = text;
        result.finishText = final ? text : QString();
        result.isCorrectFinish = final;
        if (callback)
            callback->onResult(this, result);
    }

    QString language;
    int starts = 0;
    int stops = 0;
    qint64 audioBytes = 0;
};

using testsupport::ListenerRecorder;
using testsupport::LogicRecorder;

/// The keys handed to a device's logic, as "clicks/key/modifiers".
inline QStringList resolvedKeys(const LogicRecorder* logic) {
    // Each event becomes one string, e.g. clickCount 2, key 65 and modifiers 0 give "2/65/0", in
    // the order the logic recorded them.
    QStringList keys;
    for (const KeyEvent& event : logic->events(QStringLiteral("resolveKey")))
        keys
            << QStringLiteral("%1/%2/%3").arg(event.clickCount).arg(event.key).arg(event.modifiers);
    return keys;
}

// One captured showToast call; its third argument is not kept.
struct Toast {
    int level;
    QString text;
};

/// 2026-11-12 10:00:00 local time.
inline qint64 meetingDayMs() {
    return QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
}

class MeetingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        ASSERT_TRUE(records.isValid());
        AppConfig& config = Configurations::get()->appConfig;
        savedRecordPath = config.defaultRecordPath;
        config.defaultRecordPath = records.path();
        // Creates the record table if needed and empties it, so a case sees only rows its own
        // meeting writes.
        QxDbClient::instance()->createTable();
        QxDbClient::instance()->execute(QStringLiteral("DELETE FROM t_record"));

        DeviceServices& services = DeviceServices::instance();
        saved = services;
        // The clock reads nowMs on each call, so a case moves time by changing that field.
        services.currentMSecs = [this] { return nowMs; };
        services.macAddress = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
        services.cloudDesktopInFront = [] { return false; };
        // The microphone set-up asks for the inputs on a worker thread: answer at once.
        services.audioInputs = [] { return QList<QAudioDeviceInfo>(); };
        services.defaultAudioInput = [] { return QAudioDeviceInfo(); };
        // Toasts can arrive from worker threads, hence the lock, which the upload hook shares.
        services.showToast = [this](int level, const QString& text, int) {
            QMutexLocker lock(&toastLock);
            toasts.append({level, text});
        };

        context = std::make_unique<DeviceContext>();
        context->setting = &setting;
        listener = new ListenerRecorder(context.get());
        context->listener = listener;
        logic = new LogicRecorder(context.get());
        context->logic = logic;
        AppHelper::instance()->setMainWindow(&mainWindow);

        // The head node runs a RecordWorkHandler over the adapter, and the callback adapter
        // reports back to that head; setRecordDevice(0) is what starts the worker the wait below
        // is for.
        adapter = std::make_unique<RecordDeviceAdapter>(context.get());
        head =
            AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"),
                                        QSharedPointer<RecordWorkHandler>::create(adapter.get()));
        recordCallback = std::make_unique<RecordCallbackAdapter>(head, context.get());
        adapter->setCallback(recordCallback.get());
        adapter->setRecordDevice(0);
        // Its worker reads the settings record and the services: a case changes them only
        // once the worker has let the context go.
        ASSERT_TRUE(testsupport::waitUntil(
            [this] { return ContextRegistry::pinCount(context.get()) == 0; }));

        // Every key asked is recorded in lookedUp; unknown keys give null, and every known key
        // gets the same binding object, pointing at engineConfig.
        SpeakerFuncImpl::setBindingLookup(
            [this](const QString& key) -> Languages::LanguageSetting* {
                lookedUp << key;
                if (!knownLanguages.contains(key))
                    return nullptr;
                binding.engine = &engineConfig;
                return &binding;
            });
        // The engine is named after the last key looked up, so it reflects the lookup just made;
        // with nothing looked up, value(-1) gives an empty language.
        SpeakerFuncImpl::setEngineFactory([this](Languages::LanguageSetting*) -> IAsrEngine* {
            if (!makeEngines)
                return nullptr;
            auto* engine = new ScriptedEngine(lookedUp.value(lookedUp.size() - 1));
            engines << engine;
            return engine;
        });
        // Records the key and the byte count of the last upload, and returns an empty string when
        // storageFails is set, otherwise a URL ending in the key.
        SpeakerFuncImpl::setStorageUpload([this](const QString& key, const QByteArray& bytes) {
            QMutexLocker lock(&toastLock);
            uploads << key;
            uploadedBytes = bytes.size();
            return storageFails ? QString() : QStringLiteral("https://bucket.test/") + key;
        });
    }

    void TearDown() override {
        func.reset();
        // The meeting function's end hands a running meeting to its save.
        testsupport::expectNoRunningSave();
        // The hooks capture this, so they are emptied before the fixture goes and the next SetUp
        // installs fresh ones.
        SpeakerFuncImpl::setBindingLookup({});
        SpeakerFuncImpl::setEngineFactory({});
        SpeakerFuncImpl::setStorageUpload({});
        // Released in the reverse of the order SetUp built them.
        recordCallback.reset();
        head.reset();
        adapter.reset();
        // The microphone set-up's worker may still read the context and call the services:
        // they are restored only once its pin is gone with the context.
        testsupport::endContext(context);
        // Only the six services SetUp replaced are copied back, field by field.
        DeviceServices::instance().currentMSecs = saved.currentMSecs;
        DeviceServices::instance().macAddress = saved.macAddress;
        DeviceServices::instance().cloudDesktopInFront = saved.cloudDesktopInFront;
        DeviceServices::instance().showToast = saved.showToast;
        DeviceServices::instance().audioInputs = saved.audioInputs;
        DeviceServices::instance().defaultAudioInput = saved.defaultAudioInput;
        AppHelper::instance()->setMainWindow(nullptr);
        Configurations::get()->appConfig.defaultRecordPath = savedRecordPath;
    }

    SpeakerFuncImpl& make() {
        // A second make() replaces the function; destroying the old one hands any running meeting
        // to its save.
        func = std::make_unique<SpeakerFuncImpl>(head, AsynWorkNodePointer());
        return *func;
    }
    void on(int flags = 0x01) {
        // on() and off() differ only in their default flags, 0x01 and 0x02, and the label passed
        // along.
        func->invokeFunction(HM_Chat, PelorinFunctionFlags(flags), "Start Chat");
    }
    void off(int flags = 0x02) {
        func->invokeFunction(HM_Chat, PelorinFunctionFlags(flags), "Stop Chat");
    }

    /// Captured microphone audio, as the input hands it over.
    void speak(int frames) {
        // Two bytes per frame, low byte set to the frame index cut to a char and high byte zero,
        // so 320 frames give 640 bytes.
        QByteArray pcm(frames * 2, '\0');
        for (int i = 0; i < frames; ++i)
            pcm[2 * i] = char(i);
        adapter->audioRecord()->writeData(pcm.constData(), pcm.size());
    }

    QList<Toast> takeToasts() {
        // Copies and clears under the lock, so later counts see only toasts raised after this
        // call; toastCount reads without clearing.
        QMutexLocker lock(&toastLock);
        QList<Toast> all = toasts;
        toasts.clear();
        return all;
    }
    int toastCount(const QString& text) {
        QMutexLocker lock(&toastLock);
        int n = 0;
        for (const Toast& t : toasts)
            n += t.text == text;
        return n;
    }
    QStringList logLines(const QString& text) const {
        return testsupport::LogCapture::instance().matching(text);
    }
    /// The newest engine made for a chain (0 the first made at a start).
    ScriptedEngine* engine(int index) const { return engines.value(index); }

    qint64 nowMs = meetingDayMs();
    QTemporaryDir records;
    QString savedRecordPath;
    // Copied when the fixture is built and copied again in SetUp before anything is replaced.
    DeviceServices saved = DeviceServices::instance();
    BaseSetting setting;
    std::unique_ptr<DeviceContext> context;
    ListenerRecorder* listener = nullptr;
    LogicRecorder* logic = nullptr;
    /// The main window's face the meeting function uses: a widget with the ball's signal.
    testsupport::MainWindowWidget mainWindow{
        testsupport::MainWindowFace().declaring({"triggerFloatBallShow(bool)"}), {}};
    std::unique_ptr<RecordDeviceAdapter> adapter;
    AsynWorkNodePointer head;
    std::unique_ptr<RecordCallbackAdapter> recordCallback;
    EngineConfig engineConfig;
    Languages::LanguageSetting binding;
    // The keys the lookup answers for; a case removes keys to make a chain fail.
    QStringList knownLanguages{QStringLiteral("main"), QStringLiteral("zh_cn"),
                               QStringLiteral("en_us")};
    QStringList lookedUp;
    // When false, the factory returns null, a binding without an engine.
    bool makeEngines = true;
    // When true, every upload returns an empty string.
    bool storageFails = false;
    QList<ScriptedEngine*> engines;
    QMutex toastLock;
    QList<Toast> toasts;
    QStringList uploads;
    int uploadedBytes = 0;
    // Emptied first in TearDown, so its end and save happen while the context and services are
    // still in place.
    std::unique_ptr<SpeakerFuncImpl> func;
};

} // namespace meetingtest
