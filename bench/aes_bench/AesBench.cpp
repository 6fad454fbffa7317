// Throughput of the program's AES-192 ECB against OpenSSL's, and stored-string calls per second.
#include "util/AppHelper.h"
#include "util/QAESEncryption.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>

namespace {

// One mebibyte (1,048,576 bytes) is the input size of every benchmark here. It is a multiple of 4,
// so randomBytes fills all of it, and a multiple of the 16-byte AES block.
constexpr int kBufferBytes = 1 << 20;

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    // fillRange writes n / 4 whole 32-bit words, so only a multiple of 4 is filled completely (24
    // bytes gives 6 words). Any trailing 1 to 3 bytes stay zero.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(out.data()), n / 4);
    return out;
}

const QByteArray& key24() {
    // Made once on first use, so every benchmark and evpEncrypt encrypt with the same 24-byte key,
    // the AES-192 key size.
    static const QByteArray key = randomBytes(24);
    return key;
}

const QByteArray& plainBuffer() {
    static const QByteArray plain = randomBytes(kBufferBytes);
    return plain;
}

QByteArray evpEncrypt(const QByteArray& plain) {
    // A fresh context is made and freed on each call, so OpenSSL's context setup and teardown
    // count in every timed iteration.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_192_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key24().constData()), nullptr);
    // One spare block is needed because EVP padding is on by default. For the 1,048,576-byte
    // buffer, Update writes 1,048,576 bytes and Final adds a full 16-byte padding block, so len +
    // tail is 1,048,592.
    QByteArray out(plain.size() + 16, '\0');
    int len = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(len + tail);
    return out;
}

void BM_QAesEncode192Ecb(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(aesEncrypt(plainBuffer(), key24()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_QAesEncode192Ecb)->Unit(benchmark::kMillisecond);

void BM_QAesDecode192Ecb(benchmark::State& state) {
    // Encrypted once before the loop, so only decryption is timed.
    const QByteArray cipher = aesEncrypt(plainBuffer(), key24());
    for (auto _ : state)
        benchmark::DoNotOptimize(aesDecrypt(cipher, key24()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_QAesDecode192Ecb)->Unit(benchmark::kMillisecond);

void BM_EvpEncode192Ecb(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(evpEncrypt(plainBuffer()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_EvpEncode192Ecb)->Unit(benchmark::kMillisecond);

// Both ciphers over the same buffer in each iteration; "ratio" is OpenSSL's time over ours
// (1.0: as fast as OpenSSL).
void BM_QAesToEvpRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(aesEncrypt(plainBuffer(), key24()));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(evpEncrypt(plainBuffer()));
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // Megabytes here are decimal. For example, 10 iterations give 10 × 1,048,576 / 1e6 ≈ 10.49 MB;
    // with 0.02 s for ours and 0.01 s for OpenSSL's, qaes_MBps ≈ 524, evp_MBps ≈ 1049 and ratio is
    // 0.5.
    const double megabytes = double(state.iterations()) * kBufferBytes / 1e6;
    state.counters["qaes_MBps"] = megabytes / ours;
    state.counters["evp_MBps"] = megabytes / theirs;
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_QAesToEvpRatio)->Unit(benchmark::kMillisecond);

void BM_EncryptString(benchmark::State& state) {
    const QString plain = QStringLiteral(R"({"appKey":"0123456789","appSecret":"abcdefghij"})");
    for (auto _ : state)
        benchmark::DoNotOptimize(AppHelper::encryptString(plain));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncryptString);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
