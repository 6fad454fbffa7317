/*
 * Runs cloud speech recognition on audio the host pushes in. startRecognition copies the stored
 * settings and runs continuousRecognition on a worker. The worker builds a push stream, a
 * configuration and a recognizer, and publishes the recognizer, the stream and an end signal under
 * m_mutex. It then blocks until an error cancellation, a session stop or destruction sets that end
 * signal. Meanwhile sendData writes into the published stream, and stopRecognition stops the
 * published recognizer from the caller's thread. The destructor ends every live recognition and
 * waits until the worker count, kept under m_workerMutex, drops to zero.
 */
#include "MicrosoftAsrHelper.h"

#include "QsLog.h"
#include "Util.h"

#include "speech/AudioConfig.h"
#include "speech/PushAudioInputStream.h"
#include "speech/SpeechConfig.h"
#include "speech/SpeechRecognizer.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>
#include <future>

/// The one-shot end signal of a recognition: the first value wins, later ones are ignored.
class MicrosoftAsrHelper::EndSignal {
public:
    // The lock makes the check and the set a single step. Both an error cancellation and a session
    // stop may call set, and a second set_value on the promise would throw.
    void set(int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_set)
            return;
        m_set = true;
        m_promise.set_value(value);
    }
    // future::get may be called only once; each recognition waits on its own signal exactly once.
    int wait() { return m_future.get(); }

private:
    std::mutex m_mutex;
    bool m_set = false;
    std::promise<int> m_promise;
    // The member is initialised from m_promise, which works because m_promise is declared above
    // it.
    std::future<int> m_future = m_promise.get_future();
};

MicrosoftAsrHelper::MicrosoftAsrHelper() {
    qDebug() << "Microsoft::CognitiveServices::Speech init";
}

MicrosoftAsrHelper::~MicrosoftAsrHelper() {
    {
        // Each worker then stops its own recognition and ends.
        QMutexLocker lock(&m_mutex);
        // Workers check m_closing under this same lock before publishing, so none can start after
        // this point.
        m_closing = true;
        // Setting 0 wakes each worker that is blocked in endSignal->wait.
        for (const auto& end : m_live)
            end->set(0);
    }
    std::unique_lock<std::mutex> lock(m_workerMutex);
    // startRecognition counts a worker before launching it, so a worker that has not yet begun is
    // also waited for.
    m_workerDone.wait(lock, [this] { return m_workers == 0; });
}

QString MicrosoftAsrHelper::resultMessage(const QString& text, int type) {
    QJsonObject message;
    message.insert(QStringLiteral("recognizeText"), text);
    message.insert(QStringLiteral("type"), type);
    // For example, text "hi" with type 1 gives {"recognizeText": "hi", "type": 1} as indented
    // JSON; type 0 marks a partial result and type 1 a final one.
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void MicrosoftAsrHelper::startRecognition() {
    QLOG_DEBUG() << "Will Start recognition";
    QLOG_DEBUG() << "正在连接微软语音识别服务...";
    QByteArray key, region, language;
    {
        QMutexLocker lock(&m_mutex);
        // Without a stored configuration the three values stay empty, and the worker then returns
        // -1 at its key check.
        if (config) {
            key = config->key.toUtf8();
            region = config->region.toUtf8();
            language = config->language.toUtf8();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        // The count rises before the thread exists, so the destructor cannot miss a worker that is
        // still launching.
        ++m_workers;
    }
    Util::runInThread([this, key, region, language] {
        continuousRecognition(key, region, language);
        // Told last: once the count drops the object may be destroyed.
        std::lock_guard<std::mutex> lock(m_workerMutex);
        --m_workers;
        m_workerDone.notify_all();
    });
}

void MicrosoftAsrHelper::stopRecognition() {
    std::shared_ptr<speech::SpeechRecognizer> running;
    {
        QMutexLocker lock(&m_mutex);
        // The pointer is copied under the lock and the call is made outside it. The stop waits for
        // completion, and holding m_mutex meanwhile would block the worker and the event handlers
        // that take it.
        running = recognizer;
    }
    if (!running)
        return;
    QLOG_DEBUG() << "Will Stop recognition";
    running->stopContinuousRecognitionAsync().wait();
}

void MicrosoftAsrHelper::sendData(const QByteArray& audio) {
    std::shared_ptr<speech::PushAudioInputStream> stream;
    {
        QMutexLocker lock(&m_mutex);
        // Before the first recognition publishes a stream, the chunk is dropped and only its size
        // is logged.
        stream = pushStream;
    }
    if (!stream) {
        // The chunk is the user's speech: its size is what a log needs.
        QLOG_DEBUG() << "Not sendData " << audio.size() << "bytes";
        return;
    }
    // QByteArray::size() is never negative, so the cast keeps the value.
    stream->write(audio.constData(), static_cast<std::size_t>(audio.size()));
}

void MicrosoftAsrHelper::setSpeechConfig(const QString& key, const QString& region,
                                         const QString& language) {
    // A new configuration affects only later starts; a running recognition keeps the bytes it
    // copied when it started.
    auto next =
        std::make_shared<MicrosoftEngineConfig>(MicrosoftEngineConfig{key, region, language});
    QMutexLocker lock(&m_mutex);
    config = std::move(next);
}

QString MicrosoftAsrHelper::currentLanguage() const {
    QMutexLocker lock(&m_mutex);
    return config ? config->language : QString();
}

int MicrosoftAsrHelper::continuousRecognition(const QByteArray& key, const QByteArray& region,
                                              const QByteArray& language) {
    QLOG_DEBUG() << "MicrosoftAsrHelper::continuousRecognition"
                 << " started. " << currentLanguage().toUtf8().constData();
    // This returns before anything is published; the worker wrapper still lowers the count.
    if (key.isEmpty() || region.isEmpty()) {
        QLOG_DEBUG() << "Please set both SPEECH_KEY and SPEECH_REGION environment variables.";
        return -1;
    }
    auto speechConfig =
        speech::SpeechConfig::fromSubscription(key.toStdString(), region.toStdString());
    speechConfig->setProperty(speech::PropertyId::SpeechServiceConnection_RecoLanguage,
                              language.toStdString());
    auto stream = speech::PushAudioInputStream::create();
    {
        QMutexLocker lock(&m_mutex);
        // The stream is published before the recognizer starts, so audio pushed early is buffered.
        pushStream = stream;
    }
    auto audioConfig = speech::AudioConfig::fromStreamInput(stream);
    QLOG_DEBUG() << "PushPcmAudioInputStream is ready,Speak into your microphone.\n";
    auto speechRecognizer = speech::SpeechRecognizer::fromConfig(speechConfig, audioConfig);
    // The event handlers and m_live share this signal, so it lives as long as whichever of them
    // still holds it.
    auto endSignal = std::make_shared<EndSignal>();

    // Partial hypotheses go out as type 0 messages, one per recognizing event.
    speechRecognizer->recognizing().connect([this](const speech::RecognitionEventArgs& e) {
        emit textMessageReceived(resultMessage(QString::fromStdString(e.text), 0));
    });
    speechRecognizer->recognized().connect([this](const speech::RecognitionEventArgs& e) {
        if (e.reason == speech::ResultReason::RecognizedSpeech)
            emit textMessageReceived(resultMessage(QString::fromStdString(e.text), 1));
        else if (e.reason == speech::ResultReason::NoMatch)
            QLOG_DEBUG() << "NOMATCH: Speech could not be recognized.";
    });
    // Only a cancellation caused by an error ends the recognition; other reasons are only logged.
    speechRecognizer->canceled().connect([endSignal](const speech::CanceledEventArgs& e) {
        QLOG_DEBUG() << "CANCELED: Reason=" << static_cast<int>(e.reason);
        if (e.reason != speech::CancellationReason::Error)
            return;
        QLOG_DEBUG() << "CANCELED: ErrorCode=" << static_cast<int>(e.errorCode) << "\n"
                     << "CANCELED: ErrorDetails=" << e.errorDetails.c_str() << "\n"
                     << "CANCELED: Did you set the speech resource key and region values?";
        endSignal->set(1);
    });
    speechRecognizer->sessionStopped().connect([endSignal](const speech::SessionEventArgs&) {
        QLOG_DEBUG() << "Session stopped.";
        endSignal->set(1);
    });
    // This check and the publish below happen under one lock, matching the destructor's lock.
    bool closing = false;
    {
        QMutexLocker lock(&m_mutex);
        // Going away: a recognition begun now would find no one left to stop it.
        closing = m_closing;
        if (!closing) {
            recognizer = speechRecognizer;
            m_live.push_back(endSignal);
        }
    }
    // When the object is closing, the start and the wait are skipped, but the cleanup below still
    // runs.
    if (!closing) {
        speechRecognizer->startContinuousRecognitionAsync().wait();
        endSignal->wait();
    }
    // Stopping here also covers the closing path and the case where the end came from an error
    // cancellation.
    speechRecognizer->stopContinuousRecognitionAsync().wait();
    {
        // A newer recognition may have taken the field meanwhile; that one stays.
        QMutexLocker lock(&m_mutex);
        if (recognizer == speechRecognizer)
            recognizer.reset();
        // The worker removes its own signal so that the destructor only ever sets signals of
        // running recognitions.
        m_live.erase(std::remove(m_live.begin(), m_live.end(), endSignal), m_live.end());
    }
    QLOG_DEBUG() << "MicrosoftAsrHelper::continuousRecognition"
                 << " stopped.";
    // The handlers go with the recognizer's events before the end signal they set.
    speechRecognizer->events().disconnectAll();
    // The recognizer is released before the audio and speech configurations it was built from.
    speechRecognizer.reset();
    endSignal.reset();
    audioConfig.reset();
    speechConfig.reset();
    return 0;
}
