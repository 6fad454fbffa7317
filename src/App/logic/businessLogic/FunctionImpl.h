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

class AudioRecordBL;
class FullScreenWidget;
class IAsrEngine;
class IMainWindow;
class MouseKeyStatusWidget;
class QTimer;
class RecordCallbackAdapter;
class RecordDeviceAdapter;
class RecordImp;
class RecordVolumeDialog;
class ScreenShotScreen;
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
    RecordDeviceAdapter* recordDevice() const { return m_recordDevice; }
    AudioRecordBL* audioRecordBL() const { return m_audioRecordBL; }
    SubtitleWidget* subtitleWidget() const { return m_subtitleWidget; }
    RecordVolumeDialog* volumeDialog() const { return m_volumeDialog; }
    FullScreenWidget* fullScreenWidget() const { return m_fullScreenWidget; }
    MouseKeyStatusWidget* mouseKeyStatusWidget() const { return m_mouseKeyStatusWidget; }
    SpeakerFuncImpl* speakerFunc() const { return m_speakerFunc; }
    IMainWindow* mainWindow() const { return m_mainWindow; }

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
    void screenShotTranslation();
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
    void invokeFunction_sdk(PelorinActionType type, PelorinFunctionFlags flags,
                            const QString& msg);
    /// Capture source kind by rule A (typing, search, SDK voice), B (recording) or C (meeting).
    int sourceByRuleA() const;
    int sourceByRuleB() const;
    int sourceByRuleC() const;
    bool selectSource(int kind);
    void openRawDumps();
    void stopWorkFlow(int delayMs, std::function<void()> done);
    void onRecordFinished(const QString& message, const QString& detail);
    QDateTime now() const;

    IMainWindow* m_mainWindow = nullptr;
    /// The object the typing requests go to: the main window, or a stand-in.
    QPointer<QObject> m_window;
    AudioRecordBL* m_audioRecordBL = nullptr;
    RecordDeviceAdapter* m_recordDevice = nullptr;
    AsynWorkNodePointer m_pWorkFlow;
    RecordCallbackAdapter* m_recordCallback = nullptr;
    AsynWorkNodePointer m_asrNode;
    QSharedPointer<IAsrEngine> m_asrEngine;
    QSharedPointer<WorkNode> m_typingNode;
    QSharedPointer<TypeImp> m_typeImp;
    QSharedPointer<WorkNode> m_searchNode;
    QSharedPointer<SearchImp> m_searchImp;
    QSharedPointer<WorkNode> m_recordNode;
    QSharedPointer<RecordImp> m_recordImp;
    SubtitleWidget* m_subtitleWidget = nullptr;
    RecordVolumeDialog* m_volumeDialog = nullptr;
    FullScreenWidget* m_fullScreenWidget = nullptr;
    QPointer<ScreenShotScreen> m_screenShotScreen;
    MouseKeyStatusWidget* m_mouseKeyStatusWidget = nullptr;
    QTimer* m_mouseKeyStatusTimer = nullptr;
    SpeakerFuncImpl* m_speakerFunc = nullptr;
    QMap<int, QDateTime> m_functionStartTimes;
};
