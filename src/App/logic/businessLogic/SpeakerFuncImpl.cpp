#include "logic/businessLogic/SpeakerFuncImpl.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "device/BaseSetting.h"
#include "device/ContextRegistry.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/MeetingHelper.h"
#include "form/floating/RecordVolumeDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"
#include "logic/businessLogic/workflow/device/PcmSpool.h"
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/businessLogic/workflow/device/speaker/SpeakerCallback.h"
#include "logic/client/QxDbClient.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDebug>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>

const char* const SpeakerFuncImpl::kInterruptedRecords =
    "UPDATE t_record SET status = -1 WHERE status = 1 ";

namespace {
constexpr int kFlagOn = 0x01;
constexpr int kFlagOff = 0x02;
constexpr int kFlagSubtitle = 0x40;
constexpr int kFlagDeviceMic = 0x200;

// GUI thread only.
std::vector<SpeakerFuncImpl*>& livingMeetingFunctions() {
    static std::vector<SpeakerFuncImpl*> all;
    return all;
}
} // namespace

struct SpeakerFuncImpl::PendingStop {
    /// The final action, run once at the second stage.
    std::function<void()> done;
    /// The meeting this stop ended; null for a stop of the chains alone.
    std::shared_ptr<EndedMeeting> meeting;
    /// Holds the device's context from the stop request to the second stage.
    ContextPin pin;
    bool chainsStopped = false;
    /// A meeting started after this stop: the chains, the raw dumps and the subtitle window
    /// are that meeting's.
    bool superseded = false;
};

SpeakerFuncImpl::SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode) {
    QLOG_DEBUG() << "SpeakerFuncImpl::SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, "
                    "AsynWorkNodePointer pAsrNode)";
    livingMeetingFunctions().push_back(this);
    qRegisterMetaType<QPointer<SaveThread>>("QPointer<SaveThread>");
    m_pRecordNode = pRecordNode;
    m_pAsrNode = pAsrNode;

    m_mainWindow = AppHelper::instance()->mainWindow();
    m_volumeDialog = std::make_unique<RecordVolumeDialog>(qobject_cast<QWidget*>(m_mainWindow));
    if (QScreen* screen = AppHelper::getCurrentScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect g = m_volumeDialog->geometry();
        m_volumeDialog->move(area.right() - (g.right() - g.left()),
                             area.bottom() - (g.bottom() - g.top()));
    }

    m_subtitleWidget = std::make_unique<DoubleSubtitleWidget>();
    connect(m_subtitleWidget->exitButton(), &QPushButton::clicked, this,
            &SpeakerFuncImpl::btnExit_subtitle_clicked);
    connect(m_subtitleWidget->menuButton(), &QPushButton::clicked, this,
            &SpeakerFuncImpl::btnMenu_subtitle_clicked);

    connect(this, &SpeakerFuncImpl::uploadRecordToServer, this,
            &SpeakerFuncImpl::doUploadRecordToServer);

    // The last holder may be a save's reply handler on the GUI thread, or a save thread.
    m_meetingHelper = QSharedPointer<MeetingHelper>(new MeetingHelper(), [](MeetingHelper* h) {
        if (QThread::currentThread() == h->thread())
            delete h;
        else
            h->deleteLater();
    });
    m_saver = std::make_unique<MeetingSaver>(this, m_meetingHelper);
    if (m_mainWindow &&
        m_mainWindow->metaObject()->indexOfSignal("triggerFloatBallShow(bool)") >= 0) {
        connect(m_mainWindow, SIGNAL(triggerFloatBallShow(bool)), m_meetingHelper.data(),
                SLOT(onShowBall(bool)));
    }

    setSpeakerStream();

    // Once per process: a second device's meeting function must not mark a meeting that the
    // first one is recording right now.
    static std::once_flag interrupted;
    std::call_once(interrupted, [] {
        QxDbClient::instance()->execute(QString::fromLatin1(kInterruptedRecords));
    });
}

// Returns at once: a meeting still running, or stopped a moment ago, goes to its save, which
// needs nothing of this object and ends on its own. The members go in reverse order of
// declaration.
SpeakerFuncImpl::~SpeakerFuncImpl() {
    QLOG_DEBUG() << "SpeakerFuncImpl::~SpeakerFuncImpl";
    auto& living = livingMeetingFunctions();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
    try {
        stopNow();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!! ~SpeakerFuncImpl";
    }
    // Also a device that went away: its context may live on in a pin for a while.
    if (const ContextPin pin = device()) {
        if (pin->speakerFunc == this)
            pin->speakerFunc = nullptr;
    }
}

// By the context's life, not its address alone: a device built later in the freed storage of
// this one must not pass for it.
ContextPin SpeakerFuncImpl::device() const {
    ContextPin pin = ContextRegistry::pin(m_context, m_contextLife);
    if (pin && pin.retired())
        return ContextPin();
    return pin;
}

void SpeakerFuncImpl::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    m_contextLife = ContextRegistry::lifeOf(context);
    m_subtitleWidget->setContext(context);
}

int SpeakerFuncImpl::meetingStatus() const {
    return m_meetingHelper->status;
}

// The meeting object is not the context's and may outlive it: the pin tells a gone device
// (no computer-audio chain then) from one still there, and keeps it while it is read.
bool SpeakerFuncImpl::chatEnabled() const {
    const ContextPin pin = device();
    return pin && pin->setting && pin->setting->chat_enable;
}

bool SpeakerFuncImpl::meetingChat() const {
    if (const ContextPin pin = device())
        return pin->setting && pin->setting->chat_enable;
    return m_meetingChat;
}

bool SpeakerFuncImpl::isDeviceMicrophone(const QString& inputName) {
    return inputName.contains(QLatin1String("Vantry"), Qt::CaseInsensitive) ||
           inputName.contains(QLatin1String("RawData"), Qt::CaseInsensitive);
}

bool SpeakerFuncImpl::usesDeviceMicrophone() const {
    const ContextPin pin = device();
    return pin && pin->setting && isDeviceMicrophone(pin->setting->audio_input_device);
}

void SpeakerFuncImpl::invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                     QString msg) {
    const int bits = int(flags);
    const QString flagsText = FunctionImpl::flagsText(flags);

    const ContextPin pin = device();
    if (!pin) {
        QLOG_ERROR() << "The meeting function has no device (none or gone); request dropped:"
                     << flagsText;
        return;
    }
    pin->messageType = messageType;
    pin->flags = flags;
    pin->msg = msg;

    if (DeviceServices::instance().cloudDesktopInFront())
        return;
    QLOG_DEBUG() << "唤起功能: functionType - " << RunEnv::functionName(1000, messageType)
                 << ", flags -  " << flagsText;
    if (messageType != HM_Chat)
        return;
    if (bits & kFlagOn)
        startMeeting(flags);
    else if (bits & kFlagOff)
        stopMeeting(flags, kStopDelayMs);
}

void SpeakerFuncImpl::startMeeting(PelorinFunctionFlags flags) {
    const int bits = int(flags);
    const int status = meetingStatus();
    if (status != 2 && status != -1 && status != 3) {
        DeviceServices::instance().showToast(0, TUI::tr("正在处理会议记录中，请稍后!"), 2000);
        return;
    }
    const bool tookOverAStop = handOverChains();
    if ((bits & kFlagDeviceMic) && usesDeviceMicrophone()) {
        QLOG_DEBUG() << "会议助手开启硬件麦克风!!!";
        const ContextPin pin = device();
        if (pin && pin->listener)
            pin->listener->writeMode(1);
    }
    // The setting may have been switched on since the chains were built.
    if (chatEnabled() && !m_audioSpeaker)
        buildSpeakerChain();
    if (chatEnabled() && m_audioSpeaker && m_audioSpeaker->initialize() != -1) {
        QLOG_DEBUG() << "m_audioSpeaker->initialize() is OK";
        QThread::msleep(1000);
    }
    const bool speakerStarted = chatEnabled() ? startSpeakerFunc() : false;
    const bool recordStarted = startRecordFunc();
    QLOG_DEBUG() << "HM_Chat： m_pWorkFlow->start():" << RunEnv::functionName(1000, HM_Chat)
                 << ", flags -  " << QStringLiteral("%1").arg(bits, 8, 2, QLatin1Char(' '))
                 << "speaker start: " << speakerStarted << " record start: " << recordStarted;

    const QDateTime now = QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
    m_startTime = now.toSecsSinceEpoch();
    const QString title = now.date().toString(QStringLiteral("M月d日")) + QStringLiteral("的会议");
    m_meetingHelper->startMeeting(m_startTime, title);
    m_meetingRunning = true;
    m_meetingFlags = flags;
    m_meetingChat = chatEnabled();
    m_recordChainStarted = recordStarted;
    m_speakerChainStarted = speakerStarted;
    if (bits & kFlagSubtitle) {
        showSubtitle();
    } else if (tookOverAStop) {
        // The ended meeting's stop would have hidden its subtitles; this meeting asks for none.
        hideSubtitle();
    }
}

void SpeakerFuncImpl::stopMeeting(PelorinFunctionFlags flags, int delayMs) {
    if (meetingStatus() == 2) {
        QLOG_DEBUG() << "Meeting is stopped.";
        return;
    }
    QLOG_DEBUG() << "[Debug]"
                 << "接受到关闭消息!";
    if ((int(flags) & kFlagDeviceMic) && usesDeviceMicrophone()) {
        QLOG_DEBUG() << "会议助手关闭硬件麦克风!!!";
        const ContextPin pin = device();
        if (pin && pin->listener)
            pin->listener->writeMode(0);
    }
    m_meetingHelper->stopMeeting();
    m_meetingRunning = false;
    // Named now: a new meeting may start before the save is handed over.
    auto ended = std::make_shared<EndedMeeting>();
    ended->startTime = m_startTime;
    ended->row = m_meetingHelper->currentRow();
    ended->chat = meetingChat();
    ended->recordChat = m_recordChat;
    if (m_recordChainStarted)
        ended->recordAsr = m_pAsrNode;
    if (m_recordDevice && m_recordDevice->current())
        ended->micPcm = m_recordDevice->current()->recording();
    if (ended->chat) {
        ended->speakerChat = m_speakerChat;
        if (m_speakerChainStarted)
            ended->speakerAsr = m_pSpeakerAsrNode;
        if (m_audioSpeaker)
            ended->speakerPcm = m_audioSpeaker->recording();
    }
    beginStop(delayMs, {}, std::move(ended));
}

bool SpeakerFuncImpl::handOverChains() {
    bool endedMeetings = false;
    for (const std::shared_ptr<PendingStop>& stop : m_pendingStops) {
        stop->superseded = true;
        endedMeetings = endedMeetings || stop->meeting;
    }
    if (!endedMeetings)
        return false;
    QLOG_DEBUG() << "A meeting starts before the previous one went to its save; the previous "
                    "keeps its lines and audio";
    m_recordChat = makeChat(QStringLiteral("Me"));
    m_pRecordChatNode =
        QSharedPointer<WorkNode>::create(QStringLiteral("Node RecordChat"), m_recordChat);
    if (m_speakerChat) {
        m_speakerChat = makeChat(QStringLiteral("Others"));
        m_pSpeakerChatNode =
            QSharedPointer<WorkNode>::create(QStringLiteral("Node SpeakerChat"), m_speakerChat);
    }
    // A chain start renews the stream as well; this one also holds when no engine can be
    // made and the capture runs on.
    if (m_recordDevice && m_recordDevice->current())
        m_recordDevice->current()->restartRecording();
    return true;
}

void SpeakerFuncImpl::stopNow() {
    // Oldest first, as their timers would have run.
    const std::vector<std::shared_ptr<PendingStop>> pending = m_pendingStops;
    for (const std::shared_ptr<PendingStop>& stop : pending) {
        QLOG_DEBUG() << "A meeting's delayed stop ends at once";
        if (!stop->chainsStopped)
            stopChains(*stop);
        finishStop(stop);
    }
    if (m_meetingRunning) {
        QLOG_DEBUG() << "The running meeting ends at once";
        stopMeeting(m_meetingFlags, 0);
    }
}

void SpeakerFuncImpl::stopAllNow() {
    // A stop may end in a save that deletes nothing, but copy all the same.
    const std::vector<SpeakerFuncImpl*> all = livingMeetingFunctions();
    for (SpeakerFuncImpl* func : all) {
        const auto& living = livingMeetingFunctions();
        if (std::find(living.begin(), living.end(), func) != living.end())
            func->stopNow();
    }
}

void SpeakerFuncImpl::stopWorkflowDelayed(int msec, std::function<void()> done) {
    beginStop(msec, std::move(done), nullptr);
}

void SpeakerFuncImpl::beginStop(int msec, std::function<void()> done,
                                std::shared_ptr<EndedMeeting> meeting) {
    if (!m_pRecordNode || m_pRecordNode->state() != 0)
        return;
    // Both stages hold the device's context; a device that went away meanwhile still has its
    // chains stopped and its meeting saved, only its record is no longer consulted. The stages
    // are this object's, so that its end can run them at once rather than lose them.
    auto stop = std::make_shared<PendingStop>();
    stop->done = std::move(done);
    stop->meeting = std::move(meeting);
    stop->pin = ContextRegistry::pin(m_context, m_contextLife);
    m_pendingStops.push_back(stop);
    if (msec <= 0) {
        stopChains(*stop);
        finishStop(stop);
        return;
    }
    QTimer::singleShot(msec, this, [this, msec, stop] {
        if (stop->chainsStopped)
            return;
        stopChains(*stop);
        QTimer::singleShot(msec, this, [this, stop] { finishStop(stop); });
    });
}

void SpeakerFuncImpl::stopChains(PendingStop& stop) {
    stop.chainsStopped = true;
    if (stop.superseded) {
        // Its engines end now; their last answers still reach its own lines.
        QLOG_DEBUG() << "Meeting stop: a newer meeting runs on the chains; only the ended "
                        "meeting's recognition stops";
        if (stop.meeting && stop.meeting->speakerAsr)
            stop.meeting->speakerAsr->stop();
        if (stop.meeting && stop.meeting->recordAsr)
            stop.meeting->recordAsr->stop();
        return;
    }
    qDebug() << "[Debug]"
             << " 流程关闭, m_pWorkFlow->stop()";
    if (meetingChat() && m_pSpeakerNode)
        m_pSpeakerNode->stop();
    m_pRecordNode->stop();
    if (meetingChat() && m_speakerCallback)
        m_speakerCallback->setRecordStatus({});
    if (m_recordDevice) {
        if (auto* adapter = dynamic_cast<RecordCallbackAdapter*>(m_recordDevice->callback()))
            adapter->setRecordStatus({});
    }
}

void SpeakerFuncImpl::finishStop(const std::shared_ptr<PendingStop>& stop) {
    const auto it = std::find(m_pendingStops.begin(), m_pendingStops.end(), stop);
    if (it == m_pendingStops.end())
        return;
    m_pendingStops.erase(it);
    if (stop->meeting) {
        finishMeeting(*stop->meeting, stop->superseded);
        // Its chat handlers and engines go now, the save has what it needs.
        stop->meeting.reset();
    }
    if (stop->done)
        stop->done();
    const bool gone = !stop->pin || stop->pin.retired();
    if (gone)
        QLOG_DEBUG() << "Meeting stop: the device is gone; it counts as not recording";
    // The raw dumps a newer meeting's start opened are that meeting's.
    if (!stop->superseded && (gone || stop->pin->messageType != HM_Record))
        AppHelper::instance()->closeRawDumpFiles();
    stop->pin.reset();
}

void SpeakerFuncImpl::finishMeeting(const EndedMeeting& ended, bool superseded) {
    if (!superseded && m_subtitleWidget->isVisible()) {
        m_subtitleWidget->clearText();
        m_subtitleWidget->hide();
    }
    m_saveThread = m_saver->save(ended);
}

void SpeakerFuncImpl::doUploadRecordToServer(QVariantMap record, QString strChatList,
                                             QString waveFilePath, QString ossPath,
                                             qint64 startTime, qint32 rowId, int duration,
                                             QPointer<SaveThread> thread) {
    m_duration = duration;
    MeetingSaver::postRecord(std::move(record), std::move(strChatList), std::move(waveFilePath),
                             std::move(ossPath), startTime, rowId, duration, m_meetingHelper,
                             std::move(thread));
}

void SpeakerFuncImpl::showSubtitle() {
    m_subtitleWidget->clearText();
    m_subtitleWidget->placeAtBottom();
    m_subtitleWidget->show();
    m_subtitleWidget->applySettings();
}

void SpeakerFuncImpl::hideSubtitle() {
    if (!m_subtitleWidget->isVisible())
        return;
    m_subtitleWidget->clearText();
    m_subtitleWidget->hide();
}

void SpeakerFuncImpl::btnExit_subtitle_clicked() {
    hideSubtitle();
}

void SpeakerFuncImpl::btnMenu_subtitle_clicked() {
    QLOG_DEBUG() << "btnMenu_subtitle_clicked"
                 << " clicked!";
}

void SpeakerFuncImpl::showMessage(const QString& message, const QString&) {
    DeviceServices::instance().showToast(0, message, 2000);
}

void SpeakerFuncImpl::subtitle_showText(QString text) {
    QObject* from = sender();
    if (chatEnabled() && m_speakerChat && from == m_speakerChat.data())
        m_subtitleWidget->showText(1, text);
    else if (m_recordChat && from == m_recordChat.data())
        m_subtitleWidget->showText(0, text);
}

void SpeakerFuncImpl::subtitle_showTranslatedText(QString text) {
    QObject* from = sender();
    if (chatEnabled() && m_speakerChat && from == m_speakerChat.data())
        m_subtitleWidget->showTranslatedText(1, text);
    else if (m_recordChat && from == m_recordChat.data())
        m_subtitleWidget->showTranslatedText(0, text);
}

void SpeakerFuncImpl::updateText(QString text) {
    // A line that arrives after its meeting's off-request belongs to its transcript only: it
    // must not mark a stopped meeting as running again, nor count as a newer meeting's.
    QObject* from = sender();
    const bool current = !from || from == m_recordChat.data() || from == m_speakerChat.data();
    if (!m_meetingRunning || !current) {
        QLOG_DEBUG() << "A line of an ended meeting: kept for its save only";
        return;
    }
    m_meetingHelper->onMeetingText(text);
}

void SpeakerFuncImpl::emitWheelKey(int key) {
    const ContextPin pin = device();
    if (!pin || !pin->logic)
        return;
    KeyEvent event;
    event.clickCount = 2;
    event.key = key;
    pin->logic->resolveKey(event);
}

void SpeakerFuncImpl::handleLeftButtonScrollUp() {
    emitWheelKey(0x71);
}

void SpeakerFuncImpl::handleLeftButtonScrollDown() {
    emitWheelKey(0x72);
}
