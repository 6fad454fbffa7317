/*
 * Dispatches a device's function requests (an action type, on/off flags and a message) to the
 * feature they start or stop: recording and subtitles, full-screen tools, the M key, voice input,
 * translation, web and OS actions. invokeFunction stores each request on the DeviceContext and
 * sends SDK-range types elsewhere. For the other types it refuses voice functions the product
 * disables and any function while another device is active. It then lets runCase pick the handler
 * and countUse time the use between an on and an off. Widgets and the recording logic are built
 * lazily on first use, kept for the dispatcher's life and given the same context. The context
 * points back at this dispatcher, and the destructor clears that pointer when it still names this
 * object.
 */
#include "logic/businessLogic/FunctionImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/DeviceConfigHelper.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/SubtitleWidget.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "logic/businessLogic/ScreenShotTranslation.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/businessLogic/workflow/voicesearch/SearchImp.h"
#include "logic/client/AudioRecordVO.h"
#include "qui/ZTabBar.h"
#include "systems/DesktopLauncher.h"
#include "util/AppHelper.h"
#include "util/MainWindowOps.h"
#include "util/StatUtil.h"

#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

namespace {

// Every toast of this file goes through DeviceServices; the default shows it for 2000 ms.
void toast(int level, const QString& text, int msec = 2000) {
    DeviceServices::instance().showToast(level, text, msec);
}

} // namespace

FunctionImpl::FunctionImpl(QObject* mainWindow, DeviceContext* context, QObject* parent)
    : QObject(parent), m_window(mainWindow),
      m_screenShotTranslation(std::make_unique<ScreenShotTranslation>(this, m_screenShotScreen)) {
    registerMetaTypes();
    // A null context is accepted: no back-pointer is set, and invokeFunction then drops every
    // request.
    if (context)
        context->functionImpl = this;
    setContext(context);
    QLOG_DEBUG() << "leaving FunctionImpl ...";
}

FunctionImpl::~FunctionImpl() {
    // A dispatcher deleted by someone else than its context must not stay behind as a dangling
    // pointer there.
    if (context() && context()->functionImpl == this)
        context()->functionImpl = nullptr;
    // A meeting still running, or stopped a moment ago, is saved while the record node it
    // shares is still running. The capture source stops before anything it calls goes; the
    // members then go in the reverse of their declaration.
    if (m_speakerFunc)
        m_speakerFunc->stopNow();
    if (m_recordDevice)
        m_recordDevice->stop();
}

void FunctionImpl::registerMetaTypes() {
    // The function-local static runs the lambda once per process, however many dispatchers are
    // built. Each type is registered under two spellings, so a queued signal naming either one can
    // carry it.
    static const bool registered = [] {
        qRegisterMetaType<PelorinActionType>("PelorinActionType");
        qRegisterMetaType<PelorinActionType>("Pelorin_Action_Type");
        qRegisterMetaType<OperationType>("OperationType");
        qRegisterMetaType<OperationType>("Operation_Type");
        qRegisterMetaType<PelorinFunctionFlags>("PelorinFunctionFlags");
        qRegisterMetaType<PelorinFunctionFlags>("Pelorin_Function_Flags");
        return true;
    }();
    Q_UNUSED(registered);
}

// Returns true when the type may run: always when all voice functions are enabled, otherwise only
// for types outside the six voice types. Example: enableAllVoice false with HM_Typing gives false,
// and invokeFunction refuses it.
bool FunctionImpl::isNotVoiceFunction(bool enableAllVoice, int type) {
    static const QSet<int> voice{HM_AudioRecord, HM_Record,      HM_Typing,
                                 HM_TransTyping, HM_VoiceSearch, HM_Chat};
    return enableAllVoice || !voice.contains(type);
}

// Gives the numeric flags followed by ",on" or ",off" for the log. Flag_On wins when both bits are
// set, and neither bit gives the number alone.
QString FunctionImpl::flagsText(PelorinFunctionFlags flags) {
    QString text = QString::number(uint(flags));
    if (flags & Flag_On)
        text += QStringLiteral(",on");
    else if (flags & Flag_Off)
        text += QStringLiteral(",off");
    return text;
}

// Picks the function an M key maps to. A negative index means there is no list, so the single
// function is used as is. Otherwise functions is a comma list: "3,7,12" with index 1 gives 7. An
// index past the end gives -1, which mKey reports as an invalid setting. An empty string still
// splits into one empty entry, hence the isEmpty test. A non-numeric entry gives 0.
int FunctionImpl::mKeyValue(const QString& functions, int index, int function) {
    if (index <= -1)
        return function;
    const QStringList values = functions.split(QLatin1Char(','));
    if (functions.isEmpty() || values.isEmpty() || index >= values.size())
        return -1;
    return values.at(index).toInt();
}

// Candidate editors, tried in this order by notepad(); the first one found on the PATH is the one
// started.
QStringList FunctionImpl::notepadPrograms() {
    return {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"),
            QStringLiteral("mousepad"), QStringLiteral("kate")};
}

// Usage times come from DeviceServices' clock, not directly from the system clock, so countUse
// follows whatever time that service reports.
QDateTime FunctionImpl::now() const {
    return QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
}

// Takes requests from the device logic's invokeFunction signal; DeviceRemoval cuts that
// connection. Any throw below is caught and logged as FATAL with the type, so no handler failure
// reaches the emitter.
void FunctionImpl::invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                  const QString& msg) {
    DeviceContext* ctx = context();
    if (!ctx)
        return;
    // The request is stored on the context before any check, so even a refused request is recorded
    // there.
    try {
        const QString flagsString = flagsText(flags);
        ctx->messageType = messageType;
        ctx->flags = flags;
        ctx->msg = msg;
        // Types from HM_SdkVoice upward go to invokeFunction_sdk and skip the voice, single-device
        // and usage steps below.
        if (int(messageType) >= int(HM_SdkVoice)) {
            invokeFunction_sdk(messageType, flags, msg);
            return;
        }
        bool enableAllVoice = true;
        // With no product info, every voice function is allowed; the flag is read under
        // ProductInfo's shared lock.
        if (ctx->productInfo) {
            QReadLocker lock(&ProductInfo::dataLock());
            enableAllVoice = ctx->productInfo->enableAllVoice;
        }
        if (!isNotVoiceFunction(enableAllVoice, messageType)) {
            QLOG_DEBUG()
                << "Failed to start function regarding to voice: Voice function is disabled";
            return;
        }
        // This check covers every type that reaches it, not only voice ones, though the log speaks
        // of voice. The stored flags become Flag_Off.
        if (RunEnv::hasOtherActiveDevice(ctx)) {
            ctx->flags = PelorinFunctionFlags(Flag_Off);
            QLOG_WARN() << "Failed to start function regarding to voice: Only one device can "
                           "execute voice function in one time";
            return;
        }
        // While the foreground check holds, the request ends silently, with no node, handler or
        // usage count.
        if (AppHelper::isCTYunForground())
            return;
        createDeviceNode();
        QLOG_DEBUG() << "唤起功能: functionType - " << RunEnv::functionName(1000, messageType)
                     << ", flags -  " << flagsString;
        // A handler returning false (a start refused for login, or an invalid M setting) skips
        // usage counting. Handlers returning true are counted even when the flags made them do
        // nothing.
        if (!runCase(messageType, flags, msg))
            return;
        countUse(messageType, flags);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!! invokeFunction" << int(messageType);
    }
}

// An on stamps the start time of the type. An off sends a function event from that start to now
// and clears the stamp. An off with no stamp sends a zero-length event (start equals end). Flags
// carrying both bits stamp and end at once.
void FunctionImpl::countUse(PelorinActionType type, PelorinFunctionFlags flags) {
    if (flags & Flag_On)
        m_functionStartTimes[type] = now();
    if (!(flags & Flag_Off))
        return;
    const QDateTime end = now();
    const auto found = m_functionStartTimes.constFind(type);
    const bool present = found != m_functionStartTimes.constEnd();
    const QDateTime start = present ? found.value() : end;
    if (present) {
        static const QSet<int> asrUse{HM_Record, HM_Typing, HM_TransTyping, HM_VoiceSearch};
        // Whole seconds to a fresh now(): on at 10:00:00.8 and off at 10:00:02.1 give 1. Zero
        // seconds sends no ASR usage, only the function event.
        const qint64 seconds = start.isValid() ? start.secsTo(now()) : 0;
        if (asrUse.contains(type) && seconds > 0) {
            // The usage type is the lower-cased name of the engine's type, or empty when no engine
            // is set.
            const QString usageType =
                m_asrEngine
                    ? Engines::typeName(Engines::EngineType(m_asrEngine->engineType())).toLower()
                    : QString();
            StatUtil::sendUsageEvent(QStringLiteral("asr"), usageType, int(seconds),
                                     QStringLiteral("second"), QString(),
                                     StatUtil::featureName(type), nullptr, nullptr);
        }
        m_functionStartTimes.remove(type);
    }
    StatUtil::sendFunctionEvent(type, start, end, context());
}

// Chooses the handler by type. The result is false only when a handler refused the request; types
// not listed return true. Many one-shot actions act only when Flag_Off is set.
bool FunctionImpl::runCase(PelorinActionType type, PelorinFunctionFlags flags, const QString& msg) {
    const bool off = flags & Flag_Off;
    switch (int(type)) {
    case HM_AudioRecord:
        return audioRecord(flags);
    case HM_Record:
        return record(flags);
    case HM_Laser:
    case HM_Magnifier:
    case HM_Spotlight:
        fullScreen(type, flags);
        return true;
    case HM_MKey:
        return mKey(flags, msg);
    // Volume only steps the full-screen widget's gear; Flag_GearUp wins over Flag_GearDown, and a
    // current tool of -2 ignores both.
    case HM_Volume:
        createFullScreenWidget();
        if (m_fullScreenWidget->currentTool() == -2)
            return true;
        if (flags & Flag_GearUp)
            m_fullScreenWidget->gearUp();
        else if (flags & Flag_GearDown)
            m_fullScreenWidget->gearDown();
        return true;
    case HM_Typing:
    case HM_TransTyping:
    case HM_VoiceSearch:
        return voiceInput(type, flags);
    // Starts over the main window's current widget, and only when Flag_Off is set.
    case HM_ScreenShotTrans:
        if (off)
            m_screenShotTranslation->start(context(), MainWindowOps::currentWidget());
        return true;
    case HM_WordTrans:
        // Word translation lasts while the function is on: Flag_On starts it, any other flags stop
        // it.
        if (flags & Flag_On)
            GetwordTranslateImpl::instance()->start(context());
        else
            GetwordTranslateImpl::instance()->stop();
        return true;
    case HM_OpenWebPage:
        if (off)
            openWebPage();
        return true;
    case HM_AiPage:
        // Queued, so the view changes after this dispatch returns; nothing happens when m_window
        // is not a main window.
        if (off && MainWindowOps::of(m_window.data()))
            QMetaObject::invokeMethod(m_window.data(), "changeToAiView", Qt::QueuedConnection);
        return true;
    case HM_Chat:
        return chat(flags);
    case HM_Notepad:
        if (off)
            notepad();
        return true;
    case HM_MouseKeyStatus:
        if (off)
            mouseKeyStatus(msg);
        return true;
    case HM_OpenEverything:
        QLOG_ERROR() << "HM_OpenEverything 1";
        if (off) {
            QLOG_ERROR() << "HM_OpenEverything 2";
            if (MainWindowOps* window = MainWindowOps::current()) {
                QLOG_ERROR() << "HM_OpenEverything 3";
                window->onOpenEverything();
            }
        }
        return true;
    case HM_Enter:
    case HM_Backspace:
    case HM_Desktop:
    case HM_CustomShortcut:
    case HM_WebSearch:
    case HM_SwitchWindow:
    case HM_LockScreen:
    case HM_CloseWindow:
    case HM_MyComputer:
    case HM_Calculator:
    case HM_TaskManager:
    case HM_ControlPanel:
    case HM_Programs:
    case HM_CommandPrompt:
    case HM_OpenProgram:
    case HM_OpenFolder:
        // osAction does the work for every type listed above.
        if (off)
            osAction(type);
        return true;
    default:
        return true;
    }
}

void FunctionImpl::osAction(PelorinActionType type) {
    // A fresh OsFunctionImpl performs each action. Types in neither switch below do nothing.
    OsFunctionImpl os;
    switch (int(type)) {
    case HM_Enter:
        os.pressEnter();
        return;
    case HM_Backspace:
        os.pressBackspace();
        return;
    case HM_Desktop:
        os.showDesktop();
        return;
    case HM_SwitchWindow:
        os.switchWindow();
        return;
    case HM_LockScreen:
        os.lockScreen();
        return;
    case HM_CloseWindow:
        os.closeWindow();
        return;
    case HM_MyComputer:
        os.openMyComputer();
        return;
    case HM_Calculator:
        os.calc();
        return;
    case HM_TaskManager:
        os.taskmgr();
        return;
    case HM_ControlPanel:
        os.control();
        return;
    case HM_Programs:
        os.appwiz();
        return;
    case HM_CommandPrompt:
        os.cmd();
        return;
    default:
        break;
    }
    // The rest read fields only a mouse record has.
    auto* mouse = dynamic_cast<MouseSetting*>(context() ? context()->setting : nullptr);
    // A device with no setting, or a setting of another kind, only logs a warning.
    if (!mouse) {
        QLOG_WARN() << "function" << int(type) << "needs a mouse setting; the device has none";
        return;
    }
    switch (int(type)) {
    case HM_CustomShortcut:
        os.sendKeyCombination(mouse->mKey_shortcut_modifiers, mouse->mKey_shortcut_key);
        return;
    case HM_WebSearch:
        os.openUrl(mouse->mKey_searchEngine);
        return;
    case HM_OpenProgram:
        os.runProgram(mouse->programLocation);
        return;
    case HM_OpenFolder:
        // An empty folder location is not opened.
        if (!mouse->fileLocation.isEmpty())
            os.openPath(mouse->fileLocation);
        return;
    default:
        return;
    }
}

// Builds the volume dialog and the recording logic on the first call and keeps them; later calls
// change nothing. The dialog gets the main window as parent when m_window is a widget. It is
// placed once, with its bottom-right corner on the available area's: area right 1919 and width 300
// give x 1620.
void FunctionImpl::createRecordSession() {
    if (!m_volumeDialog) {
        QLOG_DEBUG() << "create RecordVolumeDialog";
        m_volumeDialog =
            std::make_unique<RecordVolumeDialog>(qobject_cast<QWidget*>(m_window.data()));
        if (QScreen* screen = AppHelper::getCurrentScreen()) {
            const QRect area = screen->availableGeometry();
            m_volumeDialog->move(area.right() - m_volumeDialog->width() + 1,
                                 area.bottom() - m_volumeDialog->height() + 1);
        }
    }
    if (!m_audioRecordBL) {
        QLOG_DEBUG() << "create AudioRecordBL";
        m_audioRecordBL = std::make_unique<AudioRecordBL>();
        m_audioRecordBL->setContext(context());
        // The recording logic's text reaches the subtitle slots from here on, before any subtitle
        // widget may exist.
        connect(m_audioRecordBL.get(), &AudioRecordBL::text, this,
                &FunctionImpl::subtitle_showText);
        connect(m_audioRecordBL.get(), &AudioRecordBL::translatedText, this,
                &FunctionImpl::subtitle_showTranslatedText);
    }
}

void FunctionImpl::createSubtitleWidget() {
    if (m_subtitleWidget)
        return;
    // Built on first use and kept; showSubtitles and the stop in audioRecord show and hide it.
    m_subtitleWidget = std::make_unique<SubtitleWidget>();
    m_subtitleWidget->setContext(context());
}

void FunctionImpl::createFullScreenWidget() {
    if (m_fullScreenWidget)
        return;
    m_fullScreenWidget = std::make_unique<FullScreenWidget>();
    m_fullScreenWidget->setContext(context());
}

void FunctionImpl::showSubtitles() {
    // Needs the widget built. Both lines are cleared first, so no text from the last run shows.
    m_subtitleWidget->showText(QString(""));
    m_subtitleWidget->showTranslatedText(QString(""));
    m_subtitleWidget->placeAtBottom();
    m_subtitleWidget->show();
    m_subtitleWidget->applySettings();
}

// Hides the subtitle widget and the volume dialog without stopping the recording; either may not
// exist yet.
void FunctionImpl::hideFunctionWidgets() {
    if (m_subtitleWidget && m_subtitleWidget->isVisible()) {
        m_subtitleWidget->showText(QString(""));
        m_subtitleWidget->showTranslatedText(QString(""));
        m_subtitleWidget->hide();
    }
    if (m_volumeDialog && m_volumeDialog->isVisible())
        m_volumeDialog->hide();
}

bool FunctionImpl::audioRecord(PelorinFunctionFlags flags) {
    // The session is built and its sources connected even for a start that the login check then
    // refuses.
    createRecordSession();
    m_audioRecordBL->connectSources();
    const QString name = TNotify::tr("录音");
    // Only a start asks for a login: a stop always ends capture and engine.
    if ((flags & Flag_On) && !LoginBL::instance()->isLogin()) {
        toast(0, TNotify::tr("%1 功能请先登录!").arg(name));
        return false;
    }
    createSubtitleWidget();
    if (flags & Flag_On) {
        toast(0, TNotify::tr("%1开始!").arg(name));
        // Flag_Asr, Flag_Translate and Flag_Subtitle choose what this run does. Subtitles show
        // only with Flag_Subtitle, and the volume dialog only with Flag_VolumeWindow.
        m_audioRecordBL->start(QStringLiteral("temp"), flags & Flag_Asr, flags & Flag_Translate,
                               flags & Flag_Subtitle);
        if (flags & Flag_Subtitle)
            showSubtitles();
        if (flags & Flag_VolumeWindow) {
            m_volumeDialog->show();
            // UniqueConnection keeps repeated starts from connecting the dialog twice; the stop
            // disconnects it.
            connect(m_audioRecordBL.get(), &AudioRecordBL::recording, m_volumeDialog.get(),
                    &RecordVolumeDialog::recording, Qt::UniqueConnection);
        }
    } else if (flags & Flag_Off) {
        // The toast after the stop names subtitles or recording by what isSubtitle() reports.
        m_audioRecordBL->stop({});
        const QString ended =
            m_audioRecordBL->isSubtitle() ? TNotify::tr("字幕") : TNotify::tr("录音");
        toast(0, TNotify::tr("%1结束!").arg(ended));
        // Both widgets exist by now, built above and by createRecordSession, so they are used
        // without null checks.
        if (m_subtitleWidget->isVisible()) {
            m_subtitleWidget->showText(QString(""));
            m_subtitleWidget->showTranslatedText(QString(""));
            m_subtitleWidget->hide();
        }
        if (m_volumeDialog->isVisible()) {
            m_volumeDialog->hide();
            disconnect(m_audioRecordBL.get(), &AudioRecordBL::recording, m_volumeDialog.get(),
                       &RecordVolumeDialog::recording);
        }
    }
    return true;
}

void FunctionImpl::fullScreen(int action, PelorinFunctionFlags flags) {
    createFullScreenWidget();
    if (flags & Flag_On) {
        // Laser gives tool 2, magnifier 1 and spotlight 0. Spotlight covers the screen with
        // showFullScreen, the others a plain show.
        const int tool = action == HM_Laser ? 2 : action == HM_Magnifier ? 1 : 0;
        m_fullScreenWidget->startFunction(tool);
        if (action == HM_Spotlight)
            m_fullScreenWidget->showFullScreen();
        else
            m_fullScreenWidget->show();
    } else if (flags & Flag_Off) {
        m_fullScreenWidget->releaseTools();
        m_fullScreenWidget->hide();
    }
}

bool FunctionImpl::mKey(PelorinFunctionFlags flags, const QString& msg) {
    // A request without Flag_On changes nothing. With Flag_ShowMessage it only shows msg as a
    // level-1 toast.
    if (!(flags & Flag_On)) {
        if (flags & Flag_ShowMessage)
            toast(1, msg);
        return true;
    }
    // context() is non-null here because invokeFunction checked it before dispatching.
    BaseSetting* setting = context()->setting;
    if (!setting) {
        toast(1, TNotify::tr("M设置无效!"));
        return false;
    }
    const int value =
        mKeyValue(setting->mKey_functions, setting->mKey_functionIndex, setting->mKey_function);
    if (value < 0) {
        toast(1, TNotify::tr("M设置无效!"));
        return false;
    }
    // Names are looked up with base 0 for deviceType 0 and base 1000 for any other type.
    const int base = context()->deviceType == 0 ? 0 : 1000;
    toast(0, TNotify::tr("M键切换至: %1 ").arg(RunEnv::functionName(base, value)));
    DeviceConfigHelper::instance()->saveSetting(setting);
    return true;
}

void FunctionImpl::openWebPage() {
    MainWindowOps* window = MainWindowOps::of(m_window.data());
    QTabWidget* tabs = window ? window->webTabWidget() : nullptr;
    auto* bar = tabs ? qobject_cast<ZTabBar*>(tabs->tabBar()) : nullptr;
    // The address depends on the main window's web tab of type (0, 1); without that window, tab
    // widget or tab, nothing opens.
    const int index = bar ? bar->indexOfTabType(0, 1) : -1;
    if (index < 0) {
        // Nothing to open: without a device tab there is no address to choose.
        QLOG_DEBUG() << "open url: no device tab";
        return;
    }
    auto* mouse = dynamic_cast<MouseSetting*>(context()->setting);
    if (!mouse) {
        QLOG_WARN() << "function" << int(HM_OpenWebPage)
                    << "needs a mouse setting; the device has none";
        return;
    }
    const QString url = window->pageUrlAt(index);
    QLOG_DEBUG() << "web url: " << url;
    // A page whose URL contains "./device/" opens the device's mKey_url; any other page opens the
    // search-engine address.
    const QString target =
        url.contains(QStringLiteral("./device/")) ? mouse->mKey_url : mouse->mKey_searchEngine;
    QLOG_DEBUG() << "open url: " << target;
    OsFunctionImpl().openUrl(target);
}

void FunctionImpl::notepad() {
    // Only the first editor found is started. A failed start is logged, and the next candidate is
    // not tried.
    for (const QString& program : notepadPrograms()) {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            continue;
        if (!DesktopLauncher::instance().startDetached(path, {}))
            QLOG_ERROR() << "程序启动记事本失败 ";
        return;
    }
    // Reached when no candidate was found.
    QLOG_ERROR() << "程序启动记事本失败 ";
}

// Shows the status widget for 2 s, and each new request restarts the single-shot timer whose
// timeout closes it. msg may name several functions, each setting its own icon slot. Slot 1 is
// typing with the ASR language name, slot 0 is search, and slot 2 is translation as
// "<ASR>转<target>".
void FunctionImpl::mouseKeyStatus(const QString& msg) {
    if (!m_mouseKeyStatusWidget) {
        m_mouseKeyStatusWidget = std::make_unique<MouseKeyStatusWidget>();
        m_mouseKeyStatusWidget->setContext(context());
    }
    if (!m_mouseKeyStatusTimer) {
        m_mouseKeyStatusTimer = std::make_unique<QTimer>();
        m_mouseKeyStatusTimer->setSingleShot(true);
        connect(m_mouseKeyStatusTimer.get(), &QTimer::timeout, m_mouseKeyStatusWidget.get(),
                &QWidget::close);
    }
    BaseSetting* setting = context()->setting;
    auto uiName = [](Languages::LanguageSetting* found) {
        // A language the catalogue no longer has shows an empty name.
        return found && found->param ? found->param->uiName : QString();
    };
    Languages* languages = RunEnv::languages();
    // Without a setting both keys are empty, and the lookups below then give the name shown for a
    // missing language.
    const QString asrKey = setting ? setting->asr_languageAndAccent : QString();
    const QString transKey = setting ? setting->translation_toLanguage : QString();
    if (msg.contains(QStringLiteral("voice_typing")))
        m_mouseKeyStatusWidget->setFunctionIcon(
            1, uiName(languages->findSetting(Engines::ASR, asrKey)));
    if (msg.contains(QStringLiteral("voice_search")))
        m_mouseKeyStatusWidget->setFunctionIcon(0, QStringLiteral("语音搜索"));
    if (msg.contains(QStringLiteral("voice_trans")))
        m_mouseKeyStatusWidget->setFunctionIcon(
            2,
            QStringLiteral("%1转%2").arg(uiName(languages->findSetting(Engines::ASR, asrKey)),
                                         uiName(languages->findSetting(Engines::TRANS, transKey))));
    if (m_mouseKeyStatusTimer->isActive())
        m_mouseKeyStatusTimer->stop();
    m_mouseKeyStatusWidget->show();
    m_mouseKeyStatusTimer->start(2000);
}

void FunctionImpl::handleLeftButtonScrollUp() {
    // Feeds the device logic a key event with clickCount 2 and key 113, as though the device had
    // sent it. Nothing happens without a context or logic.
    if (context() && context()->logic) {
        KeyEvent event;
        event.clickCount = 2;
        event.key = 113;
        context()->logic->resolveKey(event);
    }
}

void FunctionImpl::handleLeftButtonScrollDown() {
    // Same as above with key 114.
    if (context() && context()->logic) {
        KeyEvent event;
        event.clickCount = 2;
        event.key = 114;
        context()->logic->resolveKey(event);
    }
}

void FunctionImpl::subtitle_showText(QString text) {
    // The check is needed because the recording logic is connected before the subtitle widget is
    // built, and a login refusal never builds it.
    if (m_subtitleWidget)
        m_subtitleWidget->showText(text);
}

// Same guard for the translated line.
void FunctionImpl::subtitle_showTranslatedText(QString text) {
    if (m_subtitleWidget)
        m_subtitleWidget->showTranslatedText(text);
}
