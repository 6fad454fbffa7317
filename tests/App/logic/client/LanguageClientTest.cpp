/*
 * Checks that each LanguageClient request reaches a local HTTP server with the expected verb, path
 * under /api/, query items and JSON body, and that the raw reply or a failure comes back through
 * the RawHttpInterceptor the call returns. HttpFixture runs the server and points the app-server
 * setting at it, and the fixture's handler answers every request with one fixed JSON text. The
 * singleton LanguageClient::instance() is used throughout, with callbacks attached to the returned
 * interceptor before the wait helpers are polled.
 */
#include "support/HttpFixture.h"

#include "config/Configurations.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using HttpRequest::RawHttpInterceptor;
using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;

namespace {

using Query = QList<QPair<QString, QString>>;
// Application id the client puts into every UI-language and page-language request; compared
// exactly as written.
const QString kAppId = QStringLiteral("Pelorin-H5-MorvaneTavrel-Destop");

// One table row: call issues the request and returns its interceptor, and method, path and query
// are compared with what the server recorded.
struct RequestCase {
    const char* name;
    std::function<RawHttpInterceptor*(LanguageClient&)> call;
    const char* method;
    const char* path;
    Query query;
    /// Empty: the request has no body.
    QJsonObject body;
};

class LanguageClientTest : public ::testing::Test {
protected:
    // Every request gets a success reply with the same JSON text, so the test can check that this
    // text reaches success() unchanged.
    void SetUp() override {
        fixture.server.setHandler([](const RecordedRequest&) {
            return ScriptedReply::text("{\"rc\":\"0\",\"data\":{\"x\":1}}");
        });
    }

    HttpFixture fixture;
};

// Two addressing forms are covered. vid and pid go out as "0x" plus four lowercase hex digits
// (0x4D8 becomes 0x04d8, 0xF becomes 0x000f) with an empty uuid and type "0"; a uuid goes with vid
// and pid "0" and type "1". GET requests carry everything in the query and no body; POST requests
// carry a JSON body and no query.
TEST_F(LanguageClientTest, EachOperationSendsItsVerbPathItemsAndBody) {
    const RequestCase cases[] = {
        {"get with a path format",
         [](LanguageClient& c) {
             // %1 stands for the root, which already ends in /api/; the & in the tenant name must
             // arrive as part of one query value.
             return c.get(QStringLiteral("%1api-product/customerProduct/productsByTenantName"),
                          {{QStringLiteral("tenantName"), QStringLiteral("acme & co")}});
         },
         "GET",
         "/api/api-product/customerProduct/productsByTenantName",
         {{"tenantName", "acme & co"}},
         {}},
        {"project setting by vid and pid",
         [](LanguageClient& c) { return c.requestProjectSetting(0x4D8, 0xF, 12); },
         "GET",
         "/api/api-product/projectSetting/jsonForDeskTop",
         {{"vid", "0x04d8"}, {"pid", "0x000f"}, {"uuid", ""}, {"type", "0"}, {"model", "12"}},
         {}},
        {"project setting by uuid",
         [](LanguageClient& c) { return c.requestProjectSetting(QStringLiteral("u-1"), 7); },
         "GET",
         "/api/api-product/projectSetting/jsonForDeskTop",
         {{"vid", "0"}, {"pid", "0"}, {"uuid", "u-1"}, {"type", "1"}, {"model", "7"}},
         {}},
        {"engine setting by vid and pid",
         [](LanguageClient& c) { return c.requestEngineSetting(0x46d, 0xc52b, 3); },
         "GET",
         "/api/api-product/aiSetting/engines",
         {{"vid", "0x046d"}, {"pid", "0xc52b"}, {"uuid", ""}, {"type", "0"}, {"model", "3"}},
         {}},
        {"engine setting by uuid",
         [](LanguageClient& c) { return c.requestEngineSetting(QStringLiteral("u-2"), 4); },
         "GET",
         "/api/api-product/aiSetting/engines",
         {{"vid", "0"}, {"pid", "0"}, {"uuid", "u-2"}, {"type", "1"}, {"model", "4"}},
         {}},
        {"language setting by vid and pid",
         [](LanguageClient& c) { return c.requestLanguageSetting(1, 2, 5); },
         "GET",
         "/api/api-product/languageSetting/jsonForDeskTop",
         {{"vid", "0x0001"}, {"pid", "0x0002"}, {"uuid", ""}, {"type", "0"}, {"model", "5"}},
         {}},
        {"language setting by uuid",
         [](LanguageClient& c) { return c.requestLanguageSetting(QStringLiteral("u-3"), 6); },
         "GET",
         "/api/api-product/languageSetting/jsonForDeskTop",
         {{"vid", "0"}, {"pid", "0"}, {"uuid", "u-3"}, {"type", "1"}, {"model", "6"}},
         {}},
        {"engine languages, whole list",
         [](LanguageClient& c) { return c.requestEngineLanguage(false); },
         "GET",
         "/api/api-product/engineLanguage/jsonAndMd5",
         {{"md5Only", "false"}},
         {}},
        {"engine languages, digest only",
         [](LanguageClient& c) { return c.requestEngineLanguage(true); },
         "GET",
         "/api/api-product/engineLanguage/jsonAndMd5",
         {{"md5Only", "true"}},
         {}},
        {"server list",
         [](LanguageClient& c) { return c.requestServerList(); },
         "GET",
         "/api/api-product/clientSetting/serveList",
         {},
         {}},
        {"tab list",
         [](LanguageClient& c) {
             return c.requestTabList(QStringLiteral("dev-token"), QStringLiteral("2"), true);
         },
         "GET",
         "/api/api-product/tabManagement/tabList",
         {{"type", "2"}, {"deviceToken", "dev-token"}, {"onlyMd5", "true"}},
         {}},
        {"UI language texts",
         [](LanguageClient& c) { return c.requestAppLanguage(QStringLiteral("en")); },
         "GET",
         "/api/api-product/internationalization/mainAppIdJson",
         {{"appId", kAppId}, {"languageCode", "en"}},
         {}},
        {"UI language list",
         [](LanguageClient& c) { return c.requestAppLanguageList(); },
         "GET",
         "/api/api-product/applicationLanguage/mainAppIdLanguages",
         {{"appId", kAppId}},
         {}},
        {"page texts by uuid",
         [](LanguageClient& c) {
             return c.requestLanguage(QStringLiteral("u-4"), 9, QStringLiteral("de"));
         },
         "POST",
         "/api/api-product/internationalization/internationalizationJson",
         {},
         QJsonObject{{"uuid", "u-4"},
                     {"model", 9},
                     {"appId", kAppId},
                     {"type", "1"},
                     {"languageCode", "de"}}},
        {"page texts by vid and pid",
         [](LanguageClient& c) { return c.requestLanguage(0x4D8, 0xF, 12, QStringLiteral("fr")); },
         "POST",
         "/api/api-product/internationalization/internationalizationJson",
         {},
         QJsonObject{{"vid", "0x04d8"},
                     {"pid", "0x000f"},
                     {"model", 12},
                     {"appId", kAppId},
                     {"type", "0"},
                     {"languageCode", "fr"}}},
        {"page languages by uuid",
         [](LanguageClient& c) { return c.requestLanguageList(QStringLiteral("u-5"), 8); },
         "POST",
         "/api/api-product/applicationLanguage/getLanguages",
         {},
         QJsonObject{{"uuid", "u-5"}, {"model", 8}, {"appId", kAppId}, {"type", "1"}}},
        {"page languages by vid and pid",
         [](LanguageClient& c) { return c.requestLanguageList(0x46d, 0xba, 2); },
         "POST",
         "/api/api-product/applicationLanguage/getLanguages",
         {},
         QJsonObject{
             {"vid", "0x046d"}, {"pid", "0x00ba"}, {"model", 2}, {"appId", kAppId}, {"type", "0"}}},
    };

    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps every request across cases, so the count taken before the call
        // identifies which recorded request belongs to this case.
        const int before = fixture.server.requests.size();
        QString body;
        bool failed = false;
        RawHttpInterceptor* interceptor = c.call(*LanguageClient::instance());
        ASSERT_NE(interceptor, nullptr);
        interceptor->success([&body](const QString& text) { body = text; });
        interceptor->fail([&failed](const QString&, int) { failed = true; });
        ASSERT_TRUE(fixture.waitForRequests(before + 1));
        // Either callback ends the wait; the long timeout allows for a slow reply.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !body.isEmpty() || failed; }, 30000));

        const RecordedRequest& request = fixture.last();
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.path(), QByteArray(c.path));
        EXPECT_EQ(request.queryItems(), c.query);
        // None of these endpoints send an Authorization header.
        EXPECT_FALSE(request.hasHeader("Authorization"));
        if (c.body.isEmpty()) {
            EXPECT_TRUE(request.body.isEmpty());
        } else {
            const QJsonDocument sent = QJsonDocument::fromJson(request.body);
            EXPECT_EQ(sent.object(), c.body);
            // model is passed as an int and must stay a JSON number while vid, pid and type are
            // strings; the indentation check shows the body is written indented rather than
            // compact.
            EXPECT_TRUE(sent.object().value("model").isDouble()) << "model goes as a number";
            EXPECT_TRUE(request.body.contains("\n    \"")) << "the body is indented";
            EXPECT_TRUE(request.header("Content-Type").startsWith("application/json"));
        }
        // The reply reaches the caller as it came, unparsed.
        EXPECT_FALSE(failed);
        EXPECT_EQ(body, QStringLiteral("{\"rc\":\"0\",\"data\":{\"x\":1}}"));
    }
}

// A second HttpFixture repoints the server setting, and the next request must reach the new
// server, so the client resolves the root for each request instead of keeping the first one.
TEST_F(LanguageClientTest, EachRequestReadsTheRootAnew) {
    LanguageClient::instance()->requestServerList();
    ASSERT_TRUE(fixture.waitForRequests(1));

    HttpFixture other; // points the app-server setting at a second server
    LanguageClient::instance()->requestServerList();
    ASSERT_TRUE(other.waitForRequests(1));
    EXPECT_EQ(fixture.server.requests.size(), 1);
    EXPECT_EQ(other.last().path(), QByteArray("/api/api-product/clientSetting/serveList"));
}

// An HTTP 500 reply counts as failure even with a JSON body: fail() gets a non-zero code and
// success() is never called.
TEST_F(LanguageClientTest, TransportFailureReachesTheFailCallback) {
    fixture.server.setHandler([](const RecordedRequest&) {
        return ScriptedReply::text("{\"rc\":\"5\",\"msg\":\"no\"}", 500);
    });
    int code = 0;
    bool succeeded = false;
    // success() and fail() each return the interceptor, so both can be chained onto the call.
    LanguageClient::instance()
        ->requestAppLanguageList()
        ->success([&](const QString&) { succeeded = true; })
        ->fail([&](const QString&, int error) { code = error; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return code != 0 || succeeded; }, 30000));
    EXPECT_FALSE(succeeded);
    EXPECT_NE(code, 0);
}

} // namespace
