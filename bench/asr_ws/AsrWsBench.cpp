// Dictation frames built and replies parsed per second with 1280-byte chunks (40 ms of audio),
// and the cost of one signed URL against the same whole work (date text, origin, HMAC, both
// Base64 steps, percent-encoding, the query) written in plain C++ over OpenSSL.
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "util/XfUrlSigner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int kChunkBytes = 1280;
// A fixed UTC time, so every signed URL in the loop is identical and can be compared with the
// anchor's.
const QDateTime kTime(QDate(2026, 12, 14), QTime(2, 40), Qt::UTC);

XFEngine& engine() {
    static XFEngine xf(QStringLiteral("wss://iat-api.example.com/v2/iat"), QStringLiteral("app"),
                       QStringLiteral("key123"), QStringLiteral("secret456"));
    // A function-local static initialized by a lambda, so buildParams runs once, on the first call
    // to engine(), and later calls reuse the built engine.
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
    // Counts 1280 bytes and one item per built frame.
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_XfFrameBuilt);

void BM_XfReplyParsed(benchmark::State& state) {
    QJsonArray ws;
    for (const char* word : {"今天", "天气", "很", "好"})
        ws.append(QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", QString::fromUtf8(word)}}}}});
    // Built once before the loop as compact JSON, so the loop times only OnTextMessageReceived. It
    // holds code 0 and a result of four ws entries, each a cw array with one w word, plus pgs and
    // ls.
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

std::string base64(const unsigned char* data, size_t size) {
    // Base64 needs 4 characters per started 3-byte group, so a 32-byte HMAC-SHA256 gives 4 × 11 =
    // 44. The string is then trimmed to the count EVP_EncodeBlock returns.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string percentEncoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        // Letters, digits and - . _ ~ pass unchanged. Every other byte becomes % plus two
        // uppercase hex digits, so ',' becomes %2C, ' ' becomes %20, and Base64's '+', '/' and '='
        // become %2B, %2F and %3D.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

/// The signed URL of `url` at `seconds` (Unix time), from the URL text to the query.
std::string anchorSignedUrl(const std::string& url, const std::string& key,
                            const std::string& secret, std::time_t seconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The host runs from after "://" up to the next '/'. For the benchmark's URL that gives host
    // iat-api.example.com and path /v2/iat; with no '/', substr takes the rest as the host and the
    // path is "/".
    const size_t hostBegin = url.find("://") + 3;
    const size_t pathBegin = url.find('/', hostBegin);
    const std::string host = url.substr(hostBegin, pathBegin - hostBegin);
    const std::string path = pathBegin == std::string::npos ? "/" : url.substr(pathBegin);

    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char date[40];
    // The format is weekday, two-digit day, month abbreviation, four-digit year, hh:mm:ss and GMT.
    // That is 29 characters plus the terminator, well inside the 40-byte buffer.
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);

    // The signed text is three lines joined by \n (host, date, request line), keyed by the secret
    // with HMAC-SHA256, for which macLength comes back as 32.
    const std::string origin = "host: " + host + "\ndate: " + date + "\nGET " + path + " HTTP/1.1";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(origin.data()), origin.size(), mac, &macLength);
    const std::string text = "api_key=\"" + key +
                             "\", algorithm=\"hmac-sha256\", headers=\"host date request-line\", "
                             "signature=\"" +
                             base64(mac, macLength) + "\"";
    const std::string auth =
        base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The host goes into the query as it is. The Base64 authorization and the date, with its
    // spaces, comma and colons, are percent-encoded.
    return url + "?authorization=" + percentEncoded(auth) + "&host=" + host +
           "&date=" + percentEncoded(date);
}

void BM_XfSignedUrl(benchmark::State& state) {
    const QString url = QStringLiteral("wss://iat-api.example.com/v2/iat");
    const std::string anchorUrl = url.toStdString();
    const std::time_t seconds = kTime.toSecsSinceEpoch();
    // First checks that the program's signer gives exactly the anchor's URL, so the ratio below
    // compares the same output. On a mismatch the benchmark stops with an error.
    if (XfUrlSigner::signedUrl(url, QStringLiteral("GET"), QStringLiteral("key123"),
                               QStringLiteral("secret456"), kTime)
            .toStdString() != anchorSignedUrl(anchorUrl, "key123", "secret456", seconds)) {
        state.SkipWithError("the anchor signs a different URL");
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(XfUrlSigner::signedUrl(url, QStringLiteral("GET"),
                                                        QStringLiteral("key123"),
                                                        QStringLiteral("secret456"), kTime));
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - begin;
    // Microseconds per URL, from a steady_clock around the whole benchmark loop divided by its
    // iteration count.
    const double perUrl = spent.count() / static_cast<double>(state.iterations());

    constexpr int kAnchorRounds = 20000;
    const auto anchorBegin = std::chrono::steady_clock::now();
    for (int i = 0; i < kAnchorRounds; ++i)
        benchmark::DoNotOptimize(anchorSignedUrl(anchorUrl, "key123", "secret456", seconds));
    const std::chrono::duration<double, std::micro> anchorSpent =
        std::chrono::steady_clock::now() - anchorBegin;
    state.counters["us_per_url"] = perUrl;
    // The anchor runs a fixed 20,000 times after the benchmark loop. If ours takes 6 µs and the
    // anchor 2 µs per URL, x_plain_openssl is 3.0.
    state.counters["x_plain_openssl"] = perUrl / (anchorSpent.count() / kAnchorRounds);
}
BENCHMARK(BM_XfSignedUrl);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Exits with code 1 on any command-line argument the benchmark library did not take.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
