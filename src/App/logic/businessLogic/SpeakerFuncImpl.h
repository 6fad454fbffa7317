#pragma once

#include "config/language/Languages.h"
#include "device/ContextContainer.h"
#include "device/ContextPin.h"
#include "logic/businessLogic/FunctionImplTypes.h"
#include "logic/businessLogic/MeetingSaver.h"
#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"
#include "logic/businessLogic/workflow/chating/ChatInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class AudioSpeaker;
class ChatImp;
class DoubleSubtitleWidget;
class IAsrEngine;
class MeetingHelper;
class RecordDeviceAdapter;
class RecordVolumeDialog;
class SpeakerCallback;
class WorkNode;

/// The meeting function (function 22) of one device: transcribes the microphone and, with the
/// setting "chat_enable", the computer's audio through two chains, shows the running text as
/// subtitles and hands each finished meeting to a save thread that stores and uploads it.
class SpeakerFuncImpl : public QObject, public ContextContainer {
    Q_OBJECT
public:
    using EngineFactory = std::function<IAsrEngine*(Languages::LanguageSetting* binding)>;
    using BindingLookup = std::function<Languages::LanguageSetting*(const QString& key)>;
    using StorageUpload = MeetingSaver::StorageUpload;

    /// The statement that marks records of meetings an earlier run left running.
    static const char* const kInterruptedRecords;
    /// Delay of each of the two stop steps.
    static constexpr int kStopDelayMs = 500;

    SpeakerFuncImpl(AsynWorkNodePointer pRecordNode, AsynWorkNodePointer pAsrNode);
    ~SpeakerFuncImpl() override;

    void setContext(DeviceContext* context) override;
    void showSubtitle();
    void hideSubtitle();
    void showMessage(const QString& message, const QString& chatText);

    bool refreshRecordAsrEngine();
    bool refreshSpeakerAsrEngine();
    bool startRecordFunc();
    bool startSpeakerFunc();
    /// Stops the chains after `msec` and runs `done` `msec` later (both at once for 0);
    /// nothing when the record node is not running. A meeting started before the chains were
    /// stopped keeps them running: they are its chains now.
    void stopWorkflowDelayed(int msec, std::function<void()> done);
    /// Ends now what would otherwise wait for a timer of this object: the stages of a stop
    /// still pending, then a running meeting, stopped as an off-request stops it with both
    /// stages at once. Each goes to its save, which needs neither this object nor the device.
    /// For the dispatcher's end, a device's removal, a page rebuild and the quit.
    void stopNow();
    /// `stopNow` of every meeting function of the process; GUI thread.
    static void stopAllNow();

    // The save steps, which the save thread calls by these names: the saver's.
    static bool saveAllChatList(const SaveThread::Meeting& meeting, QString& chatJson) {
        return MeetingSaver::saveAllChatList(meeting, chatJson);
    }
    static bool mix2PcmsToStereo(SaveThread::Meeting& meeting, QString& wavePath) {
        return MeetingSaver::mix2PcmsToStereo(meeting, wavePath);
    }
    static bool uploadRecord(const SaveThread::Meeting& meeting, QString chatJson, QString wavePath,
                             SaveThread* thread) {
        return MeetingSaver::uploadRecord(meeting, std::move(chatJson), std::move(wavePath),
                                          thread);
    }
    static QByteArray mixToStereo(const QByteArray& micPcm, const QByteArray& speakerPcm) {
        return MeetingSaver::mixToStereo(micPcm, speakerPcm);
    }
    static constexpr int kMixPieceFrames = MeetingSaver::kMixPieceFrames;

    int meetingStatus() const;
    MeetingHelper* meetingHelper() const { return m_meetingHelper.data(); }
    /// Whether an audio input of that name is the device's own microphone.
    static bool isDeviceMicrophone(const QString& inputName);
    DoubleSubtitleWidget* subtitleWidget() const { return m_subtitleWidget.get(); }
    RecordVolumeDialog* volumeDialog() const { return m_volumeDialog.get(); }
    AudioSpeaker* audioSpeaker() const { return m_audioSpeaker.get(); }
    AsynWorkNodePointer speakerNode() const { return m_pSpeakerNode; }
    AsynWorkNodePointer recordNode() const { return m_pRecordNode; }
    AsynWorkNodePointer recordAsrNode() const { return m_pAsrNode; }
    AsynWorkNodePointer speakerAsrNode() const { return m_pSpeakerAsrNode; }
    QSharedPointer<ChatImp> speakerChat() const { return m_speakerChat; }
    QSharedPointer<ChatImp> recordChat() const { return m_recordChat; }
    SaveThread* saveThread() const { return m_saveThread.data(); }
    /// Save threads of this meeting function that have not ended yet.
    QList<SaveThread*> runningSaveThreads() const { return SaveThread::running(this); }
    int duration() const { return m_duration; }
    qint64 startTime() const { return m_startTime; }

    // Seams: the engine maker, the language lookup and the object storage (tests replace
    // them; an empty function restores the default).
    static void setEngineFactory(EngineFactory factory);
    static void setBindingLookup(BindingLookup lookup);
    static void setStorageUpload(StorageUpload upload) {
        MeetingSaver::setStorageUpload(std::move(upload));
    }

signals:
    void chatList(QVector<ChatInfo> list);
    void finished();
    void uploadRecordToServer(QVariantMap record, QString strChatList, QString waveFilePath,
                              QString ossPath, qint64 startTime, qint32 rowId, int duration,
                              QPointer<SaveThread> thread);

public slots:
    virtual void invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                QString msg);
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
    void updateText(QString text);
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);
    void setSpeakerStream();
    void btnExit_subtitle_clicked();
    void btnMenu_subtitle_clicked();
    void doUploadRecordToServer(QVariantMap record, QString strChatList, QString waveFilePath,
                                QString ossPath, qint64 startTime, qint32 rowId, int duration,
                                QPointer<SaveThread> thread);

private:
    void startMeeting(PelorinFunctionFlags flags);
    void stopMeeting(PelorinFunctionFlags flags, int delayMs);
    using EndedMeeting = MeetingSaver::EndedMeeting;
    struct PendingStop;
    void beginStop(int msec, std::function<void()> done, std::shared_ptr<EndedMeeting> meeting);
    /// The first stage: the chains, or, when a newer meeting runs on them, only the
    /// recognition of the meeting this stop ended.
    void stopChains(PendingStop& stop);
    void finishStop(const std::shared_ptr<PendingStop>& stop);
    /// At a start: the stops still pending belong to ended meetings, which keep their chat
    /// handlers and streams; the new meeting gets fresh ones. True when such a meeting's stop
    /// was pending (its end no longer hides the subtitle window).
    bool handOverChains();
    /// Hands an ended meeting to a save; `superseded`: a newer meeting runs, and the subtitle
    /// window is its.
    void finishMeeting(const EndedMeeting& meeting, bool superseded);
    /// The device, pinned while it is used: it may be another than the dispatcher's (the
    /// current device when the record node had none) and go at any time. Empty when gone.
    ContextPin device() const;
    bool chatEnabled() const;
    /// Whether the meeting being stopped has its computer-audio chain: the setting while the
    /// device is there, else what it was at the meeting's start.
    bool meetingChat() const;
    bool usesDeviceMicrophone() const;
    void buildSpeakerChain();
    QSharedPointer<ChatImp> makeChat(const QString& role);
    bool refreshEngine(const AsynWorkNodePointer& head, QSharedPointer<IAsrEngine>& engine,
                       AsynWorkNodePointer& asrNode, const char* label);
    bool startChain(bool speaker);
    void emitWheelKey(int key);

    // Torn down in reverse order: the chains before the capture that feeds them.
    std::unique_ptr<AudioSpeaker> m_audioSpeaker;
    std::unique_ptr<SpeakerCallback> m_speakerCallback;
    AsynWorkNodePointer m_pSpeakerNode;
    AsynWorkNodePointer m_pRecordNode;
    AsynWorkNodePointer m_pAsrNode;
    QSharedPointer<IAsrEngine> m_recordAsrEngine;
    RecordDeviceAdapter* m_recordDevice = nullptr;
    AsynWorkNodePointer m_pSpeakerAsrNode;
    QSharedPointer<IAsrEngine> m_speakerAsrEngine;
    QSharedPointer<WorkNode> m_pSpeakerChatNode;
    QSharedPointer<WorkNode> m_pRecordChatNode;
    QSharedPointer<ChatImp> m_speakerChat;
    QSharedPointer<ChatImp> m_recordChat;
    QObject* m_mainWindow = nullptr;
    std::unique_ptr<DoubleSubtitleWidget> m_subtitleWidget;
    /// Also a child of the main window, which the meeting function does not outlive.
    std::unique_ptr<RecordVolumeDialog> m_volumeDialog;
    int m_duration = 0;
    qint64 m_startTime = 0;
    /// The latest save; it belongs to the process and ends on its own.
    QPointer<SaveThread> m_saveThread;
    /// Shared with the saves, which complete its records after this object may have gone.
    QSharedPointer<MeetingHelper> m_meetingHelper;
    std::unique_ptr<MeetingSaver> m_saver;
    /// The life of `m_context` when it was bound: a device made later at the same address is
    /// another device.
    quint64 m_contextLife = 0;
    /// A meeting was started and has not been stopped yet; its start flags and computer-audio
    /// setting.
    bool m_meetingRunning = false;
    PelorinFunctionFlags m_meetingFlags;
    bool m_meetingChat = false;
    /// Which chains the running meeting's start started: their recognition nodes are its own.
    bool m_recordChainStarted = false;
    bool m_speakerChainStarted = false;
    /// Stops whose stages have not all run yet, oldest first.
    std::vector<std::shared_ptr<PendingStop>> m_pendingStops;
};
