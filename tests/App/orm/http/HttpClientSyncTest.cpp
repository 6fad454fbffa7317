/*
 * Drives the blocking HttpClientSync against a RecordingHttpServer that stores every request it
 * receives. Each test builds a client on the server's URL, sets pairs, authorization or a file,
 * calls one verb, then checks the returned body and the recorded target, headers and body. The
 * fixture clears the captured log and provides a temporary directory, which DataFiles fills with
 * upload inputs. The tests cover query order, content-type switching, error replies, when the user
 * is told of a failed connection, upload filtering, download results and masking of values in the
 * log.
 */
#include "support/LogCapture.h"
#include "support/LoopbackPort.h"
#include "support/ModalBoxes.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"

#include "orm/http/HttpClientSync.h"
#include "support/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace HttpRequest;
using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

// Log text the connection-failure test expects once the app is active, and not before.
const QString kRefusedText = QStringLiteral("服务器拒绝了请求, 或者服务还没有开始! ");

class HttpClientSyncTest : public ::testing::Test {
protected:
    // Clearing keeps earlier tests' lines out of matching(). A temporary directory that could not
    // be created stops the test, since files writes into it.
    void SetUp() override {
        LogCapture::instance().clear();
        ASSERT_TRUE(dir.isValid());
    }

    RecordingHttpServer server;
    QTemporaryDir dir;
    // Declared after dir, and members initialise in declaration order, so dir exists before files
    // receives its path.
    testsupport::DataFiles files{dir.path()};
};

// Without authorization, GET puts form pairs into the query after any URL pair and still sends the
// form content type.
TEST_F(HttpClientSyncTest, GetPutsUrlPairsBeforeFormPairs) {
    const struct {
        const char* name;
        bool withUrlPair;
        QByteArray target;
    } cases[] = {
        {"form pairs only", false, "/p?a=1&b=2"},
        {"URL pair and form pairs", true, "/p?x=1&a=1&b=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        HttpClientSync client(server.url(""));
        if (c.withUrlPair)
            client.param("x", 1);
        client.formParam("a", 1);
        client.formParam("b", 2);
        EXPECT_EQ(client.Get("/p", false), "ok");
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].target, c.target);
        EXPECT_EQ(server.requests[0].header("Content-Type"),
                  "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_FALSE(server.requests[0].hasHeader("Authorization"));
    }
}

// Once authorization is set, all three verbs send it and switch to the JSON content type. Post
// still sends its form pairs as u=1, and PostEmpty sends an empty JSON object.
TEST_F(HttpClientSyncTest, AuthorizationSwitchesTheContentTypeToJson) {
    HttpClientSync client(server.url(""));
    client.setAuthorization("bearer abc");
    client.Get("/g", true);
    client.formParam("u", "1");
    client.Post("/p", false);
    EXPECT_TRUE(client.PostEmpty("/e"));
    ASSERT_EQ(server.requests.size(), 3);
    for (const RecordedRequest& request : server.requests) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.header("Authorization"), "bearer abc");
        EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(server.requests[1].body, "u=1");
    EXPECT_EQ(server.requests[2].body, "{}");
}

// On a 404, Get returns the error body, Post returns nothing and PostEmpty reports false.
TEST_F(HttpClientSyncTest, GetReturnsTheErrorBodyAndPostReturnsNothing) {
    server.setHandler([](const RecordedRequest&) { return ScriptedReply::text("gone", 404); });
    HttpClientSync client(server.url(""));
    EXPECT_EQ(client.Get("/missing", false), "gone");
    EXPECT_TRUE(client.Post("/missing", false).isEmpty());
    EXPECT_FALSE(client.PostEmpty("/missing"));
}

TEST_F(HttpClientSyncTest, UnreachableServerIsToldToTheUserOnlyWhileTheAppIsActive) {
    // No window has been active yet in this process: the application is in the background.
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // freeLoopbackPort supplies a port with nothing listening, so every connection fails.
    HttpClientSync client(
        QStringLiteral("http://127.0.0.1:%1").arg(testsupport::freeLoopbackPort()));
    // In the background the failure gives an empty body and logs no refusal text.
    EXPECT_TRUE(client.Post("/p", false).isEmpty());
    EXPECT_TRUE(LogCapture::instance().matching(kRefusedText).isEmpty());

    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    LogCapture::instance().clear();
    // The dismisser must close exactly one modal box, which is the one raised while the app is
    // active.
    testsupport::ModalDismisser dismisser;
    EXPECT_TRUE(client.Post("/p", false).isEmpty());
    EXPECT_EQ(LogCapture::instance().matching(kRefusedText).size(), 1);
    EXPECT_EQ(dismisser.dismissed(), 1);
}

// Only known suffixes are sent, and the suffix match ignores case, so JPG maps to image/jpeg. An
// unknown suffix or a missing file sends nothing and returns an empty result.
TEST_F(HttpClientSyncTest, UploadFileSendsKnownTypesOnlyAndOnlyReadableFiles) {
    const struct {
        const char* name;
        QString path;
        bool sent;
        QByteArray contentType;
    } cases[] = {
        {"upper-case JPG", files.write("photo.JPG", "FILEDATA"), true, "image/jpeg; charset=utf-8"},
        {"mp4", files.write("clip.mp4", "FILEDATA"), true, "video/mpeg4; charset=utf-8"},
        {"unknown suffix", files.write("notes.txt", "FILEDATA"), false, {}},
        {"unreadable file", dir.filePath("absent.png"), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        HttpClientSync client(server.url(""));
        const QByteArray result = client.UploadFile("/up", c.path, QByteArray());
        ASSERT_EQ(server.requests.size(), c.sent ? 1 : 0);
        EXPECT_EQ(result, c.sent ? "ok" : "");
        if (!c.sent)
            continue;
        const RecordedRequest& request = server.requests[0];
        // Even with an empty query, the target ends in a bare question mark.
        EXPECT_EQ(request.target, "/up?");
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_TRUE(request.body.contains("Content-Type: " + c.contentType));
        const QByteArray name = QFileInfo(c.path).fileName().toUtf8();
        // The multipart part uses the file's base name as both name and filename.
        EXPECT_TRUE(request.body.contains("name=\"" + name + "\"; filename=\"" + name + "\""));
        EXPECT_TRUE(request.body.contains("FILEDATA"));
    }
}

TEST_F(HttpClientSyncTest, UploadFileAppendsTheQuery) {
    HttpClientSync client(server.url(""));
    client.UploadFile("/up", files.write("a.png", "FILEDATA"), "id=7");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].target, "/up?id=7");
}

// DownloadFile is true only for a success status. The query is appended after a question mark only
// when it is non-empty, and no file lands in the test directory.
TEST_F(HttpClientSyncTest, DownloadFileReportsSuccessOnly) {
    server.setHandler([](const RecordedRequest& r) {
        return r.target.startsWith("/there") ? ScriptedReply::text("content")
                                             : ScriptedReply::text("no", 404);
    });
    HttpClientSync client(server.url(""));
    EXPECT_TRUE(client.DownloadFile("/there", "v=1"));
    EXPECT_FALSE(client.DownloadFile("/elsewhere", QByteArray()));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].target, "/there?v=1");
    EXPECT_EQ(server.requests[1].target, "/elsewhere");
    EXPECT_TRUE(dir.isValid());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0) << "nothing is stored";
}

// Neither the URL pair value nor the form pair value may appear in the log, while the Url: line
// still must.
TEST_F(HttpClientSyncTest, PairsAreMaskedInTheLog) {
    HttpClientSync client(server.url(""));
    client.param("token", "T0K");
    client.formParam("password", "PW9");
    client.Get("/p", false);
    client.Post("/p", false);
    const QString log = LogCapture::instance().lines().join('\n');
    EXPECT_FALSE(log.contains("T0K"));
    EXPECT_FALSE(log.contains("PW9"));
    EXPECT_TRUE(log.contains("Url: "));
}

} // namespace
