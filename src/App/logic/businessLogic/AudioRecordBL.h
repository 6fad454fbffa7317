#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class AudioRecordVO;
class IAsrEngine;

/// The record and subtitle function of one device: records the device's microphone, feeds a
/// speech engine with it, emits the recognised text and its translation for the subtitles,
/// and when it stops turns the PCM into a WAV file, uploads it and saves the recording record.
class AudioRecordBL : public QObject, public ContextContainer {
    Q_OBJECT
public:
    using Done = std::function<void(QString)>;

    AudioRecordBL();
    ~AudioRecordBL() override;

    /// Initialises the audio device and connects its chunks and the engine's results here;
    /// each connection exists at most once however often it is called.
    void connectSources();
    void disconnectSources();
    /// Begins a recording into "<data root>/record/temp/<name>.pcm" with a new engine for the
    /// device's subtitle language; without language or engine it records without recognition.
    void start(QString name, bool asr, bool translate, bool subtitle);
    /// Ends the recording and hands it to a save of its own (`AudioRecordSave`), which converts,
    /// uploads and posts it off the GUI thread and outlives this object; the outcome comes back
    /// here while this object exists. With `done`, results and failures go to it instead of the
    /// signals. The record is taken at once: a second stop finds none and saves nothing.
    void stop(Done done);

    bool isSubtitle() const { return m_subtitle; }
    QString content() const;
    /// The running recording's record, else that of the last stop as its save filled it.
    AudioRecordVO* record() const { return m_record ? m_record.get() : m_stopped.get(); }
    bool isRecording() const { return m_record != nullptr; }
    IAsrEngine* engine() const { return m_engine; }
    QString translation() const { return m_translation; }
    QString pendingTranslation() const { return m_pendingTranslation; }

    /// The function's name in titles and messages: "字幕" or "录音" (UI texts).
    static QString functionName(bool subtitle);

signals:
    void startRecord(AudioRecordVO* record);
    void recording(AudioRecordVO* record, int db);
    void stopRecord(AudioRecordVO* record);
    void text(QString text);
    void translatedText(QString text);
    void SaveRecord_Start(AudioRecordVO* record);
    void SaveRecord_Doing(AudioRecordVO* record, QString msg);
    void SaveRecord_Finish(AudioRecordVO* record, int code, QString msg);

public slots:
    void audioSource_stateChanged(QString source, QString message, QVariant data);
    void audioSource_handleData(const char* data, qlonglong len);
    void asrModule_result(AsrResult result);

private:
    void makeEngine();
    void releaseEngine();
    /// The translation of a finished sentence, by its `isFinish`.
    void onTranslated(const QString& translated, int code, const AsrResult& result);
    /// The setting field, else the fallback field for a record that has none.
    QString languageField(const char* field, const char* fallback) const;
    void fail(const Done& done, AudioRecordVO* record, const QString& message);
    /// The save's outcome, on the GUI thread.
    void onSaved(const Done& done, quint64 serial, const AudioRecordVO& filled, int code,
                 const QString& message);

    IAsrEngine* m_engine = nullptr;
    QString m_translation;
    QString m_pendingTranslation;
    /// The record of the last stop, and which stop that was.
    std::unique_ptr<AudioRecordVO> m_stopped;
    /// The record of the running recording; after `m_stopped`, so that it goes first.
    std::unique_ptr<AudioRecordVO> m_record;
    quint64 m_stopSerial = 0;
    bool m_asrEnabled = true;
    bool m_translateEnabled = true;
    bool m_subtitle = true;
};
