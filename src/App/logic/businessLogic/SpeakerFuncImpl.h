#pragma once

#include "config/language/Languages.h"
#include "device/ContextContainer.h"
#include "logic/businessLogic/FunctionImplTypes.h"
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
    using StorageUpload = std::function<QString(const QString& objectKey, const QByteArray& data)>;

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
    /// Stops the chains after `msec` and runs `done` `msec` later; nothing when the record
    /// node is not running.
    void stopWorkflowDelayed(int msec, std::function<void()> done);

    // The save steps; they run on a save thread and use only the meeting handed to it.
    bool saveAllChatList(const SaveThread::Meeting& meeting, QString& chatJson);
    bool mix2PcmsToStereo(SaveThread::Meeting& meeting, const QByteArray& micPcm,
                          const QByteArray& speakerPcm, QString& wavePath);
    bool uploadRecord(const SaveThread::Meeting& meeting, QString chatJson, QString wavePath,
                      SaveThread* thread);
    /// Left channel the microphone, right the computer; past the shorter source the longer
    /// fills both.
    static QByteArray mixToStereo(const QByteArray& micPcm, const QByteArray& speakerPcm);

    int meetingStatus() const;
    MeetingHelper* meetingHelper() const { return m_meetingHelper; }
    /// Whether an audio input of that name is the device's own microphone.
    static bool isDeviceMicrophone(const QString& inputName);
    DoubleSubtitleWidget* subtitleWidget() const { return m_subtitleWidget; }
    RecordVolumeDialog* volumeDialog() const { return m_volumeDialog; }
    AudioSpeaker* audioSpeaker() const { return m_audioSpeaker; }
    AsynWorkNodePointer speakerNode() const { return m_pSpeakerNode; }
    AsynWorkNodePointer recordNode() const { return m_pRecordNode; }
    AsynWorkNodePointer recordAsrNode() const { return m_pAsrNode; }
    AsynWorkNodePointer speakerAsrNode() const { return m_pSpeakerAsrNode; }
    QSharedPointer<ChatImp> speakerChat() const { return m_speakerChat; }
    QSharedPointer<ChatImp> recordChat() const { return m_recordChat; }
    SaveThread* saveThread() const { return m_saveThread; }
    /// Save threads that have not ended yet.
    QList<SaveThread*> runningSaveThreads() const { return m_saveThreads; }
    int duration() const { return m_duration; }
    qint64 startTime() const { return m_startTime; }

    // Seams: the engine maker, the language lookup and the object storage (tests replace
    // them; an empty function restores the default).
    static void setEngineFactory(EngineFactory factory);
    static void setBindingLookup(BindingLookup lookup);
    static void setStorageUpload(StorageUpload upload);

signals:
    void chatList(QVector<ChatInfo> list);
    void finished();
    void uploadRecordToServer(QVariantMap record, QString strChatList, QString waveFilePath,
                              QString ossPath, qint64 startTime, int duration,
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
                                QString ossPath, qint64 startTime, int duration,
                                QPointer<SaveThread> thread);

private:
    void startMeeting(PelorinFunctionFlags flags);
    void stopMeeting(PelorinFunctionFlags flags);
    void finishMeeting();
    bool chatEnabled() const;
    bool usesDeviceMicrophone() const;
    void buildSpeakerChain();
    QSharedPointer<ChatImp> makeChat(const QString& role);
    bool refreshEngine(const AsynWorkNodePointer& head, QSharedPointer<IAsrEngine>& engine,
                       AsynWorkNodePointer& asrNode, const char* label);
    bool startChain(bool speaker);
    void emitWheelKey(int key);

    AudioSpeaker* m_audioSpeaker = nullptr;
    SpeakerCallback* m_speakerCallback = nullptr;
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
    DoubleSubtitleWidget* m_subtitleWidget = nullptr;
    RecordVolumeDialog* m_volumeDialog = nullptr;
    int m_duration = 0;
    qint64 m_startTime = 0;
    SaveThread* m_saveThread = nullptr;
    MeetingHelper* m_meetingHelper = nullptr;
    QList<SaveThread*> m_saveThreads;
};
