#pragma once

#include "google/cloud/speech/v1/cloud_speech.grpc.pb.h"
#include "support/TestSupport.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// An in-process speech service on 127.0.0.1 with insecure credentials: it records every request
/// of every call, and answers as the test sets it up.
class FakeSpeechService final : public google::cloud::speech::v1::Speech::Service {
public:
    using Request = google::cloud::speech::v1::StreamingRecognizeRequest;
    using Response = google::cloud::speech::v1::StreamingRecognizeResponse;

    enum class Mode {
        Accept,         ///< reads until the client half-closes, then ends with OK
        Reject,         ///< ends every call at once with UNAUTHENTICATED
        EndAfterConfig, ///< reads the configuration, then ends the call with endStatus
    };

    /// One call as the service saw it.
    struct CallRecord {
        std::vector<Request> requests;
        bool halfClosed = false;
        bool ended = false;
    };

    FakeSpeechService() {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(this);
        m_server = builder.BuildAndStart();
    }
    ~FakeSpeechService() override {
        // Calls still open are cancelled after the deadline, so a test never hangs here.
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(m_port); }
    static std::shared_ptr<grpc::ChannelCredentials> credentials() {
        return grpc::InsecureChannelCredentials();
    }

    void setMode(Mode mode, grpc::Status endStatus = grpc::Status::OK) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = mode;
        m_endStatus = endStatus;
    }
    /// Off: requests are only counted (a benchmark sends millions).
    void setKeepRequests(bool keep) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keepRequests = keep;
    }
    size_t requestCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requestCount;
    }
    /// Written, in order, right after a call's configuration has been read.
    void setResponses(std::vector<Response> responses) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_responses = std::move(responses);
    }

    size_t callCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }
    CallRecord call(size_t index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_calls.size() ? m_calls[index] : CallRecord{};
    }
    /// Waits (bounded) until the call holds `count` requests; false on time-out.
    bool waitForRequests(size_t callIndex, size_t count,
                         int timeoutMs = testsupport::kDefaultWaitMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return callIndex < m_calls.size() && m_calls[callIndex].requests.size() >= count;
        });
    }
    bool waitForEnd(size_t callIndex, int timeoutMs = testsupport::kDefaultWaitMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return callIndex < m_calls.size() && m_calls[callIndex].ended;
        });
    }

    grpc::Status StreamingRecognize(grpc::ServerContext*,
                                    grpc::ServerReaderWriter<Response, Request>* stream) override {
        Mode mode;
        grpc::Status endStatus;
        std::vector<Response> responses;
        size_t index;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mode = m_mode;
            endStatus = m_endStatus;
            responses = m_responses;
            index = m_calls.size();
            m_calls.emplace_back();
        }
        auto finish = [&](const grpc::Status& status) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls[index].ended = true;
            m_changed.notify_all();
            return status;
        };
        if (mode == Mode::Reject)
            return finish(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad token"));
        Request request;
        bool first = true;
        while (stream->Read(&request)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_requestCount;
                if (m_keepRequests || first)
                    m_calls[index].requests.push_back(request);
                m_changed.notify_all();
            }
            if (!first)
                continue;
            first = false;
            for (const Response& response : responses)
                stream->Write(response);
            if (mode == Mode::EndAfterConfig)
                return finish(endStatus);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls[index].halfClosed = true;
        }
        return finish(grpc::Status::OK);
    }

private:
    int m_port = 0;
    std::unique_ptr<grpc::Server> m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Mode m_mode = Mode::Accept;
    bool m_keepRequests = true;
    size_t m_requestCount = 0;
    grpc::Status m_endStatus;
    std::vector<Response> m_responses;
    std::vector<CallRecord> m_calls;
};
