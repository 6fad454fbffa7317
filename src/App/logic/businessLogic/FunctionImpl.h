#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/FunctionImplTypes.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class AudioRecordBL;
class FullScreenWidget;
class IAsrEngine;
class MouseKeyStatusWidget;
class QTimer;
class RecordCallbackAdapter;
class RecordDeviceAdapter;
class RecordImp;
class RecordVolumeDialog;
class ScreenShotScreen;
class ScreenShotTranslation;
class SearchImp;
class SpeakerFuncImpl;
class SubtitleWidget;
class TypeImp;
class WorkNode;

/// The function dispatcher of one device: receives the function requests of the device's
/// logic, applies the voice rules, and starts, stops or performs the function asked for. The
/// voice functions run on a chain of work nodes it builds: capture, speech engine, and one
/// result node (typing, voice search or recording).
class FunctionImpl : public QObject, public ContextContainer {
    Q_OBJECT
public:
    /// Makes itself the context's dispatcher; the context deletes it. `mainWindow` receives
    /// the typing requests by slot signature and parents the volume dialog; null for the
    /// dispatcher of the server-side handler.
    FunctionImpl(QObject* mainWindow, DeviceContext* context, QObject* parent = nullptr);
    ~FunctionImpl() override;

    /// Ends every function of the device: the recording (its save reports to `done`), the
    /// chain after 10 ms stages, and the function widgets.
    virtual void stopFunctions(std::function<void(QString)> done = {});
    /// Ends every function of the device in one step, for a device that goes away or a page
    /// built again: the recording logic as `stopFunctions` does, the chain with its engine and
    /// result handlers now rather than after the delayed stages (a recording's handler then
    /// saves the run as its own stop does), the raw dumps and the function widgets.
    void stopNow();
    /// The device's typing handler and its work node, made on first use.
    TypeImp* createTypingNode();
    /// A copy of the PCM the selected capture source has taken in the current or last run.
    virtual QByteArray recordedData() const;

    /// True when all voice is enabled or the type is no voice function (0, 1, 7, 8, 16, 22).
    static bool isNotVoiceFunction(bool enableAllVoice, int type);
    /// "<decimal>,on", "<decimal>,off" or the decimal alone.
    static QString flagsText(PelorinFunctionFlags flags);
    /// The value an M-key press announces: the indexed entry of `mKey_functions` (0 when it
    /// is no number, -1 outside the list), or `mKey_function` when the index is below 0.
    static int mKeyValue(const QString& functions, int index, int function);
    /// The programs the notepad key starts, the first installed one.
    static QStringList notepadPrograms();

    /// Registers "Pelorin_Action_Type", "Operation_Type" and "Pelorin_Function_Flags" for queued
    /// requests.
    static void registerMetaTypes();

    // The chain as it stands, for the window and the tests.
    AsynWorkNodePointer workFlow() const { return m_pWorkFlow; }
    AsynWorkNodePointer asrNode() const { return m_asrNode; }
    QSharedPointer<IAsrEngine> asrEngine() const { return m_asrEngine; }
    QSharedPointer<WorkNode> typingNode() const { return m_typingNode; }
    QSharedPointer<WorkNode> searchNode() const { return m_searchNode; }
    QSharedPointer<WorkNode> recordNode() const { return m_recordNode; }
    QSharedPointer<TypeImp> typeImp() const { return m_typeImp; }
    RecordDeviceAdapter* recordDevice() const { return m_recordDevice.get(); }
    AudioRecordBL* audioRecordBL() const { return m_audioRecordBL.get(); }
    SubtitleWidget* subtitleWidget() const { return m_subtitleWidget.get(); }
    RecordVolumeDialog* volumeDialog() const { return m_volumeDialog.get(); }
    FullScreenWidget* fullScreenWidget() const { return m_fullScreenWidget.get(); }
    MouseKeyStatusWidget* mouseKeyStatusWidget() const { return m_mouseKeyStatusWidget.get(); }
    SpeakerFuncImpl* speakerFunc() const { return m_speakerFunc.get(); }

public slots:
    /// The dispatch: records the request on the context, applies the rules, runs the case
    /// and counts the use.
    virtual void invokeFunction(PelorinActionType messageType, PelorinFunctionFlags flags,
                                const QString& msg);
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);

private:
    /// Runs the case of the type; false when the case ended early (no statistics).
    bool runCase(PelorinActionType type, PelorinFunctionFlags flags, const QString& msg);
    void countUse(PelorinActionType type, PelorinFunctionFlags flags);
    bool audioRecord(PelorinFunctionFlags flags);
    void fullScreen(int action, PelorinFunctionFlags flags);
    bool mKey(PelorinFunctionFlags flags, const QString& msg);
    void openWebPage();
    void notepad();
    void mouseKeyStatus(const QString& msg);
    void osAction(PelorinActionType type);

    void createRecordSession();
    void createSubtitleWidget();
    void createFullScreenWidget();
    void showSubtitles();
    void hideFunctionWidgets();

    // The chain (the voice functions).
    void createDeviceNode();
    bool refreshAsrEngine();
    void createSearchNode();
    void createRecordNode();
    bool record(PelorinFunctionFlags flags);
    bool voiceInput(PelorinActionType type, PelorinFunctionFlags flags);
    bool chat(PelorinFunctionFlags flags);
    void invokeFunction_sdk(PelorinActionType type, PelorinFunctionFlags flags, const QString& msg);
    /// Capture source kind by rule A (typing, search, SDK voice), B (recording) or C (meeting).
    int sourceByRuleA() const;
    int sourceByRuleB() const;
    int sourceByRuleC() const;
    bool selectSource(int kind);
    void openRawDumps();
    void stopWorkFlow(int delayMs, std::function<void()> done);
    void closeRunDumps();
    void stopRecordingLogic(std::function<void(QString)> done);
    void hideAllWidgets();
    void onRecordFinished(const QString& message, const QString& detail);
    QDateTime now() const;

    /// The object the typing requests go to: the main window, or a stand-in.
    QPointer<QObject> m_window;
    // Declared in the order of their lives: the chain outlives the capture callback that
    // feeds it, the callback the capture source that calls it, and the source everything
    // below, which goes first (the meeting function last made, first gone).
    AsynWorkNodePointer m_pWorkFlow;
    AsynWorkNodePointer m_asrNode;
    QSharedPointer<IAsrEngine> m_asrEngine;
    QSharedPointer<WorkNode> m_typingNode;
    QSharedPointer<TypeImp> m_typeImp;
    QSharedPointer<WorkNode> m_searchNode;
    QSharedPointer<SearchImp> m_searchImp;
    QSharedPointer<WorkNode> m_recordNode;
    QSharedPointer<RecordImp> m_recordImp;
    std::unique_ptr<RecordCallbackAdapter> m_recordCallback;
    std::unique_ptr<RecordDeviceAdapter> m_recordDevice;
    std::unique_ptr<QTimer> m_mouseKeyStatusTimer;
    std::unique_ptr<MouseKeyStatusWidget> m_mouseKeyStatusWidget;
    std::unique_ptr<ScreenShotScreen> m_screenShotScreen;
    std::unique_ptr<ScreenShotTranslation> m_screenShotTranslation;
    std::unique_ptr<RecordVolumeDialog> m_volumeDialog;
    std::unique_ptr<FullScreenWidget> m_fullScreenWidget;
    std::unique_ptr<SubtitleWidget> m_subtitleWidget;
    std::unique_ptr<AudioRecordBL> m_audioRecordBL;
    std::unique_ptr<SpeakerFuncImpl> m_speakerFunc;
    QMap<int, QDateTime> m_functionStartTimes;
    /// Counts the stops that ended the chain at once; a delayed stage of an earlier count
    /// does nothing.
    int m_stopRun = 0;
    /// A delayed stop's last stage (the raw dumps) has not run yet.
    bool m_stopPending = false;
};
