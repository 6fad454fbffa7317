// The cost of reading a 1 MiB chunked reply body by how its sender cuts it and how it arrives:
// chunks of 4096 bytes and of 1 byte, fed to the reader in reads of 64 KiB (what a socket hands
// over at a time), the 1-byte chunks also in reads of 256 KiB and of 1 byte. Rounds interleave
// the cases after one unrecorded round; the lines give min and median, and ratios of medians:
// 1-byte chunks against 4096-byte ones (the parser's own cost per chunk, two elements per body
// byte), and 256 KiB reads against 64 KiB reads of the same 1-byte chunks, which a cost linear
// in the bytes keeps near 1 (goal <= 1.5x; a cost growing with the square of a read's size
// gives 4).
//
// Run: bench_reply_reader [--rounds N] (default 7 rounds).

#include "RoundFigures.h"

#include "Http/HttpReplyReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using roundfigures::argument;
using roundfigures::median;

namespace {

constexpr int kMiB = 1024 * 1024;

QByteArray chunkedReply(int chunk, int bodyBytes) {
    QByteArray reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray size = QByteArray::number(chunk, 16) + "\r\n";
    for (int at = 0; at < bodyBytes; at += chunk) {
        reply += size;
        reply += QByteArray(chunk, char('a' + (at / chunk) % 26));
        reply += "\r\n";
    }
    return reply + "0\r\n\r\n";
}

/// Milliseconds to read `reply` in reads of `read` bytes; -1 when it does not read whole.
double readMs(const QByteArray& reply, int bodyBytes, int read) {
    Server::HttpReplyReader::Limits limits;
    limits.maxBodyBytes = 4 * kMiB;
    Server::HttpReplyReader reader(limits);
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < reply.size(); at += read)
        reader.feed(reply.constData() + at, std::min(read, int(reply.size()) - at));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return reader.state() == Server::HttpReplyReader::State::Done &&
                   reader.body().size() == bodyBytes
               ? ms
               : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argument(app.arguments(), "--rounds", "7").toInt());
    struct Case {
        const char* name;
        QByteArray reply;
        int bodyBytes;
        int read;
        std::vector<double> ms;
    };
    std::vector<Case> cases = {
        {"1 MiB, 4096-byte chunks, 64 KiB reads", chunkedReply(4096, kMiB), kMiB, 64 * 1024, {}},
        {"1 MiB, 1-byte chunks, 64 KiB reads", chunkedReply(1, kMiB), kMiB, 64 * 1024, {}},
        {"1 MiB, 1-byte chunks, 256 KiB reads", chunkedReply(1, kMiB), kMiB, 256 * 1024, {}},
        {"1 MiB, 1-byte chunks, 1-byte reads", chunkedReply(1, kMiB), kMiB, 1, {}},
    };
    for (int round = 0; round <= rounds; ++round) {
        for (Case& c : cases) {
            const double ms = readMs(c.reply, c.bodyBytes, c.read);
            if (ms < 0) {
                std::fprintf(stderr, "%s: the reply did not read whole\n", c.name);
                return 1;
            }
            if (round > 0)
                c.ms.push_back(ms);
        }
    }
    for (const Case& c : cases)
        std::printf("%-38s min %9.2f ms  median %9.2f ms\n", c.name,
                    *std::min_element(c.ms.begin(), c.ms.end()), median(c.ms));
    std::printf("1-byte / 4096-byte chunks (1 MiB): %.1fx median\n",
                median(cases[1].ms) / median(cases[0].ms));
    std::printf("256 KiB / 64 KiB reads (1-byte chunks): %.2fx median (goal <= 1.5x)\n",
                median(cases[2].ms) / median(cases[1].ms));
    std::printf("1-byte reads / 64 KiB reads (1 MiB of 1-byte chunks): %.2fx median\n",
                median(cases[3].ms) / median(cases[1].ms));
    return 0;
}
