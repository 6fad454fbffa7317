#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class RecordImpThread;
class TypingMicDialog;

/// The last handler of the recording-with-recognition chain: collects the final sentences of a
/// recording (translated when the device asks for it), shows the microphone hint, and once the
/// recording stops saves it as a mono WAV, uploads it, has it summarised for capable devices,
/// keeps it as a local record and posts it to the backend.
class RecordImp : public QObject,
                  public IWorkHandle,
                  public IRecordStatus,
                  public ContextContainer {
    Q_OBJECT
public:
    using MessageCallback = std::function<void(const QString& message, const QString& recordText)>;

    /// Everything one recording leaves for its save. Results that arrive after the stop still
    /// join the run they belong to; a new run gets a record of its own, so a start within the
    /// save delay cannot empty or rename the previous one.
    struct Run {
        /// Final sentences in arrival order, no separator; guarded by `mutex`.
        QString recordText;
        /// Their translations as they arrive; guarded by `mutex`.
        QString translatedText;
        mutable QMutex mutex;

        // Taken at the stop, on the GUI thread.
        /// The PCM the dispatcher's record device captured.
        QByteArray pcm;
        /// Channel 1's raw dump file when one was open (raw dumps switched on).
        QString rawDumpPath;
        /// "m_category" of the brand mouse settings, else 0.
        int category = 0;
        QString deviceToken;

        // Written by the save.
        /// Seconds since the epoch when the WAV was named: the key of the local record.
        qint64 createTime = 0;
        QString recordTime;
        QString durationText;
        QString wavFilePath;

        QString text() const;
        QString translation() const;
    };
    using RunPointer = QSharedPointer<Run>;

    RecordImp();
    ~RecordImp() override;

    /// The deleter of the shared pointers that hold a handler: a stopped run whose save has
    /// not ended keeps the handler (unbound from its device) until that save has ended, so a
    /// recording stopped by a device that goes away is still saved.
    static void release(RecordImp* handler);

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    /// Called once per posted record with the outcome and the record's text.
    void setMessageCallback(MessageCallback callback);

    /// Writes the run's audio as a mono WAV; false (with a toast) when there is none, it
    /// cannot be converted or it is shorter than a second.
    bool saveWave(Run& run, QString& wavPath);
    /// Uploads the WAV, builds the record map, adds the summary for capable devices and hands
    /// the map to the GUI thread.
    void uploadRecord(const RunPointer& run, const QString& wavPath);

    /// Fetches the device's AI setting into `m_aiSetting`; true when the backend gave one.
    bool getOpenAiKey(const QString& deviceToken);
    /// The chat-completion service's summary of the transcript; empty when none was had.
    QString requestSummary(const QString& transcript);

    QJsonObject aiSetting() const;
    /// The current (or last) run's texts.
    QString recordText() const;
    QString translationText() const;
    bool isRecording() const { return m_recording; }
    TypingMicDialog* micDialog() const { return m_micDialog.get(); }
    /// Save threads that have not finished yet.
    int runningThreads() const;

    /// Seam: how long the AI setting (5000 ms) and the summary (20000 ms) may take.
    static void setAiTimeoutsMs(int settingMs, int summaryMs);
    /// Whether a service address may receive the key and the transcript: https, or http on a
    /// loopback host.
    static bool isAllowedServiceUrl(const QString& hostUrl);

signals:
    void text(QString text);
    void translatedText(QString text);
    /// The level of each captured chunk; the bar update is its first receiver.
    void recordingVol(int db) override;
    /// The record map of a saved run and the run's creation time, towards the GUI thread.
    void uploadRecordToServer(QVariantMap record, qint64 createTime);

public slots:
    /// Stores the local record and posts the map to the backend (GUI thread).
    void doUploadRecordToServer(QVariantMap record, qint64 createTime);
    /// Shows the level divided by 5 on the hint's bar.
    void recordingVolStatus(int db);

private:
    void startSaveThread(const RunPointer& run);
    RunPointer currentRun() const;

    RecordImpThread* m_thread = nullptr;
    std::unique_ptr<TypingMicDialog> m_micDialog;
    /// Read on the result thread.
    std::atomic<bool> m_recording{false};
    MessageCallback m_messageCallback;
    /// {"appKey", "hostUrl", "version"}; guarded by m_mutex.
    QJsonObject m_aiSetting;

    mutable QMutex m_mutex;
    /// The run results join; replaced at each start. Guarded by m_mutex.
    RunPointer m_run;
    /// Every save thread not yet finished; GUI thread only.
    std::vector<std::unique_ptr<RecordImpThread>> m_threads;
    /// Stopped runs whose save thread has not started yet; GUI thread only.
    int m_savesDue = 0;
    /// No owner holds the handler any more: it goes once its saves have ended.
    bool m_released = false;
    void deleteWhenIdle();
};
