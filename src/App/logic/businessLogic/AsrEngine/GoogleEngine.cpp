/*
 * Streams 16 kHz mono PCM to the cloud speech service over gRPC, with one bidirectional streaming
 * call per utterance. start() reads the device settings on the calling thread, then runs
 * connectWith on a new connection thread that is tracked as a Job. connectWith makes the Service
 * once and retires the previous Call and its reader. It then opens a new call, writes the config
 * request, publishes the call as m_stream and starts readStream on m_reader. sendAudio writes into
 * m_stream under m_sendMutex, or queues chunks until streaming begins. readStream turns responses
 * into JSON messages that are queued to the engine's thread, where OnTextMessageReceived and
 * googleResultHandle turn them into AsrResult values.
 */
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include "QsLog.h"
#include "config/GoogleCredential.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "util/LogStat.h"

#include "google/cloud/speech/v1/cloud_speech.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSslKey>
#include <QThread>

#include <stdexcept>

namespace speechv1 = google::cloud::speech::v1;

namespace {

// Passed as the "from" argument of the error signal.
const char kServiceName[] = "Google Service";
// Prefix that reportFailure puts before the service's status text in the user-facing message.
const char kConnectFailed[] = "Failed to connect to Google Speech Recognition Service ...";
/// Debian's bundle of trusted roots, for when start-up named no roots file.
const char kSystemRoots[] = "/etc/ssl/certs/ca-certificates.crt";

/// A failed step of the connection, carrying the call's final status text.
class StatusError : public std::runtime_error {
public:
    // Keeps only the status message, not its code; connectWith catches this type apart from other
    // exceptions so that it reaches the error signal.
    explicit StatusError(const grpc::Status& status) : std::runtime_error(status.error_message()) {}
    explicit StatusError(const std::string& message) : std::runtime_error(message) {}
};

/// Whether the text is a service-account key gRPC can sign with. gRPC itself takes a key it
/// cannot read and fails only later, inside the call, so the engine looks first.
bool isUsableCredential(const std::string& json) {
    // Malformed JSON gives a null document whose object() is empty, so the field check below
    // returns false instead of throwing.
    const QJsonObject key = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    // A missing field or a non-string value reads as an empty QString and rejects the key.
    for (const char* field : {"private_key", "private_key_id", "client_email"})
        if (key.value(QLatin1String(field)).toString().isEmpty())
            return false;
    // A PEM text that Qt cannot parse as an RSA key gives a null QSslKey.
    const QSslKey privateKey(key.value(QStringLiteral("private_key")).toString().toUtf8(),
                             QSsl::Rsa, QSsl::Pem);
    return !privateKey.isNull();
}

} // namespace

/// The speech client: the channel and the stub made on it, kept for the engine's life.
class GoogleEngine::Service {
public:
    // The parameter has been moved from, so the stub is built from this->channel; channel is
    // declared before stub, so it is already set.
    explicit Service(std::shared_ptr<grpc::Channel> channel)
        : channel(std::move(channel)), stub(speechv1::Speech::NewStub(this->channel)) {}

    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<speechv1::Speech::Stub> stub;
};

/// One streaming call: one utterance.
struct GoogleEngine::Call {
    // Other threads call TryCancel on this context to make a blocked Read or Write return false.
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<speechv1::StreamingRecognizeRequest,
                                             speechv1::StreamingRecognizeResponse>>
        stream;
    /// Set when a newer call or destruction ends this one, so its end is not reported.
    std::atomic<bool> retired{false};
    /// gRPC allows one half-close per call; a second stop must not send another.
    bool halfClosed = false;
};

// Engine type 2 with an empty URL, because the gRPC target comes from m_target instead.
GoogleEngine::GoogleEngine(const QString& appId, const QString& appSecret)
    : IAsrEngine(QString(), 2),
      // A record without its own key uses the program's key file.
      m_credentialJson(appSecret.isEmpty() ? GoogleCredential::bytes() : appSecret.toStdString()) {
    Q_UNUSED(appId)
    QLOG_DEBUG() << "GoogleEngine::GoogleEngine";
}

// Order matters: set m_closing first so no new call is opened, join the connection threads, then
// cancel the live call so its reader's Read returns and the join below can finish.
GoogleEngine::~GoogleEngine() {
    QLOG_DEBUG() << "GoogleEngine::~GoogleEngine";
    stop();
    {
        QMutexLocker lock(&m_callMutex);
        m_closing = true;
        // A connection thread blocked in its first Write on this call is woken by the cancel and
        // fails out.
        if (m_pendingCall)
            m_pendingCall->context.TryCancel();
    }
    // Blocks until every connectWith has returned, so none can publish m_stream or m_reader after
    // this point.
    joinFinishedJobs(true);
    // No connection thread is left, so m_stream and m_reader change no more.
    if (m_stream) {
        m_stream->retired = true;
        m_stream->context.TryCancel();
    }
    if (m_reader.joinable())
        m_reader.join();
    // The call is released before the client whose stub opened it.
    m_stream.reset();
    m_client.reset();
}

// Takes no lock, and m_client is made only once, so this affects only a connection made after it;
// call it before the first start().
void GoogleEngine::setEndpoint(const std::string& target,
                               std::shared_ptr<grpc::ChannelCredentials> credentials) {
    m_target = target;
    m_channelCredentials = std::move(credentials);
}

// Counts chunks, not bytes.
int GoogleEngine::queuedChunks() const {
    QMutexLocker lock(&m_sendMutex);
    return m_audioQueue.size();
}

// Opening is the same as starting an utterance.
void GoogleEngine::open() {
    start();
}

void GoogleEngine::start() {
    QLOG_DEBUG() << "GoogleEngine::start";
    // Cleared before the job runs, so connectWith will start a reader for the new call.
    m_stop = false;
    joinFinishedJobs(false);
    // The device's settings are read here, on the engine's thread; the job only connects.
    const speechv1::StreamingRecognizeRequest request = configRequest();
    // Held through a shared pointer so the thread's flag stays valid when m_jobs reallocates and
    // moves the Job.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, request, done] {
        connectWith(request);
        *done = true;
    });
    m_jobs.push_back(Job{std::move(thread), done});
}

// m_stop is set first so the reader drops later responses and a connection still in progress
// starts no reader.
void GoogleEngine::stop() {
    m_stop = true;
    QLOG_DEBUG() << "GoogleEngine::stop:" << this;
    if (m_state != State::Streaming)
        return;
    // State is checked again under m_sendMutex, because a connection thread publishes m_stream and
    // Streaming together under this mutex.
    QMutexLocker lock(&m_sendMutex);
    if (m_stream && m_state == State::Streaming && !m_stream->halfClosed) {
        m_stream->halfClosed = true;
        m_stream->stream->WritesDone();
    }
}

void GoogleEngine::clean() {
    QLOG_DEBUG() << "GoogleEngine::clean";
}

// Results go out through handleResult and the callback, so this returns an empty string.
QString GoogleEngine::getContent() {
    QLOG_DEBUG() << "GoogleEngine::getContent";
    return QString();
}

QString GoogleEngine::engineName() {
    return QStringLiteral("Google Speech-to-Text Engine");
}

// With all=false only threads that have finished are joined, so start() never blocks; the
// destructor passes true and waits for each one.
void GoogleEngine::joinFinishedJobs(bool all) {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (all || it->done->load()) {
            it->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns one of three things: a plain custom channel for direct credentials, null with a reason,
// or TLS combined with JWT call credentials.
std::shared_ptr<grpc::Channel>
GoogleEngine::makeChannel(const std::string& target,
                          const std::shared_ptr<grpc::ChannelCredentials>& direct,
                          const std::string& credentialJson, std::string* error) {
    if (direct) {
        grpc::ChannelArguments arguments;
        // The proxy is disabled so a local test target is reached directly.
        arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
        return grpc::CreateCustomChannel(target, direct, arguments);
    }
    if (credentialJson.empty()) {
        if (error)
            *error = "no service-account credential is configured";
        return nullptr;
    }
    // Only a key that passed the check is handed to gRPC; a null result from gRPC also ends in the
    // error below.
    auto callCredentials = isUsableCredential(credentialJson)
                               ? grpc::ServiceAccountJWTAccessCredentials(credentialJson)
                               : nullptr;
    if (!callCredentials) {
        if (error)
            *error = "the service-account credential is not usable";
        return nullptr;
    }
    grpc::SslCredentialsOptions ssl;
    // When the variable is set, or the system bundle cannot be read, pem_root_certs stays empty
    // and gRPC picks its own roots.
    if (qEnvironmentVariableIsEmpty("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH")) {
        QFile roots(QString::fromLatin1(kSystemRoots));
        if (roots.open(QIODevice::ReadOnly))
            ssl.pem_root_certs = roots.readAll().toStdString();
    }
    grpc::ChannelArguments arguments;
    // gRPC itself looks only at the lower-case proxy variables.
    const QByteArray proxy = qgetenv("GRPC_PROXY");
    if (!proxy.isEmpty())
        arguments.SetString(GRPC_ARG_HTTP_PROXY, proxy.toStdString());
    // TLS secures the channel and the JWT credentials sign each call on it.
    return grpc::CreateCustomChannel(
        target, grpc::CompositeChannelCredentials(grpc::SslCredentials(ssl), callCredentials),
        arguments);
}

// Called only on the first connection, when m_client does not exist yet.
std::shared_ptr<grpc::Channel> GoogleEngine::channel() const {
    std::string error;
    std::shared_ptr<grpc::Channel> made =
        makeChannel(m_target, m_channelCredentials, m_credentialJson, &error);
    if (!made)
        throw StatusError(error);
    return made;
}

// Interim results are on so partial text can arrive, and single_utterance is off so a pause does
// not end the call; without device settings no language code is set.
speechv1::StreamingRecognizeRequest GoogleEngine::configRequest() const {
    speechv1::StreamingRecognizeRequest request;
    speechv1::StreamingRecognitionConfig* streaming = request.mutable_streaming_config();
    streaming->set_interim_results(true);
    streaming->set_single_utterance(false);
    speechv1::RecognitionConfig* config = streaming->mutable_config();
    config->set_encoding(speechv1::RecognitionConfig::LINEAR16);
    config->set_sample_rate_hertz(16000);
    config->set_audio_channel_count(1);
    const BaseSetting* setting = m_context ? m_context->setting : nullptr;
    if (setting) {
        config->set_language_code(setting->asrLanguage().toStdString());
        config->set_enable_automatic_punctuation(setting->asr_enablePtt);
    }
    return request;
}

void GoogleEngine::connectIdentifyServer() {
    connectWith(configRequest());
}

// Connecting is set before waiting on m_connectMutex, so a stop() during connection finds no
// stream to half-close; the mutex makes connection threads run one at a time.
void GoogleEngine::connectWith(const speechv1::StreamingRecognizeRequest& request) {
    m_state = State::Connecting;
    QLOG_DEBUG() << "正在连接谷歌语音识别服务 ...";
    QMutexLocker connectLock(&m_connectMutex);
    try {
        // The channel and stub are reused by every later call.
        if (!m_client)
            m_client = std::make_unique<Service>(channel());
        QLOG_DEBUG() << "设置语音识别参数 ...";
        QLOG_DEBUG() << "语音识别语言："
                     << QString::fromStdString(request.streaming_config().config().language_code());
        // Ends the old call and joins its reader before the new call exists, so at most one reader
        // runs.
        retireCall();
        auto call = std::make_shared<Call>();
        {
            QMutexLocker lock(&m_callMutex);
            // The engine is being destroyed: leave before any call is started, while no pending
            // call is recorded.
            if (m_closing)
                return;
            m_pendingCall = call;
        }
        // Clears the pending call on every exit path, including a throw.
        auto clearPending = qScopeGuard([this] {
            QMutexLocker lock(&m_callMutex);
            m_pendingCall.reset();
        });
        // Opening the stream does not wait for the service; a connection or credential failure
        // shows up as a false first Write, and Finish then gives the status.
        call->stream = m_client->stub->StreamingRecognize(&call->context);
        if (!call->stream->Write(request)) {
            QLOG_DEBUG() << "m_stream->Write() failed";
            throw StatusError(call->stream->Finish());
        }
        QLOG_DEBUG() << "连接谷歌语音识别服务成功 ...";
        {
            // Published under m_sendMutex so sendAudio sees m_stream and Streaming together.
            QMutexLocker lock(&m_sendMutex);
            m_stream = call;
            m_state = State::Streaming;
        }
        // A stop that came during connection leaves this call without a reader until the next
        // retireCall or the destructor.
        if (!m_stop)
            m_reader = std::thread(&GoogleEngine::readStream, this, call);
    } catch (const StatusError& e) {
        bool closing = false;
        {
            QMutexLocker lock(&m_callMutex);
            closing = m_closing;
        }
        // A call cancelled because the engine goes away is no failure to report.
        if (closing) {
            QLOG_DEBUG() << "GoogleEngine: connection abandoned";
            m_state = State::Idle;
            return;
        }
        // Credential errors thrown by channel() also arrive here and reach the error signal.
        reportFailure(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        const QString description = QString::fromUtf8(e.what());
        QLOG_ERROR() << "Standard C++ exception thrown: " << description;
        m_state = State::Idle;
        // Other exceptions are only logged, on the engine's thread; no error signal is emitted.
        QMetaObject::invokeMethod(
            this,
            [description] {
                LogStat::Helper(QsLogging::ErrorLevel).stream()
                    << "Standard C++ exception thrown: " << description;
            },
            Qt::QueuedConnection);
    }
}

void GoogleEngine::retireCall() {
    // Only connection threads, under m_connectMutex, replace m_stream: reading it here is safe.
    std::shared_ptr<Call> old = m_stream;
    if (old) {
        // Marked retired before the cancel, so the reader that the cancel wakes does not report
        // the end as a failure.
        old->retired = true;
        old->context.TryCancel();
    }
    if (m_reader.joinable())
        m_reader.join();
    if (old) {
        QMutexLocker lock(&m_sendMutex);
        // Cleared under m_sendMutex so sendAudio cannot write into the retired call.
        m_stream.reset();
    }
}

void GoogleEngine::reportFailure(const QString& statusMessage) {
    const QString text = QString::fromLatin1(kConnectFailed) + statusMessage;
    QLOG_ERROR() << "Recognize stream finished with an error: " << statusMessage;
    // Idle makes sendAudio queue audio instead of writing into the ended call.
    m_state = State::Idle;
    // Told on the engine's thread, like the results; dropped with an engine that is gone.
    QMetaObject::invokeMethod(
        this,
        [this, text, statusMessage] {
            LogStat::Helper(QsLogging::ErrorLevel).stream()
                << "Recognize stream finished with an error: " << statusMessage;
            emit error(QString::fromLatin1(kServiceName), text);
        },
        Qt::QueuedConnection);
}

// Chunks are queued while no call is streaming. Once one is, the backlog goes first in batches of
// up to four chunks, in order, before the new chunk. For example, 10 queued chunks go as batches
// of 4, 4 and 2 with 120 ms of pauses, then pcm is written.
void GoogleEngine::sendAudio(QByteArray pcm) {
    QMutexLocker lock(&m_sendMutex);
    if (m_state != State::Streaming || !m_stream) {
        m_audioQueue.append(pcm);
        return;
    }
    while (!m_audioQueue.isEmpty()) {
        QByteArray batch;
        for (int i = 0; i < 4 && !m_audioQueue.isEmpty(); ++i)
            batch += m_audioQueue.takeFirst();
        writeAudio(batch);
        // The pause runs with m_sendMutex held, so stop() and other sendAudio calls wait during
        // it.
        QThread::msleep(40);
    }
    writeAudio(pcm);
}

// The caller holds m_sendMutex and has checked m_stream; a failed Write is only logged, and the
// reader learns the outcome from Read and Finish.
void GoogleEngine::writeAudio(const QByteArray& bytes) {
    speechv1::StreamingRecognizeRequest request;
    request.set_audio_content(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!m_stream->stream->Write(request))
        QLOG_DEBUG() << "m_stream->Write request failed!";
}

// Later results and alternatives overwrite earlier ones, so the message carries the last accepted
// result's last transcript and its type. Interim results need a stability above 0.5, and a NaN
// stability is skipped. For example, final "a" then interim "b" at 0.3 gives type 1 and text "a".
QString GoogleEngine::readerMessage(const speechv1::StreamingRecognizeResponse& response,
                                    bool* hasText) {
    QJsonObject data;
    for (const speechv1::StreamingRecognitionResult& result : response.results()) {
        if (result.is_final()) {
            data.insert(QStringLiteral("type"), 1);
        } else {
            QLOG_DEBUG() << "中间结果，Result stability: " << result.stability();
            if (!(result.stability() > 0.5f))
                continue;
            data.insert(QStringLiteral("type"), 0);
        }
        for (const speechv1::SpeechRecognitionAlternative& alternative : result.alternatives())
            data.insert(QStringLiteral("recognizeText"),
                        QString::fromStdString(alternative.transcript()));
    }
    *hasText = data.contains(QStringLiteral("recognizeText"));
    QJsonObject message;
    message.insert(QStringLiteral("code"), QStringLiteral("200"));
    message.insert(QStringLiteral("data"), data);
    // The code is the string "200", one of the two forms OnTextMessageReceived accepts.
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void GoogleEngine::readStream(std::shared_ptr<Call> call) {
    QLOG_DEBUG() << "runStream::run 1";
    // A stop that came before the reader started ends it without reading.
    if (m_stop)
        return;
    QLOG_DEBUG() << "runStream::run 2";
    speechv1::StreamingRecognizeResponse response;
    // Reads on until the call ends, so that its final status is known; what arrives after a
    // stop is dropped.
    while (call->stream->Read(&response)) {
        // Uses continue rather than break, so reading goes on until the call ends.
        if (m_stop || call->retired)
            continue;
        QLOG_DEBUG() << "runStream: response.has_value";
        bool hasText = false;
        const QString message = readerMessage(response, &hasText);
        // Only messages with text are queued; the engine is the context object, so a queued
        // message is dropped if the engine is destroyed first.
        if (hasText)
            QMetaObject::invokeMethod(
                this, [this, message] { OnTextMessageReceived(message); }, Qt::QueuedConnection);
    }
    const grpc::Status status = call->stream->Finish();
    // An end caused by stop or retirement is expected and is not reported.
    if (m_stop || call->retired)
        return;
    // The service ended the call on its own: audio from now on waits for the next start
    // instead of being written into a finished call.
    if (status.ok()) {
        QLOG_DEBUG() << "runStream: the service ended the stream";
        m_state = State::Idle;
    } else {
        reportFailure(QString::fromStdString(status.error_message()));
    }
}

// Non-object JSON is dropped; the code may be the string "200" or the number 200, and anything
// else is logged as an error and dropped.
void GoogleEngine::OnTextMessageReceived(QString msg) {
    const QJsonDocument document = QJsonDocument::fromJson(msg.toUtf8());
    QLOG_DEBUG() << "OnTextMessageReceived: Raw Result:" << msg;
    if (!document.isObject()) {
        QLOG_DEBUG() << "not object";
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    const bool accepted = (code.isString() && code.toString() == QLatin1String("200")) ||
                          (code.isDouble() && code.toDouble() == 200);
    if (!accepted) {
        QLOG_WARN() << "识别出错： response:" << msg;
        return;
    }
    // A missing data value becomes an empty object, which googleResultHandle reads as type 0 with
    // empty text.
    googleResultHandle(object.value(QStringLiteral("data")).toObject());
}

void GoogleEngine::googleResultHandle(const QJsonObject& data) {
    // A missing type reads as 0, a partial result.
    const int type = data.value(QStringLiteral("type")).toInt();
    const QString text = data.value(QStringLiteral("recognizeText")).toString();
    QLOG_DEBUG() << "googleResultHandle recognizeText#" << text << " type#" << type;
    const AsrResult result = AsrResult::fromTypedText(type, text);
    QLOG_DEBUG() << "[Asr] Calcuted Result:" << result.toString();
    // The signal is emitted before the callback runs, both on the thread calling this method.
    emit handleResult(result);
    if (callback)
        callback->onResult(this, result);
}
