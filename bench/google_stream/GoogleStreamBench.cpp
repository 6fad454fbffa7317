// Audio writes through the streaming engine to a loopback speech service, against the same
// writes made on a plain generated stub: what the engine's locking and queue cost per write.
#include "FakeSpeechService.h"
#include "FigureReporter.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

namespace speechv1 = google::cloud::speech::v1;

/// 20 ms of 16 kHz mono 16-bit audio, the size the workflow hands over.
const QByteArray kChunk(640, '\x11');

FakeSpeechService& service() {
    static FakeSpeechService* shared = [] {
        auto* made = new FakeSpeechService;
        made->setKeepRequests(false);
        return made;
    }();
    return *shared;
}

/// The time column is µs per write; this adds the writes per second.
void reportPerWrite(benchmark::State& state) {
    state.counters["writes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineWrite(benchmark::State& state) {
    GoogleEngine engine(QStringLiteral("app"), QString());
    engine.setEndpoint(service().target(), FakeSpeechService::credentials());
    engine.start();
    for (int waited = 0; engine.state() != GoogleEngine::State::Streaming; ++waited) {
        if (waited == 5000) {
            state.SkipWithError("the loopback service did not answer");
            return;
        }
        QThread::msleep(1);
    }
    for (auto _ : state)
        engine.sendAudio(kChunk);
    reportPerWrite(state);
    engine.stop();
}
BENCHMARK(BM_EngineWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainStubWrite(benchmark::State& state) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    auto channel =
        grpc::CreateCustomChannel(service().target(), FakeSpeechService::credentials(), arguments);
    auto stub = speechv1::Speech::NewStub(channel);
    grpc::ClientContext context;
    auto stream = stub->StreamingRecognize(&context);
    speechv1::StreamingRecognizeRequest config;
    config.mutable_streaming_config()->mutable_config()->set_sample_rate_hertz(16000);
    stream->Write(config);
    speechv1::StreamingRecognizeRequest audio;
    for (auto _ : state) {
        audio.set_audio_content(kChunk.constData(), static_cast<size_t>(kChunk.size()));
        if (!stream->Write(audio))
            state.SkipWithError("write failed");
    }
    reportPerWrite(state);
    stream->WritesDone();
    stream->Finish();
}
BENCHMARK(BM_PlainStubWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

/// Prints as the console does, then the engine's time per write as a multiple of the stub's.
class RatioReporter : public benchfigures::FigureReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double engine = time("BM_EngineWrite");
        const double stub = time("BM_PlainStubWrite");
        if (engine > 0 && stub > 0)
            std::printf("us per write: engine %.2f, plain stub %.2f; engine / stub: %.2f\n", engine,
                        stub, engine / stub);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
