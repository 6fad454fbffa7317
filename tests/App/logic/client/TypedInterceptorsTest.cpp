/*
 * Tests the three reply interceptors, each fed a raw body through onSuccess. deliver builds one
 * interceptor and records in an Outcome which callback ran and what it received. A table test
 * checks how each envelope form, payload shape and UI language decides the callback, code, msg,
 * data, typed payload and logged warning. The later tests cover record field order, an interceptor
 * with no callbacks, and two round trips through HttpFixture. The UI language in Configurations is
 * global, so it is set per case and put back to "cn" in SetUp and TearDown. LogCapture is cleared
 * per case so each warning check sees only that case's lines.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/UserVO.h"
#include "orm/client/BaseClient.h"
#include "orm/http/ArrayInterceptor.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace HttpRequest;
using testhttp::HttpFixture;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

/// What one interceptor reported for a reply body.
struct Outcome {
    QString callback; ///< "success", "fail <code>" or "" when none ran
    Response response;
    UserVO user;
    QVector<AudioRecordVO> records;
};

// Chooses which interceptor deliver builds: a typed UserVO object, an AudioRecordVO array, or the
// untyped default.
enum class Kind { User, Records, Default };

// Builds the interceptor on the stack, wires its callbacks to fill out, and calls onSuccess
// directly. out is read right after onSuccess returns, so the test relies on the callbacks running
// inside that call. An empty codeText leaves the interceptor without code text.
Outcome deliver(Kind kind, const QByteArray& body, std::function<QString(int)> codeText = {}) {
    Outcome out;
    // Shared by all three kinds. It captures out by reference, which holds because every
    // interceptor is destroyed before deliver returns.
    const auto fail = [&](const Response& r, int code) {
        out.callback = QStringLiteral("fail %1").arg(code);
        out.response = r;
    };
    if (kind == Kind::User) {
        DataInterceptor<UserVO> interceptor(nullptr, HttpHelper::instance());
        interceptor.codeText = codeText;
        interceptor
            .success([&](const Response& r, const UserVO& user) {
                out.callback = QStringLiteral("success");
                out.response = r;
                out.user = user;
            })
            ->fail(fail);
        interceptor.onSuccess(QString::fromUtf8(body));
    } else if (kind == Kind::Records) {
        ArrayInterceptor<AudioRecordVO> interceptor(nullptr, HttpHelper::instance());
        interceptor.codeText = codeText;
        interceptor
            .success([&](const Response& r, const QVector<AudioRecordVO>& records) {
                out.callback = QStringLiteral("success");
                out.response = r;
                out.records = records;
            })
            ->fail(fail);
        interceptor.onSuccess(QString::fromUtf8(body));
    } else {
        DefaultHttpInterceptor interceptor(nullptr, HttpHelper::instance());
        interceptor.codeText = codeText;
        interceptor.success([&](const Response& r) {
            out.callback = QStringLiteral("success");
            out.response = r;
        });
        interceptor.fail(fail);
        interceptor.onSuccess(QString::fromUtf8(body));
    }
    return out;
}

class TypedInterceptorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        Configurations::get()->appConfig.language = QStringLiteral("cn");
    }
    void TearDown() override { Configurations::get()->appConfig.language = QStringLiteral("cn"); }
};

TEST_F(TypedInterceptorsTest, RepliesAsTheEnvelopeRulesDecide) {
    // Read while SetUp's "cn" language is in force. The last case expects this text as msg when
    // the UI is not Chinese and no code text is given.
    const QString cw = LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误"));
    const struct {
        const char* name;
        Kind kind;
        const char* language;
        bool codeText;
        QByteArray body;
        const char* callback;
        const char* code;
        QString msg;
        QString data;
        qint64 userId;
        QString userName;
        int records;
        const char* warning; ///< a WARN line the parse must write, or ""
    } cases[] = {
        {"object payload becomes the user", Kind::User, "cn", false,
         R"({"rc":"0","msg":"ok","data":{"id":5,"name":"Li"}})", "success", "0", "ok", "", 5, "Li",
         0, ""},
        {"numeric rc is no success code", Kind::User, "cn", false,
         R"({"rc":0,"msg":"ok","data":{"id":5}})", "fail 1", "", "ok", "", 5, "", 0, "rc返回为1"},
        {"string payload still succeeds, with a default user", Kind::User, "cn", false,
         R"({"rc":"0","msg":"m","data":"text"})", "success", "0", "m", "text", 0, "", 0,
         "获取Data失败!"},
        {"second envelope form with an object in datas", Kind::User, "cn", false,
         R"({"resp_code":"0","resp_msg":"fine","datas":{"id":8}})", "success", "0", "fine", "*", 8,
         "", 0, ""},
        {"array skips what is no object", Kind::Records, "cn", false,
         R"({"rc":"0","data":[{"id":"a"},3,{"id":"b"}]})", "success", "0", "", "", 0, "", 2, ""},
        {"array payload that is an object", Kind::Records, "cn", false,
         R"({"rc":"0","data":{"id":"a"}})", "success", "0", "", "", 0, "", 0, "获取数组失败!"},
        {"the word null fails a typed interceptor with 1", Kind::User, "cn", false, "null",
         "fail 1", "", "", "", 0, "", 0, "获取的回应不是Json字符串!"},
        {"an HTML page fails an array interceptor with 1", Kind::Records, "cn", false,
         "<html>502</html>", "fail 1", "", "", "", 0, "", 0, "获取的回应不是Json字符串!"},
        {"an HTML page fails the default interceptor with 10000", Kind::Default, "cn", false,
         "<html>502</html>", "fail 10000", "", "", "", 0, "", 0, "获取的回应不是Json字符串!"},
        {"Chinese UI keeps the server message", Kind::User, "cn", true,
         R"({"rc":"3","msg":"服务器","data":{}})", "fail 1", "3", "服务器", "", 0, "", 0,
         "rc返回为1"},
        {"other UI language takes the code text", Kind::User, "en", true,
         R"({"rc":"3","msg":"服务器","data":{}})", "fail 1", "3", "text 3", "", 0, "", 0, ""},
        {"other UI language without code text says cw", Kind::Records, "en", false,
         R"({"rc":"3","msg":"服务器","data":[]})", "fail 1", "3", cw, "", 0, "", 0, ""},
    };
    // Each case clears the log and sets its own language, so a warning match or a
    // language-dependent msg belongs to that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::instance().clear();
        Configurations::get()->appConfig.language = QString::fromLatin1(c.language);
        // Left empty unless the case asks for code text. The empty case makes a non-Chinese UI
        // fall back to the cw string instead of "text <code>".
        std::function<QString(int)> codeText;
        if (c.codeText)
            codeText = [](int code) { return QStringLiteral("text %1").arg(code); };
        const Outcome out = deliver(c.kind, c.body, codeText);
        EXPECT_EQ(out.callback, QString::fromLatin1(c.callback));
        EXPECT_EQ(out.response.code, QString::fromLatin1(c.code));
        EXPECT_EQ(out.response.msg, c.msg);
        // A data value of "*" means the datas object is compared as parsed JSON. Its serialised
        // text may differ in spacing or key order from the literal.
        if (c.data == QLatin1String("*")) {
            EXPECT_EQ(QJsonDocument::fromJson(out.response.data.toUtf8()).object(),
                      QJsonObject({{QStringLiteral("id"), 8}}));
        } else {
            EXPECT_EQ(out.response.data, c.data);
        }
        // User fields are checked only when a UserVO was delivered. On the fail path out.user
        // stays default-constructed.
        if (c.kind == Kind::User && out.callback == QLatin1String("success")) {
            EXPECT_EQ(out.user.id, c.userId);
            EXPECT_EQ(out.user.name, c.userName);
        }
        // Checked for every kind; user and default cases never fill records, so they expect 0.
        EXPECT_EQ(out.records.size(), c.records);
        // An empty warning skips the log check. It does not assert that no warning was written.
        if (*c.warning) {
            EXPECT_FALSE(LogCapture::instance()
                             .matching(QString::fromUtf8(c.warning), QsLogging::WarnLevel)
                             .isEmpty());
        }
    }
}

// The null element is dropped, and the two objects keep their order and their own fields.
TEST_F(TypedInterceptorsTest, ArrayRecordsCarryTheirFieldsInOrder) {
    const Outcome out =
        deliver(Kind::Records,
                R"({"rc":"0","data":[{"id":"a","content":"one"},null,{"id":"b","userid":4}]})");
    ASSERT_EQ(out.records.size(), 2);
    EXPECT_EQ(out.records[0].id, QStringLiteral("a"));
    EXPECT_EQ(out.records[0].content, QStringLiteral("one"));
    EXPECT_EQ(out.records[1].id, QStringLiteral("b"));
    EXPECT_EQ(out.records[1].userid, 4);
}

// With no success, fail or complete callback set, none of these calls may crash. onFail without a
// fail callback must still leave a debug line with the prefix and the server message "gone".
TEST_F(TypedInterceptorsTest, NoCallbackSetRunsNothingAndFailureWithoutOneIsLogged) {
    DataInterceptor<UserVO> quiet(nullptr, HttpHelper::instance());
    quiet.onSuccess(QStringLiteral(R"({"rc":"0","data":{}})"));
    quiet.onSuccess(QStringLiteral(R"({"rc":"1","data":{}})"));
    quiet.onComplete();
    quiet.onFail(QStringLiteral(R"({"rc":"7","msg":"gone","data":""})"), 203);
    EXPECT_FALSE(LogCapture::instance()
                     .matching(QStringLiteral("[请求] 失败: "), QsLogging::DebugLevel)
                     .filter(QStringLiteral("gone"))
                     .isEmpty());
}

// The server answers status 500 with a full envelope. The fail code is QNetworkReply's
// InternalServerError value, not the HTTP status, while the Response still carries the parsed rc
// and msg.
TEST_F(TypedInterceptorsTest, OverTheWireTransportFailureCarriesTheNetworkCode) {
    HttpFixture fixture;
    fixture.server.queueReply(ScriptedReply::text(R"({"rc":"500","msg":"boom","data":""})", 500));
    // A token is set so that the missing Authorization header shows BaseClient's dataInterceptor
    // really leaves it out.
    Configurations::get()->appConfig.accessToken = QStringLiteral("user-token");
    BaseClient authorised(fixture.origin(), 1);

    QStringList events;
    Response failed;
    HttpClient client(fixture.origin() + QStringLiteral("/users"));
    authorised.dataInterceptor(client)
        ->success([&](const Response&, const UserVO&) { events << "success"; })
        ->fail([&](const Response& r, int code) {
            events << QStringLiteral("fail %1").arg(code);
            failed = r;
        })
        ->complete([&] { events << "complete"; });
    client.get();
    // The network reply is asynchronous. Waiting for "complete" also proves complete runs after
    // fail.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.contains("complete"); }));
    EXPECT_EQ(events,
              QStringList({QStringLiteral("fail %1").arg(int(QNetworkReply::InternalServerError)),
                           QStringLiteral("complete")}));
    EXPECT_EQ(failed.msg, QStringLiteral("boom"));
    EXPECT_EQ(failed.code, QStringLiteral("500"));
    EXPECT_FALSE(fixture.last().hasHeader("Authorization"))
        << "the user-record interceptor never adds the bearer header";
}

// An HTML body makes the array interceptor fail with 1 and write a warning that names the request
// path. The token value in the query must appear in no log line at any level.
TEST_F(TypedInterceptorsTest, ParseFailuresDumpTheRequestTheySent) {
    HttpFixture fixture;
    fixture.server.queueReply(ScriptedReply::text("<html>oops</html>"));
    bool done = false;
    QString outcome;
    HttpClient client(fixture.origin() + QStringLiteral("/records?token=hidden-value"));
    auto* interceptor = new ArrayInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    interceptor->fail([&](const Response&, int code) { outcome = QString::number(code); })
        ->complete([&] { done = true; });
    client.get();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(outcome, QStringLiteral("1"));
    const QStringList dumps =
        LogCapture::instance().matching(QStringLiteral("/records"), QsLogging::WarnLevel);
    EXPECT_FALSE(dumps.isEmpty()) << "the dump names the request";
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("hidden-value")).isEmpty());
}

} // namespace
