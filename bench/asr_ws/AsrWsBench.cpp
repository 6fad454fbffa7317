// Dictation frames built and replies parsed per second with 1280-byte chunks (40 ms of audio),
// and the cost of one signed URL against a bare OpenSSL HMAC() of the same origin.
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "util/XfUrlSigner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

namespace {

constexpr int kChunkBytes = 1280;
const QDateTime kTime(QDate(2026, 12, 14), QTime(2, 40), Qt::UTC);

XFEngine& engine() {
    static XFEngine xf(QStringLiteral("wss://iat-api.example.com/v2/iat"), QStringLiteral("app"),
                       QStringLiteral("key123"), QStringLiteral("secret456"));
    static bool built = [] {
        xf.buildParams();
        return true;
    }();
    (void)built;
    return xf;
}

void BM_XfFrameBuilt(benchmark::State& state) {
    const QByteArray chunk(kChunkBytes, '\x5a');
    XFEngine& xf = engine();
    for (auto _ : state)
        benchmark::DoNotOptimize(xf.buildFrame(chunk, 1));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_XfFrameBuilt);

void BM_XfReplyParsed(benchmark::State& state) {
    QJsonArray ws;
    for (const char* word : {"今天", "天气", "很", "好"})
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", QString::fromUtf8(word)}}}}});
    const QString reply = QString::fromUtf8(
        QJsonDocument(
            QJsonObject{
                {"code", 0},
                {"data",
                 QJsonObject{{"result", QJsonObject{{"ws", ws}, {"pgs", "rpl"}, {"ls", false}}}}}})
            .toJson(QJsonDocument::Compact));
    XFEngine& xf = engine();
    for (auto _ : state)
        xf.OnTextMessageReceived(reply);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XfReplyParsed);

double hmacMicros(const QByteArray& key, const QByteArray& origin) {
    constexpr int kRounds = 20000;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        HMAC(EVP_sha256(), key.constData(), key.size(),
             reinterpret_cast<const unsigned char*>(origin.constData()),
             static_cast<size_t>(origin.size()), out, &length);
        benchmark::DoNotOptimize(out);
    }
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - begin;
    return spent.count() / kRounds;
}

void BM_XfSignedUrl(benchmark::State& state) {
    const QString url = QStringLiteral("wss://iat-api.example.com/v2/iat");
    const QByteArray origin = XfUrlSigner::signatureOrigin(
        QStringLiteral("iat-api.example.com"), XfUrlSigner::httpDate(kTime), QStringLiteral("GET"),
        QStringLiteral("/v2/iat"));
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(XfUrlSigner::signedUrl(url, QStringLiteral("GET"),
                                                        QStringLiteral("key123"),
                                                        QStringLiteral("secret456"), kTime));
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - begin;
    const double perUrl = spent.count() / static_cast<double>(state.iterations());
    state.counters["us_per_url"] = perUrl;
    state.counters["x_openssl_hmac"] = perUrl / hmacMicros("secret456", origin);
}
BENCHMARK(BM_XfSignedUrl);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
