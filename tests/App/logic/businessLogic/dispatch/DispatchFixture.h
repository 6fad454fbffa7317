#pragma once

// A connected device for the dispatcher and the recording logic: a settings record, a product,
// identification, a logic that names its kind, the real microphone device over no sound
// input, scripted speech engines, a stand-in main window, captured toasts and log lines, a
// fixed clock and a temporary record folder. The backend and object storage are one
// loopback server.

#include "support/ContextEnd.h"
#include "support/DeviceDoubles.h"
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/RunningSaves.h"
#include "support/TestSupport.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/device/v1/HidAudioDevice.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/UserVO.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace dispatchtest {

/// An engine that keeps what it is asked and replays results from a worker thread, through
/// its callback (the chains) and its signal (the recording logic).
class ScriptedEngine : public IAsrEngine {
public:
    explicit ScriptedEngine(int type = 1) : IAsrEngine(QString(), type) {}
    void open() override { ++opens; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void clean() override { ++cleans; }
    void sendAudio(QByteArray pcm) override {
        ++chunks;
        audioBytes += pcm.size();
    }
    QString getContent() override { return content; }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("scripted"); }

    /// Reports one result from a thread of its own and waits until it was handed over.
    void replay(const QString& text, bool final, int isFinish = -1) {
        AsrResult result;
        result.text = text;
        result.finishText = final ? text : QString();
        result.isCorrectFinish = final;
        result.isFinish = isFinish;
        std::unique_ptr<QThread> worker(QThread::create([this, result] {
            if (callback)
                callback->onResult(this, result);
            emit handleResult(result);
        }));
        worker->start();
        worker->wait();
    }

    std::atomic<int> opens{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> cleans{0};
    std::atomic<int> chunks{0};
    std::atomic<qint64> audioBytes{0};
    QString content;
};

using testsupport::ListenerRecorder;
using testsupport::LogicRecorder;

/// The main window's typing slots, by the signatures the typing handler's signals have.
inline QList<QByteArray> typingWindowSlots() {
    return {"typingSlot(QString,QString,QString,QString,int)", "typingEnterSlot(QString)",
            "setClipboard(QString)", "vkPasteSlot()"};
}

/// What the typing handler typed through the main window (each typing call's new text).
inline QStringList typedTexts(const testsupport::MainWindowCalls& window) {
    QStringList typed;
    for (const testsupport::MainWindowCall& call : window.calls("typingSlot"))
        typed << call.arg<QString>(1);
    return typed;
}

/// 2026-11-12 10:00:00 local time.
inline qint64 dayMs() {
    return QDateTime(QDate(2026, 11, 12), QTime(10, 0, 0)).toMSecsSinceEpoch();
}

/// Binds English recognition and translation once per process.
inline void bindCatalogue() {
    static const bool bound = [] {
        Languages* languages = RunEnv::languages();
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                      QStringLiteral("93a0e46b,XF_ASR"));
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("TRANS"), 1,
                                      QStringLiteral("c3d17e90,BAIDU_TRANS"));
        return true;
    }();
    (void)bound;
}

/// One device as the dispatcher sees it; the context goes through the run environment.
struct Device {
    explicit Device(BaseSetting* settingRecord = new BaseSetting, int deviceType = 0) {
        context = new DeviceContext;
        setting.reset(settingRecord);
        setting->key = QStringLiteral("dev-%1").arg(quintptr(this), 0, 16);
        setting->asr_languageAndAccent = QStringLiteral("en_us");
        context->setting = setting.get();
        context->productInfo = &product;
        context->deviceIdent = &ident;
        context->deviceType = deviceType;
        ident.rawdata = false;
        context->listener = new ListenerRecorder(context);
        logic = new LogicRecorder(context);
        // It names its device kind in a record, as the pointer logics do.
        logic->nameKind = [](int kind, AudioRecordVO* record) {
            if (kind == 0 && record)
                record->productname = QStringLiteral("翻页笔");
            return true;
        };
        context->logic = logic;
        audio = new HidAudioDevice(context);
        context->audioDevice = audio;
    }
    // The context goes as a removed device's does, once the microphone set-up's worker has let
    // it go; the records it points to live until then.
    ~Device() { testsupport::endContext(context); }
    /// Registers the context as a connected device.
    void enrol() {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(setting->key, context);
    }
    void withdraw() {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.remove(setting->key);
    }

    DeviceContext* context = nullptr;
    std::unique_ptr<BaseSetting> setting;
    ProductInfo product;
    DeviceIdentification ident;
    /// The keys resolved on the device, as "clicks/key".
    QStringList keys() const {
        QStringList out;
        for (const KeyEvent& event : logic->events(QStringLiteral("resolveKey")))
            out << QStringLiteral("%1/%2").arg(event.clickCount).arg(event.key);
        return out;
    }

    LogicRecorder* logic = nullptr;
    HidAudioDevice* audio = nullptr;
};

class DispatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        ASSERT_TRUE(records.isValid());
        bindCatalogue();
        AppConfig& config = Configurations::get()->appConfig;
        savedRecordPath = config.defaultRecordPath;
        config.defaultRecordPath = records.path();
        http.pointServicesAtServer();
        http.server.setHandler([this](const testhttp::RecordedRequest& request) {
            if (request.method == "PUT")
                return storageFails ? testhttp::ScriptedReply::text("denied", 403)
                                    : testhttp::ScriptedReply::text("");
            return testhttp::ScriptedReply::text(
                saveFails ? testhttp::HttpFixture::envelope("1", "{}", "refused")
                          : testhttp::HttpFixture::envelope("0"));
        });
        AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/record/temp"));
        AppHelper::mkpath(AppHelper::instance()->GetAppDataPath() +
                          QStringLiteral("/record/rawdata"));

        DeviceServices& services = DeviceServices::instance();
        saved = services;
        services.currentMSecs = [this] { return nowMs; };
        services.macAddress = [] { return QStringLiteral("00:1A:2B:3C:4D:5E"); };
        services.audioInputs = [] { return QList<QAudioDeviceInfo>(); };
        services.defaultAudioInput = [] { return QAudioDeviceInfo(); };
        services.showToast = [this](int level, const QString& text, int) {
            QMutexLocker lock(&mutex);
            toasts << QStringLiteral("%1:%2").arg(level).arg(text);
        };
        AsrEngineHelper::setFactory([this](Languages::LanguageSetting*) -> IAsrEngine* {
            if (!makeEngines)
                return nullptr;
            auto* engine = new ScriptedEngine(engineType);
            engines << engine;
            return engine;
        });
    }

    void TearDown() override {
        // The case's devices are gone; what they ended goes to its saves.
        testsupport::expectNoRunningSave();
        logOut();
        AsrEngineHelper::setFactory({});
        DeviceServices& services = DeviceServices::instance();
        services.currentMSecs = saved.currentMSecs;
        services.macAddress = saved.macAddress;
        services.audioInputs = saved.audioInputs;
        services.defaultAudioInput = saved.defaultAudioInput;
        services.showToast = saved.showToast;
        AppConfig& config = Configurations::get()->appConfig;
        config.defaultRecordPath = savedRecordPath;
        config.useTestData = false;
        config.enableRawFileSave = false;
        AppHelper::instance()->closeRawDumpFiles();
        AppHelper::instance()->setMainWindow(nullptr);
    }

    void logIn(qint64 id = 7) {
        ILoginBL* login = LoginBL::instance();
        delete login->user;
        login->user = new UserVO;
        login->user->id = id;
    }
    void logOut() {
        ILoginBL* login = LoginBL::instance();
        delete login->user;
        login->user = nullptr;
    }

    QStringList takeToasts() {
        QMutexLocker lock(&mutex);
        const QStringList all = toasts;
        toasts.clear();
        return all;
    }
    static QStringList logLines(const QString& text) {
        return testsupport::LogCapture::instance().matching(text);
    }
    ScriptedEngine* engine(int index) const { return engines.value(index); }
    ScriptedEngine* lastEngine() const { return engines.isEmpty() ? nullptr : engines.last(); }
    /// Requests to the backend (not the storage puts).
    QList<testhttp::RecordedRequest> saves() const {
        QList<testhttp::RecordedRequest> found;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            if (request.method != "PUT")
                found << request;
        return found;
    }
    int puts() const {
        int n = 0;
        for (const testhttp::RecordedRequest& request : http.server.requests)
            n += request.method == "PUT";
        return n;
    }

    /// PCM of `bytes` bytes, loud enough for the engine.
    static QByteArray loudPcm(int bytes) {
        QByteArray pcm(bytes, '\0');
        for (int i = 0; i + 1 < bytes; i += 2) {
            const qint16 sample = (i / 2) % 2 ? 3000 : -3000;
            pcm[i] = char(sample & 0xff);
            pcm[i + 1] = char((sample >> 8) & 0xff);
        }
        return pcm;
    }

    qint64 nowMs = dayMs();
    QTemporaryDir records;
    QString savedRecordPath;
    testhttp::HttpFixture http;
    DeviceServices saved = DeviceServices::instance();
    bool makeEngines = true;
    int engineType = 1;
    bool storageFails = false;
    bool saveFails = false;
    QList<ScriptedEngine*> engines;
    QMutex mutex;
    QStringList toasts;
};

} // namespace dispatchtest
