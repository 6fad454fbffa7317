/*
 * Tests the token-based login: password login, auto-login with a token check and refresh, and
 * device login. Each test runs LoginBLV2 against the scripted server. Device login sets a device
 * context's token, or the configured fallback token when it fails. SetUp clears the stored tokens
 * and writes the client-credential and fallback settings. It also empties the debug token and
 * repoints the shared MainClientV2 instance at this test's server. Every secret carries the mark,
 * and TearDown fails the test for any captured log line containing it. The account operations of
 * the older login are checked to do nothing here.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"

#include <QMutexLocker>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

using Query = QList<QPair<QString, QString>>;

/// Every secret of these tests carries this mark, so the log can be searched for all of them.
const char* const kMark = "SECRET";
// The fallback token carries the mark too, so logging it would also fail TearDown.
const QString kFallback = QStringLiteral("fb-SECRET-token");
// Paths are compared exactly as the server records them, doubled slash included.
const QByteArray kCheckPath = "/api//api-uaa/oauth/check_token";
const QByteArray kTokenPath = "/api//oauth/token";
const QByteArray kDevicePath = "/api/api-product/device/loginForDevice";

/// The outcomes a callback received.
struct Calls {
    QList<QPair<QString, int>> list;
    // The lambda captures this, so a Calls must outlive any reply still pending; each test keeps
    // its Calls alive until settle returns.
    LoginBLV2::Callback callback() {
        return [this](const QString& message, int code) { list.append({message, code}); };
    }
};

/// A device context as discovery leaves it, registered under its key.
struct LoginDevice {
    // Builds hardware info with the given key and serial. The context pointer is registered in
    // RunEnv::deviceContexts under the device lock; the map does not own it, the unique_ptr does.
    explicit LoginDevice(const QString& serial, const QString& key = QStringLiteral("hid-1"))
        : context(new DeviceContext) {
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        context->device->serialNumber = serial;
        context->device->model = 31;
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(key, context.get());
    }
    // Unregisters in the destructor body, which runs before the unique_ptr member deletes the
    // context, so the map never holds a deleted pointer.
    ~LoginDevice() { unregister(); }
    void unregister() {
        if (!context)
            return;
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.remove(context->device->key);
    }
    std::unique_ptr<DeviceContext> context;
};

class LoginBLV2Test : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        AppConfig& config = Configurations::get()->appConfig;
        config.language = QStringLiteral("cn");
        // Empty tokens make autoLogin take its no-token path unless a test sets one.
        config.accessToken.clear();
        config.refreshToken.clear();
        config.setValue(QLatin1String(ServiceSettings::OAuthClientCredentialKey),
                        QStringLiteral("Y2xpZW50OnNlY3JldA=="));
        config.setValue(QLatin1String(ServiceSettings::FallbackDeviceTokenKey), kFallback);
        // An empty debug token counts as none.
        config.setValue(QLatin1String(LoginBLV2::DebugTokenKey), QString());
        // The shared client took its root when it was made; follow this test's server.
        MainClientV2::instance()->baseUrl = AppHelper::apiBaseUrl();
    }
    void TearDown() override {
        // Scans every captured line, so a secret logged by any call in the test is caught.
        for (const QString& line : LogCapture::instance().lines())
            EXPECT_FALSE(line.contains(QLatin1String(kMark)))
                << "a secret in the log: " << line.toStdString();
    }

    /// Waits until the callback ran, then gives a second, wrong call the chance to come.
    static bool settle(const Calls& calls) {
        const bool called = testsupport::waitUntil([&] { return !calls.list.isEmpty(); });
        testsupport::waitUntil([] { return false; }, 50);
        return called;
    }
    // Counts every request to the path recorded by the server since it started.
    int requestsTo(const QByteArray& path) const { return fixture.server.count(path); }

    HttpFixture fixture;
    LoginBLV2 login;
};

struct TokenReplyCase {
    const char* name;
    QByteArray reply;
    QString message;
    int code;
    /// Empty: the stored tokens stay as they were.
    QString access;
    QString refresh;
};

// Accepted token replies come in two forms: access_token with refresh_token, or a null
// access_token with value and refreshToken.value. A missing resp_code, a missing token or a body
// that is not JSON fail with code 1. A numeric refusal code is passed through, while a non-numeric
// code becomes 1 but keeps its message.
TEST_F(LoginBLV2Test, TokenRepliesStoreTokensOrReportTheFailure) {
    const TokenReplyCase cases[] = {
        {"first form",
         R"({"resp_code":"0","resp_msg":"ok","datas":{"access_token":"acc-SECRET-1","refresh_token":"ref-SECRET-1"}})",
         "登录成功!", 0, "acc-SECRET-1", "ref-SECRET-1"},
        {"second form",
         R"({"resp_code":"0","datas":{"access_token":null,"value":"acc-SECRET-2","refreshToken":{"value":"ref-SECRET-2"}}})",
         "登录成功!", 0, "acc-SECRET-2", "ref-SECRET-2"},
        {"second form without a value",
         R"({"resp_code":"0","datas":{"access_token":null,"value":null}})", "登录失败!", 1, "", ""},
        {"no token at all", R"({"resp_code":"0","datas":{}})", "登录失败!", 1, "", ""},
        {"a refusal with its code", R"({"resp_code":"1002","resp_msg":"bad"})", "bad", 1002, "",
         ""},
        {"no resp_code is a failure, not a success", R"({"resp_msg":""})", "登录失败!", 1, "", ""},
        {"a code that is no number", R"({"resp_code":"x1","resp_msg":"oops"})", "oops", 1, "", ""},
        {"a body that is not JSON", "<html>", "登录失败!", 1, "", ""},
    };
    for (const TokenReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig& config = Configurations::get()->appConfig;
        // Old tokens are set per case, so a failure can be seen to leave them unchanged.
        config.accessToken = QStringLiteral("old-SECRET-a");
        config.refreshToken = QStringLiteral("old-SECRET-r");
        fixture.server.queueReply(ScriptedReply::text(c.reply));
        Calls calls;
        login.login(QStringLiteral("13800000000"), QStringLiteral("pw-SECRET"), QString(),
                    calls.callback());
        ASSERT_TRUE(settle(calls));
        ASSERT_EQ(calls.list.size(), 1);
        EXPECT_EQ(calls.list.first(), qMakePair(c.message, c.code));
        EXPECT_EQ(config.accessToken,
                  c.access.isEmpty() ? QStringLiteral("old-SECRET-a") : c.access);
        EXPECT_EQ(config.refreshToken,
                  c.refresh.isEmpty() ? QStringLiteral("old-SECRET-r") : c.refresh);
    }
    // Every case sends the same request, so the last one is checked once: query items with
    // grant_type mobile_password2, the mobile and the password.
    const RecordedRequest& request = fixture.last();
    EXPECT_EQ(request.path(), kTokenPath);
    EXPECT_EQ(request.queryItems(), (Query{{"grant_type", "mobile_password2"},
                                           {"mobile", "13800000000"},
                                           {"password", "pw-SECRET"}}));
}

// Invalid input shows two toasts and sends nothing. A login by code alone is sent with an empty
// password, and the code does not appear among the query items.
TEST_F(LoginBLV2Test, LoginInputIsCheckedAndTheCodeIsNotSent) {
    Calls calls;
    login.login(QString(), QStringLiteral("pw"), QStringLiteral("1234"), calls.callback());
    login.login(QStringLiteral("13800000000"), QString(), QString(), calls.callback());
    EXPECT_EQ(testsupport::ToastRecorder::instance().count(
                  2, QStringLiteral("账号，密码或验证码无效!"), 2000),
              2);

    fixture.server.queueReply(ScriptedReply::text(R"({"resp_code":"9","resp_msg":"no"})"));
    login.login(QStringLiteral("13800000000"), QString(), QStringLiteral("1234"), calls.callback());
    ASSERT_TRUE(settle(calls));
    EXPECT_EQ(fixture.server.requests.size(), 1) << "only the last login was sent";
    // The numeric string "9" reaches the callback as the int 9.
    EXPECT_EQ(calls.list, (QList<QPair<QString, int>>{{"no", 9}}));
    EXPECT_EQ(
        fixture.last().queryItems(),
        (Query{{"grant_type", "mobile_password2"}, {"mobile", "13800000000"}, {"password", ""}}));
}

struct CheckCase {
    const char* name;
    QByteArray checkReply;
    bool refreshes;
    QString message;
    int code;
};

// Only an explicit "active": true counts as valid. Anything else, including null, a missing member
// or a non-JSON body, triggers a refresh with grant_type refresh_token, which stores the new
// access token and reports success.
TEST_F(LoginBLV2Test, AutoLoginChecksTheTokenAndRefreshesAnInactiveOne) {
    const CheckCase cases[] = {
        {"active", R"({"active":true})", false, "Token有效", 0},
        {"inactive", R"({"active":false})", true, "登录成功!", 0},
        {"no active member", "{}", true, "登录成功!", 0},
        {"active is null", R"({"active":null})", true, "登录成功!", 0},
        {"not JSON", "nonsense", true, "登录成功!", 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig& config = Configurations::get()->appConfig;
        config.accessToken = QStringLiteral("acc-SECRET-0");
        config.refreshToken = QStringLiteral("ref-SECRET-0");
        const QByteArray check = c.checkReply;
        // The check path gets the case's reply; any other path gets a token success.
        fixture.server.setHandler([check](const RecordedRequest& r) {
            if (r.path() == kCheckPath)
                return ScriptedReply::text(check);
            return ScriptedReply::text(
                R"({"resp_code":"0","datas":{"access_token":"acc-SECRET-new","refresh_token":"ref-SECRET-new"}})");
        });
        // Counts are taken first because requests build up across cases.
        const int checks = requestsTo(kCheckPath);
        const int refreshes = requestsTo(kTokenPath);
        Calls calls;
        login.autoLogin(calls.callback());
        ASSERT_TRUE(settle(calls));
        ASSERT_EQ(calls.list.size(), 1);
        EXPECT_EQ(calls.list.first(), qMakePair(c.message, c.code));
        EXPECT_EQ(requestsTo(kCheckPath), checks + 1);
        // Every earlier request was a check or a refresh, so index checks + refreshes is this
        // case's check request. It must carry the stored access token.
        EXPECT_EQ(fixture.server.requests[checks + refreshes].queryValue("token"),
                  QStringLiteral("acc-SECRET-0"));
        ASSERT_EQ(requestsTo(kTokenPath), refreshes + (c.refreshes ? 1 : 0));
        if (c.refreshes) {
            EXPECT_EQ(fixture.last().queryItems(),
                      (Query{{"grant_type", "refresh_token"}, {"refresh_token", "ref-SECRET-0"}}));
            EXPECT_EQ(config.accessToken, QStringLiteral("acc-SECRET-new"));
        } else {
            EXPECT_EQ(config.accessToken, QStringLiteral("acc-SECRET-0"));
        }
    }
}

TEST_F(LoginBLV2Test, AutoLoginWithoutATokenOrWithAFailedCheckCallsBackOnce) {
    Calls calls;
    login.autoLogin(calls.callback());
    // Checked with no wait: with no stored token the callback runs before autoLogin returns, with
    // code 1 and no request.
    EXPECT_EQ(calls.list, (QList<QPair<QString, int>>{{"没有缓存的token", 1}}));

    Configurations::get()->appConfig.accessToken = QStringLiteral("acc-SECRET-0");
    // A 503 check gives exactly one failure callback, with a non-zero code and a message, and no
    // refresh follows.
    fixture.server.setHandler(
        [](const RecordedRequest&) { return ScriptedReply::text("{}", 503); });
    Calls failed;
    login.autoLogin(failed.callback());
    ASSERT_TRUE(settle(failed));
    ASSERT_EQ(failed.list.size(), 1);
    EXPECT_NE(failed.list.first().second, 0);
    EXPECT_FALSE(failed.list.first().first.isEmpty());
    EXPECT_EQ(fixture.server.requests.size(), 1) << "no refresh after a failed check";
}

struct DeviceCase {
    const char* name;
    /// Null: the debug token is not set.
    const char* debugToken;
    QByteArray reply;
    int status;
    bool sends;
    int code;
    QString token;
    QString customId;
};

// On success the device token and oauthId go to the context's token and customId. An absent
// oauthId clears customId, while a null one keeps it. status 1 under code 0, a refusal and an HTTP
// failure set the fallback token. A non-empty debug token is used without any request. Success
// messages are empty; failure messages have a fixed prefix and never contain a secret.
TEST_F(LoginBLV2Test, DeviceLoginSetsTheTokenOrTheFallback) {
    const DeviceCase cases[] = {
        {"token and account id", nullptr,
         R"({"resp_code":"0","datas":{"deviceToken":"dev-SECRET-1","oauthId":"o-1"}})", 200, true,
         0, "dev-SECRET-1", "o-1"},
        {"an absent account id clears it", nullptr,
         R"({"resp_code":"0","datas":{"deviceToken":"dev-SECRET-2"}})", 200, true, 0,
         "dev-SECRET-2", ""},
        {"a null account id keeps it", nullptr,
         R"({"resp_code":"0","datas":{"deviceToken":"dev-SECRET-3","oauthId":null}})", 200, true, 0,
         "dev-SECRET-3", "old-id"},
        {"status 1 under code 0 fails", nullptr,
         R"({"status":1,"resp_code":"0","datas":{"deviceToken":"dev-SECRET-4"}})", 200, true, 1,
         kFallback, "old-id"},
        {"a refusal", nullptr, R"({"resp_code":"7","resp_msg":"refused"})", 200, true, 1, kFallback,
         "old-id"},
        {"an HTTP failure", nullptr, "{}", 500, true, 1, kFallback, "old-id"},
        {"the debug token", "dbg-SECRET", "", 200, false, 0, "dbg-SECRET", "old-id"},
        {"an empty debug token is none", "",
         R"({"resp_code":"0","datas":{"deviceToken":"dev-SECRET-5","oauthId":"o-5"}})", 200, true,
         0, "dev-SECRET-5", "o-5"},
    };
    AppConfig& config = Configurations::get()->appConfig;
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null case pointer gives a null QString, and "" gives an empty one; both count as no
        // debug token.
        config.setValue(QLatin1String(LoginBLV2::DebugTokenKey),
                        c.debugToken ? QString::fromUtf8(c.debugToken) : QString());
        if (c.sends)
            fixture.server.queueReply(ScriptedReply::text(c.reply, c.status));
        // A new registered device per case, each starting with customId "old-id".
        LoginDevice device(QStringLiteral("SN-42"));
        device.context->customId = QStringLiteral("old-id");
        const int before = fixture.server.requests.size();
        Calls calls;
        login.deviceLogin(device.context.get(), calls.callback());
        ASSERT_TRUE(settle(calls));
        ASSERT_EQ(calls.list.size(), 1);
        EXPECT_EQ(calls.list.first().second, c.code);
        if (c.code == 0)
            EXPECT_TRUE(calls.list.first().first.isEmpty());
        else
            EXPECT_TRUE(calls.list.first().first.startsWith("Failed to Login Device: "));
        EXPECT_FALSE(calls.list.first().first.contains(QLatin1String(kMark)));
        EXPECT_EQ(device.context->token(), c.token);
        EXPECT_EQ(device.context->customId, c.customId);
        ASSERT_EQ(fixture.server.requests.size(), before + (c.sends ? 1 : 0));
        if (c.sends) {
            EXPECT_EQ(fixture.last().path(), kDevicePath);
            EXPECT_EQ(fixture.lastJson().value("sn").toString(), QStringLiteral("SN-42"));
        }
    }
    // Only the three failure cases that fall back log "use default token".
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("use default token")).size(), 3);
}

// An empty serial gives no callback and no request, leaves the token as it was, and logs one
// error.
TEST_F(LoginBLV2Test, DeviceWithoutASerialGetsNoLogin) {
    LoginDevice device{QString()};
    device.context->setToken(QStringLiteral("kept"));
    Calls calls;
    login.deviceLogin(device.context.get(), calls.callback());
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(calls.list.isEmpty());
    EXPECT_TRUE(fixture.server.requests.isEmpty());
    EXPECT_EQ(device.context->token(), QStringLiteral("kept"));
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("serialNumber is empty, cannot device login"),
                            QsLogging::ErrorLevel)
                  .size(),
              1);
}

// The reply is held in parts until sendNextPart. The device is deleted after its request arrives
// but before the reply completes. For both 200 and 500 the callback still gets code 1 and no
// fallback is logged, so the deleted context is not written.
TEST_F(LoginBLV2Test, DeviceGoneBeforeItsReplyIsNotWritten) {
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        ScriptedReply held;
        held.status = status;
        held.parts = {R"({"resp_code":"0",)", R"("datas":{"deviceToken":"dev-SECRET-late"}})"};
        held.holdParts = true;
        fixture.server.queueReply(held);
        auto device = std::make_unique<LoginDevice>(QStringLiteral("SN-7"));
        Calls calls;
        login.deviceLogin(device->context.get(), calls.callback());
        const int expected = fixture.server.requests.size() + 1;
        ASSERT_TRUE(fixture.waitForRequests(expected));
        device.reset(); // the device leaves: its context is unregistered and deleted
        fixture.server.sendNextPart();
        ASSERT_TRUE(settle(calls));
        ASSERT_EQ(calls.list.size(), 1);
        EXPECT_EQ(calls.list.first().second, 1);
    }
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("use default token")).size(), 0);
}

// In the token login, isLogin and sendVerifyCode return false. registerUser, resetPassword and
// logout produce no callback, no request and no userLogout signal.
TEST_F(LoginBLV2Test, AccountOperationsOfTheTokenLoginDoNothing) {
    Calls calls;
    EXPECT_FALSE(login.isLogin());
    EXPECT_FALSE(login.sendVerifyCode(false, QStringLiteral("13800000000"), calls.callback()));
    login.registerUser(QStringLiteral("13800000000"), QStringLiteral("p"), QStringLiteral("1"),
                       calls.callback());
    login.resetPassword(QStringLiteral("13800000000"), QStringLiteral("p"), QStringLiteral("1"),
                        calls.callback());
    QSignalSpy logouts(&login, &ILoginBL::userLogout);
    login.logout();
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(calls.list.isEmpty());
    EXPECT_TRUE(fixture.server.requests.isEmpty());
    EXPECT_EQ(logouts.size(), 0);
}

} // namespace
