/*
 * Drives HttpClient downloads and uploads against a local RecordingHttpServer. The tests check
 * progress reports, interceptor events, files on disk and the multipart bodies the server
 * received. RecordingInterceptor appends event strings to the fixture's events list and counts
 * live instances in a static alive counter; comparing that counter to 0 checks that the client
 * released its interceptor. parseMultipart splits a recorded body into parts, so tests can compare
 * each part's Content-Disposition and body. Each test gets a fresh QTemporaryDir for download
 * targets and upload sources.
 */
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"
#include "support/RecordingInterceptor.h"
#include "support/TestSupport.h"

#include "orm/http/HttpClient.h"
#include "support/DataFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace HttpRequest;
using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::RecordingInterceptor;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

// disposition holds the Content-Disposition value without the header name; body holds the raw
// bytes of the part.
struct Part {
    QByteArray disposition;
    QByteArray body;
};

/// The parts of a multipart/form-data body, split at the boundary its content type names.
QList<Part> parseMultipart(const RecordedRequest& request) {
    // Accepts a quoted or unquoted boundary and stops at a quote or semicolon. For example,
    // boundary="abc" captures abc.
    const QRegularExpression boundaryRx(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryRx.match(QString::fromLatin1(request.header("Content-Type")));
    // With no boundary, an empty list comes back, so the callers' size assertions fail instead of
    // reading garbage.
    if (!match.hasMatch())
        return {};
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    QList<Part> parts;
    int pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        const int start = pos + delimiter.size();
        // The closing delimiter is the delimiter followed by "--", e.g. "--abc--", and it ends the
        // scan.
        if (request.body.mid(start, 2) == "--")
            break;
        const int next = request.body.indexOf(delimiter, start);
        // If no further delimiter appears, the body is truncated; the parts found so far are
        // returned.
        if (next < 0)
            break;
        // "\r\n" headers "\r\n\r\n" body "\r\n"
        const QByteArray chunk = request.body.mid(start + 2, next - start - 4);
        const int split = chunk.indexOf("\r\n\r\n");
        Part part;
        // Lines split on '\n' keep their trailing '\r', which trimmed() then removes. The header
        // name is matched case-insensitively.
        for (const QByteArray& line : chunk.left(split).split('\n')) {
            if (line.toLower().startsWith("content-disposition:"))
                part.disposition = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // The body starts after the 4-byte blank line that ends the part headers.
        part.body = chunk.mid(split + 4);
        parts.append(part);
        pos = next;
    }
    return parts;
}

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        // alive is static, so it is reset to let each test count from zero.
        RecordingInterceptor::alive = 0;
        ASSERT_TRUE(dir.isValid());
    }

    // Returns the result of waitUntil, which the tests assert, so a missing event fails the test
    // instead of hanging it.
    bool waitForEvent(const QString& event) {
        return testsupport::waitUntil([&] { return events.contains(event); });
    }

    RecordingHttpServer server;
    QTemporaryDir dir;
    testsupport::DataFiles files{dir.path()};
    QStringList events;
};

// The server holds each part until sendNextPart is called, so progress fires exactly three times.
// total is the Content-Length, 30 = 10+12+8, or 0 when chunked. The sum of the received values
// equals the file size, so each report carries that chunk's bytes, not a running count.
TEST_F(HttpTransferTest, DownloadReportsEachChunkWithOneTotal) {
    const struct {
        const char* name;
        ScriptedReply::Framing framing;
        int expectedTotal;
    } cases[] = {
        {"with Content-Length", ScriptedReply::Framing::ContentLength, 30},
        {"chunked, no Content-Length", ScriptedReply::Framing::Chunked, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.setHandler([&](const RecordedRequest&) {
            ScriptedReply reply;
            reply.parts = {QByteArray(10, 'a'), QByteArray(12, 'b'), QByteArray(8, 'c')};
            reply.framing = c.framing;
            reply.holdParts = true;
            return reply;
        });
        const QString target = dir.filePath("download.bin");
        QList<QPair<qint64, qint64>> progress;
        HttpClient client(server.url("/file"));
        client.setInterceptor(new RecordingInterceptor(&events));
        // The next part goes out only once this one has arrived: three chunks, always.
        client.download(target, [&](qint64 total, qint64 received) {
            progress.append({total, received});
            // singleShot with 0 defers sendNextPart to the event loop, so the server is not driven
            // from inside the progress callback.
            QTimer::singleShot(0, &server, [&] { server.sendNextPart(); });
        });
        ASSERT_TRUE(waitForEvent("complete"));
        EXPECT_EQ(events, QStringList({"success:下载完成", "complete"}));
        ASSERT_EQ(progress.size(), 3);
        qint64 sum = 0;
        for (const auto& p : progress) {
            EXPECT_EQ(p.first, c.expectedTotal);
            sum += p.second;
        }
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(sum, file.size());
        EXPECT_EQ(file.readAll(), QByteArray(10, 'a') + QByteArray(12, 'b') + QByteArray(8, 'c'));
    }
    // Every interceptor from both cases must have been released by now.
    EXPECT_EQ(RecordingInterceptor::alive, 0);
}

// download must keep a complete callback set earlier and run it only after the file is closed, so
// reading the file then shows all of it. The expected list holds the caller's entry but no
// "complete" from the interceptor.
TEST_F(HttpTransferTest, DownloadKeepsTheCallersCompletionAndRunsItAfterTheFileIsClosed) {
    server.setHandler([](const RecordedRequest&) { return ScriptedReply::text("complete file"); });
    const QString target = dir.filePath("kept.txt");
    QByteArray seenAtCompletion;
    HttpClient client(server.url("/file"));
    client.setInterceptor(new RecordingInterceptor(&events));
    client.complete([&] {
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        seenAtCompletion = file.readAll();
        events << "caller complete";
    });
    client.download(target, [](qint64, qint64) {});
    ASSERT_TRUE(waitForEvent("caller complete"));
    EXPECT_EQ(seenAtCompletion, "complete file");
    EXPECT_EQ(events, QStringList({"success:下载完成", "caller complete"}));
}

TEST_F(HttpTransferTest, AbortEndsTheDownloadAsAFailureAndKeepsThePartialFile) {
    server.setHandler([](const RecordedRequest&) {
        ScriptedReply reply;
        reply.parts = {QByteArray("first part;"), QByteArray("never sent")};
        reply.holdParts = true;
        return reply;
    });
    const QString target = dir.filePath("partial.bin");
    HttpClient client(server.url("/big"));
    client.setInterceptor(new RecordingInterceptor(&events));
    client.download(target,
                    [&](qint64, qint64) { QTimer::singleShot(0, [&] { client.abort(); }); });
    ASSERT_TRUE(waitForEvent("complete"));
    // An aborted download ends as a fail carrying the OperationCanceledError value, followed by
    // complete. The bytes already written stay in the file.
    EXPECT_EQ(
        events,
        QStringList({QStringLiteral("fail:下载完成:%1").arg(QNetworkReply::OperationCanceledError),
                     "complete"}));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "first part;");

    // A second abort after the end must add no events and must not disturb release of the
    // interceptor.
    client.abort(); // after the end: changes nothing
    EXPECT_EQ(RecordingInterceptor::alive, 0);
}

// Opening the target fails because its folder does not exist. This yields a single fail event with
// -1 and no complete event, which is why the test waits on alive instead. No request reaches the
// server.
TEST_F(HttpTransferTest, UnwritableTargetFailsWithoutARequest) {
    const QString target = dir.filePath("missing-folder/file.bin");
    HttpClient client(server.url("/file"));
    client.setInterceptor(new RecordingInterceptor(&events));
    client.download(target, [](qint64, qint64) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return RecordingInterceptor::alive == 0; }));
    EXPECT_EQ(events, QStringList({"fail:[错误] 打开文件出错: " + target + ":-1"}));
    EXPECT_TRUE(server.requests.isEmpty());
}

// 3000000000 is above the 32-bit signed limit of 2147483647, so the total must travel as qint64
// untruncated. The abort only ends the held transfer after the first report.
TEST_F(HttpTransferTest, ATotalBeyondTwoGibibytesReachesTheProgress) {
    ScriptedReply reply;
    reply.headers << qMakePair(QByteArray("Content-Length"), QByteArray("3000000000"));
    reply.parts = {QByteArray("first part;"), QByteArray("never sent")};
    reply.holdParts = true;
    server.setHandler([&](const RecordedRequest&) { return reply; });
    QList<qint64> totals;
    HttpClient client(server.url("/huge"));
    client.setInterceptor(new RecordingInterceptor(&events));
    client.download(dir.filePath("huge.bin"), [&](qint64 total, qint64) {
        totals << total;
        QTimer::singleShot(0, [&] { client.abort(); });
    });
    ASSERT_TRUE(waitForEvent("complete"));
    ASSERT_FALSE(totals.isEmpty());
    EXPECT_EQ(totals.first(), Q_INT64_C(3000000000));
}

// Each case expects the failed write to produce a fail event carrying the target and -1, followed
// by complete, or with no interceptor just the removal. No progress is reported and the link is
// removed.
TEST_F(HttpTransferTest, AWriteTheFileRefusesFailsTheDownloadAndRemovesTheFile) {
    // A link to /dev/full: it opens, and every write fails as on a full disk. Removing the
    // file removes the link only.
    const struct {
        const char* name;
        ScriptedReply::Framing framing;
        bool withInterceptor;
    } cases[] = {
        {"with Content-Length", ScriptedReply::Framing::ContentLength, true},
        {"chunked", ScriptedReply::Framing::Chunked, true},
        {"no interceptor", ScriptedReply::Framing::ContentLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.setHandler([&](const RecordedRequest&) {
            ScriptedReply reply;
            reply.parts = {QByteArray(4096, 'a'), QByteArray(4096, 'b')};
            reply.framing = c.framing;
            return reply;
        });
        const QString target = dir.filePath("full.bin");
        // QFile::link fails when the target already exists, so each case relies on the previous
        // case having removed the link.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), target));
        int chunks = 0;
        {
            // The client leaves scope before the wait, yet the failure must still be handled and
            // the file removed.
            HttpClient client(server.url("/file"));
            if (c.withInterceptor)
                client.setInterceptor(new RecordingInterceptor(&events));
            client.download(target, [&](qint64, qint64) { ++chunks; });
        }
        if (c.withInterceptor) {
            ASSERT_TRUE(waitForEvent("complete"));
            ASSERT_EQ(events.size(), 2);
            EXPECT_TRUE(events[0].startsWith("fail:[错误] 写文件出错: " + target))
                << events[0].toStdString();
            EXPECT_TRUE(events[0].endsWith(":-1")) << events[0].toStdString();
        } else {
            // With no interceptor there are no events to wait for, so the test waits until the
            // link itself is gone.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return !QFileInfo(target).isSymLink() && !QFile::exists(target); }));
        }
        EXPECT_EQ(chunks, 0) << "no progress for bytes that were not written";
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    }
    EXPECT_EQ(RecordingInterceptor::alive, 0);
}

// The part name follows the number of paths given, not the number of readable parts. One path
// gives "file"; two paths give "files" even when one is empty and skipped. No path sends a single
// "file" part named "no-name" whose body is the data argument, possibly empty.
TEST_F(HttpTransferTest, UploadNamesItsPartsByTheNumberOfPaths) {
    const QString one = files.write("one.txt", "ONE");
    const QString two = files.write("two.txt", "TWO");
    const struct {
        const char* name;
        QStringList paths;
        QByteArray data;
        QList<QByteArray> dispositions;
        QList<QByteArray> bodies;
    } cases[] = {
        {"one path",
         {one},
         {},
         {"form-data; name=\"file\"; filename=\"" + one.toUtf8() + "\""},
         {"ONE"}},
        {"two paths",
         {one, two},
         {},
         {"form-data; name=\"files\"; filename=\"" + one.toUtf8() + "\"",
          "form-data; name=\"files\"; filename=\"" + two.toUtf8() + "\""},
         {"ONE", "TWO"}},
        {"an empty and a real path",
         {QString(), two},
         {},
         {"form-data; name=\"files\"; filename=\"" + two.toUtf8() + "\""},
         {"TWO"}},
        {"no path, empty data", {}, {}, {"form-data; name=\"file\"; filename=\"no-name\""}, {""}},
        {"no path, data",
         {},
         "raw bytes",
         {"form-data; name=\"file\"; filename=\"no-name\""},
         {"raw bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.requests.clear();
        {
            HttpClient client(server.url("/up"));
            client.setInterceptor(new RecordingInterceptor(&events));
            client.upload(c.paths, c.data);
        }
        ASSERT_TRUE(waitForEvent("complete"));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].method, "POST");
        EXPECT_TRUE(server.requests[0].header("Content-Type").startsWith("multipart/form-data"));
        const QList<Part> parts = parseMultipart(server.requests[0]);
        ASSERT_EQ(parts.size(), c.dispositions.size());
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].disposition, c.dispositions[i]);
            EXPECT_EQ(parts[i].body, c.bodies[i]);
        }
    }
}

TEST_F(HttpTransferTest, UploadSendsFormPairsFirstAndTheUrlPairsInTheUrl) {
    const QString file = files.write("photo.png", "PNG");
    {
        HttpClient client(server.url("/up"));
        // param goes into the URL query, while formParam pairs become text parts placed before the
        // file part in call order.
        client.param("k", "v").formParam("a", "1").formParam("b", "2");
        client.setInterceptor(new RecordingInterceptor(&events));
        client.upload(file);
    }
    ASSERT_TRUE(waitForEvent("complete"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].target, "/up?k=v");
    const QList<Part> parts = parseMultipart(server.requests[0]);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].disposition, "form-data; name=\"a\"");
    EXPECT_EQ(parts[0].body, "1");
    EXPECT_EQ(parts[1].disposition, "form-data; name=\"b\"");
    // Only the file part's body is checked; its disposition follows the rules of the previous
    // test.
    EXPECT_EQ(parts[2].body, "PNG");
}

// One unreadable path stops the whole upload: a single fail event naming the missing path with -1,
// and no request, not even for the readable file.
TEST_F(HttpTransferTest, UploadWithAnUnreadableFileSendsNothing) {
    const QString one = files.write("one.txt", "ONE");
    const QString missing = dir.filePath("missing.txt");
    {
        HttpClient client(server.url("/up"));
        client.setInterceptor(new RecordingInterceptor(&events));
        client.upload(QStringList{one, missing});
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return RecordingInterceptor::alive == 0; }));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith("fail:打开文件失败[")) << events[0].toStdString();
    EXPECT_TRUE(events[0].endsWith("]: " + missing + ":-1")) << events[0].toStdString();
    EXPECT_TRUE(server.requests.isEmpty());
}

// A quote in the file name is escaped with a backslash, and CR and LF are dropped, so the part
// header stays one line. The filename sent is the full path.
TEST_F(HttpTransferTest, UploadFileNameCannotBreakThePartHeader) {
    const struct {
        const char* name;
        QString fileName;
        QByteArray expectedName;
    } cases[] = {
        {"quote", QStringLiteral("say\"hi\".txt"), "say\\\"hi\\\".txt"},
        {"line break", QStringLiteral("two\r\nlines.txt"), "twolines.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.requests.clear();
        const QString path = files.write(c.fileName, "DATA");
        {
            HttpClient client(server.url("/up"));
            client.setInterceptor(new RecordingInterceptor(&events));
            client.upload(path);
        }
        ASSERT_TRUE(waitForEvent("complete"));
        ASSERT_EQ(server.requests.size(), 1);
        const QList<Part> parts = parseMultipart(server.requests[0]);
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0].disposition, "form-data; name=\"file\"; filename=\"" +
                                            dir.path().toUtf8() + "/" + c.expectedName + "\"");
        EXPECT_EQ(parts[0].body, "DATA");
    }
}

} // namespace
