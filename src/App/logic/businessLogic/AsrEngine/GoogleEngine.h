#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QJsonObject;

namespace grpc {
class Channel;
class ChannelCredentials;
} // namespace grpc

namespace google::cloud::speech::v1 {
class StreamingRecognizeRequest;
class StreamingRecognizeResponse;
} // namespace google::cloud::speech::v1

/// The engine that streams each utterance to the cloud speech service over one gRPC call.
class GoogleEngine : public IAsrEngine {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Streaming };

    /// appId is not used; appSecret is the service-account credential (one JSON text), or
    /// empty for the key file of the settings.
    GoogleEngine(const QString& appId, const QString& appSecret);
    /// Stops, cancels the call and waits for the connection and reader threads.
    ~GoogleEngine() override;

    void open() override;
    void start() override;
    void stop() override;
    void clean() override;
    void sendAudio(QByteArray pcm) override;
    QString getContent() override;
    void OnTextMessageReceived(QString msg) override;
    QString engineName() override;

    State state() const { return m_state.load(); }
    /// Chunks waiting for the stream.
    int queuedChunks() const;

    /// Reaches the service at another address with other channel credentials, and without a
    /// proxy; set before the first connection (tests and benchmarks use a local service).
    void setEndpoint(const std::string& target,
                     std::shared_ptr<grpc::ChannelCredentials> credentials);

    /// The service's address.
    static const char* defaultTarget() { return "speech.googleapis.com:443"; }

    /// The channel every streaming call to the service uses. With `direct` credentials: that
    /// target and those credentials, no proxy. Otherwise TLS (the roots file of the
    /// environment, else the system's) with the service-account key as call credentials, and
    /// "GRPC_PROXY" passed as the channel's HTTP proxy. Null, with the reason in `error`, when
    /// the key is missing or unusable.
    static std::shared_ptr<grpc::Channel>
    makeChannel(const std::string& target, const std::shared_ptr<grpc::ChannelCredentials>& direct,
                const std::string& credentialJson, std::string* error);

public slots:
    /// Opens the call of one utterance with the bound device's language; start() runs it on a
    /// connection thread of its own.
    void connectIdentifyServer();

private:
    struct Call;
    class Service;
    /// A connection thread and whether its work is done, so that finished ones are joined.
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    /// makeChannel with this engine's endpoint and key; throws the reason when there is none.
    std::shared_ptr<grpc::Channel> channel() const;
    google::cloud::speech::v1::StreamingRecognizeRequest configRequest() const;
    void connectWith(const google::cloud::speech::v1::StreamingRecognizeRequest& request);
    /// Ends the previous call and its reader before a new call takes its place.
    void retireCall();
    void readStream(std::shared_ptr<Call> call);
    void writeAudio(const QByteArray& bytes);
    void reportFailure(const QString& statusMessage);
    void googleResultHandle(const QJsonObject& data);
    static QString readerMessage(const google::cloud::speech::v1::StreamingRecognizeResponse& r,
                                 bool* hasText);
    void joinFinishedJobs(bool all);

    std::unique_ptr<Service> m_client;
    std::shared_ptr<Call> m_stream;
    std::atomic<State> m_state{State::Idle};
    std::atomic<bool> m_stop{false};
    QList<QByteArray> m_audioQueue;
    mutable QMutex m_sendMutex;
    QMutex m_connectMutex;
    /// Guards the call being connected and m_closing, so that destruction can cancel it.
    QMutex m_callMutex;
    std::shared_ptr<Call> m_pendingCall;
    bool m_closing = false;
    const std::string m_credentialJson;
    std::string m_target = defaultTarget();
    std::shared_ptr<grpc::ChannelCredentials> m_channelCredentials;
    std::vector<Job> m_jobs;
    /// Started by a connection thread, joined by the next connection or by destruction.
    std::thread m_reader;
};
