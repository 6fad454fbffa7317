#pragma once

#include "MicrosoftAsrHelperInteface.h"
#include "MicrosoftEngineConfig.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QtPlugin>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace speech {
class PushAudioInputStream;
class SpeechRecognizer;
} // namespace speech

/// The speech plug-in: continuous cloud recognition of the PCM the host pushes.
class MicrosoftAsrHelper : public MicrosoftAsrHelperInteface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.kvel.pelorin.plugins.microsoftasrhelper")
    Q_INTERFACES(MicrosoftAsrHelperInteface)
public:
    MicrosoftAsrHelper();
    /// Stops the running recognition and waits for every recognition worker to end.
    ~MicrosoftAsrHelper() override;

    void startRecognition() override;
    void stopRecognition() override;
    void sendData(const QByteArray& audio) override;
    void setSpeechConfig(const QString& key, const QString& region,
                         const QString& language) override;

    /// The message of one result: {"recognizeText": text, "type": type}, indented.
    static QString resultMessage(const QString& text, int type);

private:
    /// One recognition, on its own worker, from set-up until its end signal.
    int continuousRecognition(const QByteArray& key, const QByteArray& region,
                              const QByteArray& language);
    QString currentLanguage() const;

    /// Guards config, recognizer and pushStream, which the host's thread, the workers and the
    /// event threads share.
    mutable QMutex m_mutex;
    std::shared_ptr<MicrosoftEngineConfig> config;
    std::shared_ptr<speech::SpeechRecognizer> recognizer;
    std::shared_ptr<speech::PushAudioInputStream> pushStream;
    class EndSignal;
    /// The end signals of the recognitions still running, newest or not, so that destruction
    /// can end them all.
    std::vector<std::shared_ptr<EndSignal>> m_live;
    bool m_closing = false;

    /// Workers still running, so that destruction waits for them.
    std::mutex m_workerMutex;
    std::condition_variable m_workerDone;
    int m_workers = 0;
};
