/*
 * Runs a one-shot connection check against the streaming speech service on the worker's own
 * thread. doWork wraps runCall, turns any thrown error into a log line, then quits its thread.
 * runCall builds the channel, registers its call context with the Canceller, writes one
 * configuration request and half-closes. The owner holds the same Canceller and may cancel from
 * another thread before or during the call.
 */
#include "form/dialog/TestWorker.h"

#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include "google/cloud/speech/v1/cloud_speech.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace speechv1 = google::cloud::speech::v1;

namespace {

/// A failed step of the call with the service's status text.
class CallError : public std::runtime_error {
public:
    // Thrown by runCall for each failed step, so doWork can report it apart from other standard
    // exceptions.
    explicit CallError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace

// Raised in each constructor and lowered in the destructor, so liveCount reports workers not yet
// deleted, including those waiting on deleteLater.
std::atomic<int> TestWorker::s_live{0};

void TestWorker::Canceller::cancel() {
    // The mutex orders this against runCall's registration: a cancel before registration is caught
    // by the flag, and one after it reaches the live context.
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    if (context)
        context->TryCancel();
}

TestWorker::TestWorker(std::string credentialJson, std::string target,
                       std::shared_ptr<grpc::ChannelCredentials> direct)
    : m_credentialJson(std::move(credentialJson)),
      m_target(target.empty() ? GoogleEngine::defaultTarget() : std::move(target)),
      m_direct(std::move(direct)) {
    ++s_live;
}

TestWorker::~TestWorker() {
    --s_live;
}

int TestWorker::liveCount() {
    return s_live.load();
}

void TestWorker::doWork() {
    try {
        runCall();
    } catch (const CallError& e) {
        emit log(QStringLiteral("Recognize stream finished with an error: ") +
                 QString::fromStdString(e.what()) + QStringLiteral("\n"));
    } catch (const std::exception& e) {
        emit log(QStringLiteral("Standard C++ exception thrown: ") +
                 QString::fromLocal8Bit(e.what()) + QStringLiteral("\n"));
    }
    // Nothing else runs on this thread: its end deletes the worker and the thread.
    if (QThread* thread = QThread::currentThread();
        thread != QCoreApplication::instance()->thread())
        thread->quit();
}

void TestWorker::runCall() {
    std::string error;
    const std::shared_ptr<grpc::Channel> channel =
        GoogleEngine::makeChannel(m_target, m_direct, m_credentialJson, &error);
    if (!channel)
        throw CallError(error);
    const std::unique_ptr<speechv1::Speech::Stub> stub = speechv1::Speech::NewStub(channel);

    speechv1::StreamingRecognizeRequest request;
    speechv1::StreamingRecognitionConfig* streaming = request.mutable_streaming_config();
    speechv1::RecognitionConfig* config = streaming->mutable_config();
    config->set_encoding(speechv1::RecognitionConfig::LINEAR16);
    config->set_sample_rate_hertz(16000);
    config->set_language_code("en-US");
    config->set_enable_automatic_punctuation(true);
    streaming->set_interim_results(true);
    streaming->set_single_utterance(false);

    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::milliseconds(CallDeadlineMs));
    {
        std::lock_guard<std::mutex> lock(m_canceller->mutex);
        // A cancel that came before the context was registered ends the run here, before any
        // stream is opened.
        if (m_canceller->cancelled)
            throw CallError("cancelled");
        m_canceller->context = &context;
    }
    // Declared after context, so it is destroyed first and the canceller drops the pointer before
    // the context it points to goes away.
    struct Forget {
        Canceller* canceller;
        ~Forget() {
            std::lock_guard<std::mutex> lock(canceller->mutex);
            canceller->context = nullptr;
        }
    } forget{m_canceller.get()};

    auto stream = stub->StreamingRecognize(&context);
    // A failed first write means the stream is already broken; Finish yields the service's status,
    // whose message becomes the logged error.
    if (!stream->Write(request)) {
        const grpc::Status status = stream->Finish();
        throw CallError(status.error_message());
    }
    emit log(QStringLiteral("Google ASR connect success!\n"));
    // No audio follows: the call is closed without reading any answer. A half-close rather
    // than a cancel, so the configuration written reaches the service; the deadline bounds it.
    stream->WritesDone();
    stream->Finish();
}
