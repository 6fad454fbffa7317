// The dispatcher's voice functions on the work-node chain: building the nodes, choosing the
// capture source and the speech engine, starting, the delayed two-stage stop and the teardown.
#include "logic/businessLogic/FunctionImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/SubtitleWidget.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/AsrCallbackAdapter.h"
#include "logic/businessLogic/workflow/AsrHandler.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/RecordWorkHandler.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/businessLogic/workflow/voicesearch/SearchImp.h"
#include "logic/client/AudioRecordVO.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/MainWindowOps.h"

#include <QDateTime>
#include <QTimer>

#include <stdexcept>

namespace {

void toast(int level, const QString& text, int msec = 2000) {
    DeviceServices::instance().showToast(level, text, msec);
}

QString noAsrLanguageText() {
    return LangHelper::getUIString(
        QStringLiteral("i18n_noasrlanguagesetting"),
        QStringLiteral(
            "识别语言设置发生变化,请再次选择,可能的原因: 1.切换区域, 2.语言列表发生变化, "
            "3.软件升级 !"));
}

void engineFailed() {
    QLOG_FATAL() << "Failed to create ASR engine. Please check the setting.";
    toast(1, TUI::tr("识别模块创建失败，请检查语言是否设置正确!"));
}

QString uiNameOf(Languages::LanguageSetting* setting) {
    return setting && setting->param ? setting->param->uiName : QString();
}

} // namespace

// Builds the head of the chain only once; later calls return at once. The steps run in this order:
// the capture adapter, then the handler that wraps it, then the async head node, then the callback
// adapter that feeds capture into that head. Only after the adapter is registered with the capture
// source is the head published as m_pWorkFlow. The other chain functions dereference m_pWorkFlow,
// so they need this to have run first.
void FunctionImpl::createDeviceNode() {
    if (m_recordDevice)
        return;
    QLOG_DEBUG() << "create RecordDeviceAdapter";
    m_recordDevice = std::make_unique<RecordDeviceAdapter>(context());
    QLOG_DEBUG() << "create RecordWorkHandle";
    auto handler = QSharedPointer<RecordWorkHandler>::create(m_recordDevice.get());
    auto head = AsynWorkNodePointer::create(QStringLiteral("Node Start&Device"), handler);
    QLOG_DEBUG() << "create RecordCallbackAdapter";
    m_recordCallback = std::make_unique<RecordCallbackAdapter>(head, context());
    m_recordDevice->setCallback(m_recordCallback.get());
    m_pWorkFlow = head;
}

// The head's links are cleared first, so a failed lookup leaves capture feeding nothing. When no
// language matches, it returns before the reset below, so m_asrEngine and m_asrNode keep their
// previous values while no longer linked. A null context or setting looks up an empty key.
bool FunctionImpl::refreshAsrEngine() {
    m_pWorkFlow->clearNextNodes();
    BaseSetting* setting = context() ? context()->setting : nullptr;
    const QString key = setting ? setting->asr_languageAndAccent : QString();
    QLOG_DEBUG() << "refreshAsrEngine: " << key;
    Languages::LanguageSetting* language = RunEnv::languages()->findSetting(Engines::ASR, key);
    if (!language) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        return false;
    }
    // The old engine is released before the new one is made.
    m_asrEngine.reset();
    // When the language has no engine, the type is -1. The typing handler and the window's engine
    // flag are updated only if typing was already created.
    const int type = language->engine ? language->engine->type : -1;
    if (m_typeImp) {
        m_typeImp->setEngineType(type);
        if (MainWindowOps* window = MainWindowOps::current())
            window->setGoogleEngine(type == Engines::GOOGLE_ASR);
    }
    IAsrEngine* engine = AsrEngineHelper::createEngine(language);
    if (!engine) {
        // A binding without an engine this program builds: nothing is linked.
        QLOG_WARN() << "refreshAsrEngine: no engine for" << key;
        m_asrNode.reset();
        return false;
    }
    // The deleteLater deleter destroys the engine through the event loop, not inside whatever call
    // drops the last reference.
    m_asrEngine = QSharedPointer<IAsrEngine>(engine, &QObject::deleteLater);
    engine->setContext(context());
    engine->open();
    m_asrNode = AsynWorkNodePointer::create(QStringLiteral("Node ASR"),
                                            QSharedPointer<AsrHandler>::create(m_asrEngine));
    // The callback adapter is bound to this new ASR node, so the engine's results enter the chain
    // at the node that is linked below.
    engine->setCallback(new AsrCallbackAdapter(m_asrNode, context()));
    m_pWorkFlow->addNextNode(m_asrNode);
    QLOG_DEBUG() << "refreshAsrEngine: " << key << " is setuped.";
    return true;
}

// Created lazily: the handler, a node wrapping it, and four queued connections to the window. Each
// later call returns the same handler without connecting again, so signals are never delivered
// twice.
TypeImp* FunctionImpl::createTypingNode() {
    if (m_typeImp)
        return m_typeImp.data();
    QLOG_DEBUG() << "create TypeImpl";
    m_typeImp = QSharedPointer<TypeImp>(new TypeImp(context()), &QObject::deleteLater);
    m_typingNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node Typing"), m_typeImp);
    // By signature, as the window declares them: a dispatcher without a window (the
    // server-side one) gets the object system's refusal and types nowhere.
    QObject* window = m_window.data();
    TypeImp* typing = m_typeImp.data();
    connect(typing, SIGNAL(clipboard(QString)), window, SLOT(setClipboard(QString)),
            Qt::QueuedConnection);
    connect(typing, SIGNAL(vkPasteSignal()), window, SLOT(vkPasteSlot()), Qt::QueuedConnection);
    connect(typing, SIGNAL(typingSignal(QString, QString, QString, QString, int)), window,
            SLOT(typingSlot(QString, QString, QString, QString, int)), Qt::QueuedConnection);
    connect(typing, SIGNAL(typingEnterSignal(QString)), window, SLOT(typingEnterSlot(QString)),
            Qt::QueuedConnection);
    return typing;
}

// This is guarded on m_searchImp, so the search handler and its node are created together exactly
// once.
void FunctionImpl::createSearchNode() {
    if (m_searchImp)
        return;
    QLOG_DEBUG() << "create SearchImpl";
    m_searchImp = QSharedPointer<SearchImp>::create();
    m_searchImp->setContext(context());
    m_searchNode =
        QSharedPointer<WorkNode>::create(QStringLiteral("Node VoiceSearch"), m_searchImp);
}

// The handler is owned with RecordImp::release as its deleter. The message callback holds only a
// QPointer, so a save that finishes after this dispatcher is gone does nothing. The text signals
// reach the subtitle slots queued. The volume signal uses the default connection to whatever
// m_volumeDialog holds at this moment.
void FunctionImpl::createRecordNode() {
    if (m_recordImp)
        return;
    QLOG_DEBUG() << "create RecordImp";
    m_recordImp = QSharedPointer<RecordImp>(new RecordImp, &RecordImp::release);
    m_recordImp->setContext(context());
    QPointer<FunctionImpl> self(this);
    m_recordImp->setMessageCallback([self](const QString& message, const QString& detail) {
        if (self)
            self->onRecordFinished(message, detail);
    });
    connect(m_recordImp.data(), SIGNAL(text(QString)), this, SLOT(subtitle_showText(QString)),
            Qt::QueuedConnection);
    connect(m_recordImp.data(), SIGNAL(translatedText(QString)), this,
            SLOT(subtitle_showTranslatedText(QString)), Qt::QueuedConnection);
    connect(m_recordImp.data(), SIGNAL(recordingVol(int)), m_volumeDialog.get(),
            SLOT(recordingVol(int)));
    m_recordNode = QSharedPointer<WorkNode>::create(QStringLiteral("Node Record"), m_recordImp);
}

// It returns 1 only when the device identifies as raw data and the product info names no input
// device; otherwise it returns 0. For example, rawdata set with an empty inputDevice gives 1, and
// the same device with inputDevice set gives 0. inputDevice is read under ProductInfo's shared
// read lock. The context must be non-null.
int FunctionImpl::sourceByRuleB() const {
    DeviceContext* ctx = context();
    QString inputDevice;
    if (ctx->productInfo) {
        QReadLocker lock(&ProductInfo::dataLock());
        inputDevice = ctx->productInfo->inputDevice;
    }
    return ctx->deviceIdent && ctx->deviceIdent->rawdata && inputDevice.isEmpty() ? 1 : 0;
}

// The test-data switch overrides everything with kind 2; otherwise rule B decides.
int FunctionImpl::sourceByRuleA() const {
    return Configurations::get()->appConfig.useTestData ? 2 : sourceByRuleB();
}

// Kind 1 is chosen when the configured input device name contains "RawData". A missing settings
// record gives 0.
int FunctionImpl::sourceByRuleC() const {
    BaseSetting* setting = context()->setting;
    return setting && setting->audio_input_device.contains(QStringLiteral("RawData")) ? 1 : 0;
}

// An exception from the capture adapter becomes a logged false, so a failed selection never
// escapes into the dispatch.
bool FunctionImpl::selectSource(int kind) {
    try {
        m_recordDevice->setRecordDevice(kind);
        return true;
    } catch (const std::exception& e) {
        QLOG_ERROR() << "capture source" << kind << "not selected:" << e.what();
        return false;
    }
}

// Both dump slots, 0 and 1, are opened under one name: the setting's key followed by now()
// formatted as -yyyy-MM-dd_hh_mm_ss. Without a settings record, the name is the timestamp alone.
void FunctionImpl::openRawDumps() {
    BaseSetting* setting = context()->setting;
    const QString name = (setting ? setting->key : QString()) +
                         now().toString(QStringLiteral("-yyyy-MM-dd_hh_mm_ss"));
    AppHelper::instance()->openRawDumpFile(0, name);
    AppHelper::instance()->openRawDumpFile(1, name);
}

// Flag_On is tested before Flag_Off, so a request that carries both starts the recording. A
// request with neither only creates the session, the subtitle widget and the record node, then
// returns true.
bool FunctionImpl::record(PelorinFunctionFlags flags) {
    createRecordSession();
    createSubtitleWidget();
    createRecordNode();
    if (flags & Flag_On) {
        // The dumps open before the engine, which is why the failure path below has to close them
        // again.
        openRawDumps();
        // The engine first: the microphone opens when it is selected, and a run without an
        // engine must leave it closed.
        if (!refreshAsrEngine()) {
            AppHelper::instance()->closeRawDumpFiles();
            engineFailed();
            return false;
        }
        selectSource(sourceByRuleB());
        // The ASR node's previous result node (typing or search) is replaced, so recognized speech
        // goes only to the recording.
        m_asrNode->clearNextNodes();
        m_asrNode->addNextNode(m_recordNode);
        m_recordCallback->setRecordStatus(m_recordImp);
        QLOG_DEBUG() << "HM_Typing： m_pWorkFlow->start():" << RunEnv::functionName(1000, HM_Record)
                     << ", flags -  " << uint(flags) << "volumeUI: " << bool(flags & Flag_Subtitle);
        m_pWorkFlow->start();
        if (flags & Flag_Subtitle)
            showSubtitles();
        if (flags & Flag_VolumeWindow)
            m_volumeDialog->show();
    } else if (flags & Flag_Off) {
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        toast(0, LangHelper::getUIString(QStringLiteral("i18n_record_end"),
                                         QStringLiteral("录音结束!")));
        QPointer<FunctionImpl> self(this);
        // The widgets are hidden only after the second delayed stage, about 1000 ms later. If the
        // chain was not running, stopWorkFlow drops the callback and the widgets stay as they are.
        stopWorkFlow(500, [self] {
            if (self)
                self->hideFunctionWidgets();
        });
    }
    return true;
}

// It returns false when a language lookup fails or the chain is busy; then no run starts. A
// request with neither flag passes the language checks and returns true without doing anything.
bool FunctionImpl::voiceInput(PelorinActionType type, PelorinFunctionFlags flags) {
    // A release ends a running chain whatever became of its languages meanwhile.
    if (!(flags & Flag_On) && (flags & Flag_Off)) {
        // Both handlers are created even on a release, so m_typeImp exists for the bubble call
        // below whatever function started the chain.
        createTypingNode();
        createSearchNode();
        QLOG_DEBUG() << "[Debug] 接受到关闭消息!";
        if (TypingTextWidget* bubble = m_typeImp->typingTextWidget())
            bubble->hideBubble();
        stopWorkFlow(500, {});
        return true;
    }
    BaseSetting* setting = context()->setting;
    Languages* languages = RunEnv::languages();
    Languages::LanguageSetting* recognition =
        languages->findSetting(Engines::ASR, setting ? setting->asr_languageAndAccent : QString());
    if (!recognition) {
        QLOG_FATAL() << "No Lanuage is Found, Please check setting config!";
        toast(1, noAsrLanguageText(), 5000);
        return false;
    }
    Languages::LanguageSetting* translation = nullptr;
    // Only translated typing needs a translation language; the other types leave translation null.
    if (type == HM_TransTyping) {
        translation = languages->findSetting(Engines::TRANS,
                                             setting ? setting->translation_toLanguage : QString());
        if (!translation) {
            toast(1,
                  LangHelper::getUIString(
                      QStringLiteral("i18n_notranlanguagesetting"),
                      QStringLiteral("翻译语言设置发生变化,请再次选择,可能的原因: 1.切换区域, "
                                     "2.语言列表发生变化, 3.软件升级 !")),
                  5000);
            return false;
        }
    }
    if (flags & Flag_On) {
        // State 0 is the one stopWorkFlow stops, and 1 is the one it marks while its stages wait.
        // A press in either state is refused, so a new run never overlaps a running or stopping
        // one.
        const int state = m_pWorkFlow->state();
        if (state == 0 || state == 1)
            return false;
        createTypingNode();
        createSearchNode();
        // The engine before the source: a failed engine leaves no microphone open.
        if (!refreshAsrEngine()) {
            engineFailed();
            return false;
        }
        selectSource(sourceByRuleA());
        // Unlike record, the dumps open only after the engine succeeded, so a failure leaves none
        // open.
        openRawDumps();
        m_asrNode->clearNextNodes();
        if (type == HM_VoiceSearch) {
            m_asrNode->addNextNode(m_searchNode);
            m_recordCallback->setRecordStatus(m_searchImp);
        } else {
            m_asrNode->addNextNode(m_typingNode);
            QLOG_DEBUG() << "mic dialog show";
            // For example, typing shows only the recognition language's name. Translated typing
            // shows both names joined by the arrow; an empty name is left blank.
            const QString tip =
                type == HM_Typing
                    ? uiNameOf(recognition)
                    : QStringLiteral("%1 ⇀ %2").arg(uiNameOf(recognition), uiNameOf(translation));
            if (TypingTextWidget* bubble = m_typeImp->typingTextWidget()) {
                bubble->applyProductStyle(type, tip);
                bubble->showBubble();
            }
            m_typeImp->setTranslation(type == HM_TransTyping);
            m_recordCallback->setRecordStatus(m_typeImp);
        }
        QLOG_DEBUG() << "HM_Typing： m_pWorkFlow->start():" << RunEnv::functionName(1000, type)
                     << ", flags -  " << uint(flags);
        m_pWorkFlow->start();
    }
    return true;
}

bool FunctionImpl::chat(PelorinFunctionFlags flags) {
    // Created on first use with the head and ASR node as they stand at that moment. Later engine
    // refreshes replace m_asrNode but do not pass the new node here.
    if (!m_speakerFunc)
        m_speakerFunc = std::make_unique<SpeakerFuncImpl>(m_pWorkFlow, m_asrNode);
    if (flags & Flag_On) {
        DeviceContext* ctx = context();
        // The input-device check is skipped for a raw-data device, which is captured without the
        // system's audio inputs.
        if (!ctx->deviceIdent || !ctx->deviceIdent->rawdata) {
            const QStringList inputs = OsHelper::instance()->dumpAudioInputDevices();
            // Without a settings record no input is configured.
            if (!ctx->setting || inputs.isEmpty() ||
                !inputs.contains(ctx->setting->audio_input_device)) {
                toast(0, TUI::tr("录音设备不可用，请确认!"));
                return false;
            }
        }
        openRawDumps();
        selectSource(sourceByRuleC());
        m_speakerFunc->invokeFunction(HM_Chat, flags, QStringLiteral("Start Chat"));
    } else if (flags & Flag_Off) {
        QLOG_DEBUG() << "[Debug]"
                     << "接受到关闭消息!";
        m_speakerFunc->invokeFunction(HM_Chat, flags, QStringLiteral("Stop Chat"));
    }
    return true;
}

void FunctionImpl::invokeFunction_sdk(PelorinActionType type, PelorinFunctionFlags flags,
                                      const QString&) {
    // The head is created before the type check, so even a request of another type leaves the
    // device node built.
    createDeviceNode();
    QLOG_DEBUG() << "invokeFunction_sdk";
    if (type != HM_SdkVoice)
        return;
    if (flags & Flag_On) {
        const int state = m_pWorkFlow->state();
        if (state == 0 || state == 1)
            return;
        // No raw dumps are opened for this function.
        selectSource(sourceByRuleA());
        // Only capture and the socket forward: result nodes left linked by an earlier voice
        // function would type or search the SDK client's speech.
        m_pWorkFlow->clearNextNodes();
        m_pWorkFlow->start();
    } else if (flags & Flag_Off) {
        stopWorkFlow(500, {});
    }
}

// It acts only when a chain exists and is in state 0; otherwise it returns without ever calling
// done. Stage one stops the chain after delayMs. Stage two runs delayMs later and calls done, then
// closes the dumps. With 500 ms, the chain stops at 500 ms and done runs at about 1000 ms.
void FunctionImpl::stopWorkFlow(int delayMs, std::function<void()> done) {
    if (!m_pWorkFlow || m_pWorkFlow->state() != 0)
        return;
    m_pWorkFlow->setState(1);
    m_stopPending = true;
    // Bound to this dispatcher: a stage never runs after it is gone. A stop that ended the
    // chain at once meanwhile leaves the stages nothing to do.
    const int stopRun = m_stopRun;
    QTimer::singleShot(delayMs, this, [this, delayMs, done, stopRun] {
        // stopNow increments m_stopRun, so a stage scheduled before it finds a different count and
        // returns.
        if (stopRun != m_stopRun)
            return;
        QLOG_DEBUG() << "[Debug]"
                     << " 流程关闭, m_pWorkFlow->stop()";
        m_pWorkFlow->stop();
        // An empty status detaches the result handler from the capture callback once the chain has
        // stopped.
        m_recordCallback->setRecordStatus({});
        QTimer::singleShot(delayMs, this, [this, done, stopRun] {
            if (stopRun != m_stopRun)
                return;
            // The pending flag is cleared before done runs, so a stopNow triggered from done does
            // not close the dumps again.
            m_stopPending = false;
            if (done)
                done();
            closeRunDumps();
        });
    });
}

void FunctionImpl::closeRunDumps() {
    // The latest request decides: one made between the stages counts.
    DeviceContext* ctx = context();
    // For example, if a typing run stops and a recording request arrives between the stages, the
    // dumps stay open. The recording's own end closes them in onRecordFinished.
    const bool keep = ctx && (ctx->messageType == HM_Record || (ctx->flags & Flag_KeepRawDump));
    if (!keep)
        AppHelper::instance()->closeRawDumpFiles();
}

void FunctionImpl::stopRecordingLogic(std::function<void(QString)> done) {
    // When nothing is recording, it returns without calling done.
    if (!m_audioRecordBL || !m_audioRecordBL->isRecording())
        return;
    // The text and volume signals are cut before stopping, so late results of the ending recording
    // reach no widget.
    disconnect(m_audioRecordBL.get(), &AudioRecordBL::text, this, &FunctionImpl::subtitle_showText);
    disconnect(m_audioRecordBL.get(), &AudioRecordBL::translatedText, this,
               &FunctionImpl::subtitle_showTranslatedText);
    if (m_volumeDialog)
        disconnect(m_audioRecordBL.get(), &AudioRecordBL::recording, m_volumeDialog.get(),
                   &RecordVolumeDialog::recording);
    m_audioRecordBL->disconnectSources();
    m_audioRecordBL->stop(std::move(done));
}

void FunctionImpl::hideAllWidgets() {
    if (m_subtitleWidget)
        m_subtitleWidget->hide();
    if (m_fullScreenWidget) {
        // The full-screen widget's tools are released before it is hidden.
        m_fullScreenWidget->releaseTools();
        m_fullScreenWidget->hide();
    }
    if (m_volumeDialog)
        m_volumeDialog->hide();
}

void FunctionImpl::stopFunctions(std::function<void(QString)> done) {
    try {
        stopRecordingLogic(std::move(done));
        // With 10 ms stages, the chain stops at about 10 ms and the dumps are decided at about 20
        // ms. done belongs to the recording logic only.
        stopWorkFlow(10, {});
        hideAllWidgets();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!! stopFunctions";
    }
}

void FunctionImpl::stopNow() {
    try {
        // The meeting first: it shares the record node, and a chain already stopped would
        // leave its save undone.
        if (m_speakerFunc)
            m_speakerFunc->stopNow();
        stopRecordingLogic({});
        // Both stages of a delayed stop in one step: whatever timer is pending finds the work
        // done. The engine stops and the result handlers finish with the chain; a recording's
        // handler starts its own save, which outlives this dispatcher.
        ++m_stopRun;
        // Without a chain, the state counts as 3, which is neither running nor stopping, so
        // nothing below stops it.
        const int state = m_pWorkFlow ? m_pWorkFlow->state() : 3;
        if (state == 0 || state == 1) {
            QLOG_DEBUG() << "the chain ends at once";
            m_pWorkFlow->stop();
            m_recordCallback->setRecordStatus({});
        }
        if (m_typeImp)
            if (TypingTextWidget* bubble = m_typeImp->typingTextWidget())
                bubble->hideBubble();
        // The dumps are decided only if this call ended a running chain or took over a delayed
        // stop's unfinished last stage. An idle dispatcher leaves them as they are.
        if (state == 0 || m_stopPending)
            closeRunDumps();
        m_stopPending = false;
        hideFunctionWidgets();
        hideAllWidgets();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!! stopNow";
    }
}

void FunctionImpl::onRecordFinished(const QString& message, const QString& detail) {
    // The detail text is not used; only the message is shown.
    Q_UNUSED(detail);
    toast(0, message);
    // The recording's dumps, which closeRunDumps kept open, are closed here once its save has
    // reported.
    AppHelper::instance()->closeRawDumpFiles();
    // The device page's recording list, when the window has one to refresh.
    MainWindowOps::invokeOn(m_window.data(), Qt::QueuedConnection,
                            [](MainWindowOps& main) { main.updateSoundRecording(); });
}

// It returns empty when no capture adapter exists or no source is selected. Otherwise it reads all
// of the current source's recording buffer.
QByteArray FunctionImpl::recordedData() const {
    if (!m_recordDevice || !m_recordDevice->current())
        return QByteArray();
    return m_recordDevice->current()->recording()->readAll();
}
