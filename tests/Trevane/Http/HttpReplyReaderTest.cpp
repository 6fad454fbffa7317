#include "Http/HttpReplyReader.h"

#include <gtest/gtest.h>

#include <string>

using Server::HttpReplyReader;
using State = HttpReplyReader::State;

namespace {

/// What a reader made of a reply, fed in pieces of `piece` bytes (0: the whole reply at once).
struct Outcome {
    State state;
    int status;
    QByteArray body;
    QString error;
};

Outcome readInPieces(const QByteArray& reply, int piece, HttpReplyReader::Limits limits) {
    HttpReplyReader reader(limits);
    const int step = piece > 0 ? piece : int(reply.size());
    for (int at = 0; at < reply.size() && reader.state() == State::Reading; at += step)
        reader.feed(reply.constData() + at, qMin<qint64>(step, reply.size() - at));
    return {reader.state(), reader.status(), reader.body(), reader.error()};
}

QByteArray chunkedHead() {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
}

/// A body of `size` bytes sent as chunks of one byte each.
QByteArray oneByteChunks(int size, QByteArray* body) {
    QByteArray reply = chunkedHead();
    reply.reserve(reply.size() + size * 6 + 5);
    for (int i = 0; i < size; ++i) {
        const char c = char('a' + i % 26);
        body->append(c);
        reply.append("1\r\n");
        reply.append(c);
        reply.append("\r\n");
    }
    reply.append("0\r\n\r\n");
    return reply;
}

} // namespace

// Every line after the head (a chunk's size line with its extensions, the trailer section) is
// held to the head limit whether it arrives in one read or cut into many, and a reply whose
// lines stay within it reads the same either way.
TEST(HttpReplyReaderTest, LinesAfterTheHeadMeetTheHeadLimitHoweverTheyAreCut) {
    HttpReplyReader::Limits limits;
    limits.maxHeadBytes = 64 * 1024;
    const QByteArray longTrailer =
        chunkedHead() + "3\r\nabc\r\n0\r\nx-long: " + QByteArray(100 * 1024, 't') + "\r\n\r\n";
    const QByteArray longExtension =
        chunkedHead() + "3;ext=" + QByteArray(100 * 1024, 'e') + "\r\nabc\r\n0\r\n\r\n";
    const QByteArray shortTrailer =
        chunkedHead() + "3\r\nabc\r\n0\r\nx-short: " + QByteArray(1000, 't') + "\r\n\r\n";
    struct Row {
        const char* name;
        QByteArray reply;
        State expected;
    };
    const Row rows[] = {
        {"a 100 KiB trailer", longTrailer, State::Invalid},
        {"a 100 KiB chunk extension", longExtension, State::Invalid},
        {"a short trailer", shortTrailer, State::Done},
    };
    for (const Row& row : rows) {
        for (int piece : {0, 1, 7, 4096}) {
            const Outcome outcome = readInPieces(row.reply, piece, limits);
            EXPECT_EQ(outcome.state, row.expected)
                << row.name << ", pieces of " << piece << ": " << outcome.error.toStdString();
            if (row.expected == State::Done)
                EXPECT_EQ(outcome.body, "abc") << row.name << ", pieces of " << piece;
            else
                EXPECT_TRUE(outcome.error.contains("line of the reply runs past 65536 bytes"))
                    << row.name << ", pieces of " << piece << ": " << outcome.error.toStdString();
        }
    }
}

TEST(HttpReplyReaderTest, AMegabyteOfOneByteChunksReadsTheSameWholeAndByteByByte) {
    HttpReplyReader::Limits limits;
    limits.maxBodyBytes = 2 * 1024 * 1024;
    QByteArray body;
    const QByteArray reply = oneByteChunks(1024 * 1024, &body);
    for (int piece : {0, 1, 4096}) {
        const Outcome outcome = readInPieces(reply, piece, limits);
        ASSERT_EQ(outcome.state, State::Done)
            << "pieces of " << piece << ": " << outcome.error.toStdString();
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(outcome.body.size(), body.size()) << "pieces of " << piece;
        EXPECT_TRUE(outcome.body == body) << "pieces of " << piece;
    }
}
