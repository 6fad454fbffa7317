#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace grpc {
class ChannelCredentials;
class ClientContext;
} // namespace grpc

/// The streaming speech tester's worker, run on a thread of its own: opens one streaming
/// recognition call with the streaming engine's channel, writes the configuration and reports
/// through `log` only.
class TestWorker : public QObject {
    Q_OBJECT
public:
    /// Lets the owner cancel the call in flight from another thread.
    class Canceller {
    public:
        void cancel();

    private:
        friend class TestWorker;
        std::mutex mutex;
        grpc::ClientContext* context = nullptr;
        bool cancelled = false;
    };

    /// How long the call may take at most.
    static constexpr int CallDeadlineMs = 15000;

    /// An empty target is the service itself; `direct` credentials (tests) skip the key.
    TestWorker(std::string credentialJson, std::string target,
               std::shared_ptr<grpc::ChannelCredentials> direct);
    ~TestWorker() override;

    std::shared_ptr<Canceller> canceller() const { return m_canceller; }
    /// Workers alive in the process.
    static int liveCount();

signals:
    void log(QString message);

public slots:
    /// The test; quits the worker's thread when it is done.
    void doWork();

private:
    void runCall();

    std::string m_credentialJson;
    std::string m_target;
    std::shared_ptr<grpc::ChannelCredentials> m_direct;
    std::shared_ptr<Canceller> m_canceller = std::make_shared<Canceller>();
    static std::atomic<int> s_live;
};
