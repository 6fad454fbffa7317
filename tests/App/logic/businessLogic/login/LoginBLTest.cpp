/*
 * Tests the account login logic against a scripted local HTTP server. Each test queues a reply and
 * drives LoginBL, or MainClient directly. It then waits for the callback and checks the recorded
 * request's method, path, form items and headers, along with the outcomes, toasts and saved user
 * file. SetUp points the main client URL at this test's server, resets the language and removes
 * the user file, so each test starts with no saved user and empty log and toast recorders. Input
 * that fails validation must show a toast and send nothing; tests check this by comparing request
 * counts after a short pause.
 */
#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"

#include "config/Configurations.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/client/AudioRecordVO.h"
#include "logic/client/MainClient.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UserVO.h"
#include "orm/http/DataInterceptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;
using testsupport::LogCapture;

namespace {

using Items = QList<QPair<QString, QString>>;
using Outcomes = QList<QPair<QString, int>>;
// The two account shapes the logic accepts: a mobile number and an e-mail. The cases below check
// that requests are routed by which shape is given.
const char* const kMobile = "13800000000";
const char* const kMail = "someone@example.com";

/// The items of a form body, decoded, in their order.
Items formItems(const QByteArray& body) {
    Items items;
    // Without this, splitting an empty body would yield one item with an empty name.
    if (body.isEmpty())
        return items;
    for (const QByteArray& pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        items.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

// A success envelope (code "0") whose data is a user with the given id. The saved file later shows
// entityType "Base" rather than this "x", so the file is not the reply echoed back.
QByteArray userReply(int id) {
    return HttpFixture::envelope(
        "0", "{\"id\":" + QByteArray::number(id) +
                 ",\"name\":\"n\",\"phone\":\"p\",\"address\":\"a\",\"entityType\":\"x\"}");
}

class LoginBLTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        AppConfig& config = Configurations::get()->appConfig;
        config.language = QStringLiteral("cn");
        // Points the main client at this test's server before any request is made.
        config.setValue(QLatin1String(ServiceSettings::MainClientUrlKey), fixture.origin());
        // Creates the folder the user file lives in and removes any file left over, so loadUser
        // finds nothing saved.
        QDir().mkpath(QFileInfo(ILoginBL::userFilePath()).absolutePath());
        QFile::remove(ILoginBL::userFilePath());
    }
    // Restores the language, which the refusal test changes case by case.
    void TearDown() override { Configurations::get()->appConfig.language = QStringLiteral("cn"); }

    LoginBL::Callback record() {
        return [this](const QString& message, int code) { outcomes.append({message, code}); };
    }
    // Returns whether a first outcome arrived. The extra 50 ms wait, whose predicate is never
    // true, gives a second, unwanted callback the time to land in outcomes.
    bool settle() {
        const bool called = testsupport::waitUntil([&] { return !outcomes.isEmpty(); });
        testsupport::waitUntil([] { return false; }, 50);
        return called;
    }
    // An empty array when the file cannot be opened, e.g. after logout.
    static QByteArray userFile() {
        QFile file(ILoginBL::userFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeUserFile(const QByteArray& text) {
        QFile file(ILoginBL::userFilePath());
        // ASSERT_TRUE in a void helper only returns from the helper; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    int toasts(const QString& text, int level, int msec) const {
        return testsupport::ToastRecorder::instance().count(level, text, msec);
    }

    HttpFixture fixture;
    LoginBL login;
    Outcomes outcomes;
};

// One verification-code request: the account, whether it is for a registration, the scripted
// reply, and the expected path, ordered form items and callback outcome.
struct VerifyCase {
    const char* name;
    const char* account;
    bool registering;
    QByteArray reply;
    const char* path;
    Items items;
    Outcomes outcome;
};

// A login SMS form leads with mark=update, a registration SMS form has no mark, and an e-mail goes
// to its own path with only the account. A refusal passes the server's message and code 1 to the
// callback.
TEST_F(LoginBLTest, VerificationCodesGoBySmsOrMail) {
    const VerifyCase cases[] = {
        {"SMS for a login",
         kMobile,
         false,
         HttpFixture::envelope("0"),
         "/api/getLoginVerifyCode.json",
         {{"mark", "update"}, {"phone", kMobile}, {"country", "86"}},
         {{"验证码短信已发出!", 0}}},
        {"SMS for a registration",
         kMobile,
         true,
         HttpFixture::envelope("0"),
         "/api/getLoginVerifyCode.json",
         {{"phone", kMobile}, {"country", "86"}},
         {{"验证码短信已发出!", 0}}},
        {"e-mail",
         kMail,
         false,
         HttpFixture::envelope("0"),
         "/api/mailVerifyCode",
         {{"account", kMail}},
         {{"验证码邮件已发出!", 0}}},
        {"a refusal keeps its code",
         kMobile,
         true,
         HttpFixture::envelope("1", "null", "taken"),
         "/api/getLoginVerifyCode.json",
         {{"phone", kMobile}, {"country", "86"}},
         {{"taken", 1}}},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        fixture.server.queueReply(ScriptedReply::text(c.reply));
        // True means the request went out; the outcome comes later through the callback.
        EXPECT_TRUE(login.sendVerifyCode(c.registering, QLatin1String(c.account), record()));
        ASSERT_TRUE(settle());
        EXPECT_EQ(outcomes, c.outcome);
        EXPECT_EQ(fixture.last().method, QByteArray("POST"));
        EXPECT_EQ(fixture.last().path(), QByteArray(c.path));
        EXPECT_TRUE(
            fixture.last().header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        EXPECT_EQ(formItems(fixture.last().body), c.items);
        // Verification-code requests carry no Authorization header.
        EXPECT_FALSE(fixture.last().hasHeader("Authorization"));
    }
    // Of the four cases only the refusal produces a toast of level 1 shown for 2000 ms.
    EXPECT_EQ(toasts(QStringLiteral("taken"), 1, 2000), 1) << "a refusal is also shown";

    // A five-digit account is neither a mobile number nor an e-mail. The call returns false and
    // shows one level-2 toast, and no request or callback follows.
    const int sent = fixture.server.requests.size();
    outcomes.clear();
    EXPECT_FALSE(login.sendVerifyCode(false, QStringLiteral("12345"), record()));
    EXPECT_EQ(toasts(QStringLiteral("请输入手机号或者邮箱号"), 2, 1500), 1);
    // The pause lets a wrongly sent request reach the server before the count is compared.
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(fixture.server.requests.size(), sent);
    EXPECT_TRUE(outcomes.isEmpty());
}

// An empty password or code is left out of the form, the password comes before the code, and the
// account name always comes last.
TEST_F(LoginBLTest, LoginSendsTheGivenSecretsAndTheAccountLast) {
    const struct {
        const char* password;
        const char* code;
        Items items;
    } cases[] = {
        {"", "1234", {{"code", "1234"}, {"name", kMobile}}},
        {"p&w", "", {{"password", "p&w"}, {"name", kMobile}}},
        {"p&w", "1234", {{"password", "p&w"}, {"code", "1234"}, {"name", kMobile}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        outcomes.clear();
        // Code 3 is a refusal, so no user is saved; only the request matters here.
        fixture.server.queueReply(ScriptedReply::text(HttpFixture::envelope("3", "null", "x")));
        login.login(QLatin1String(kMobile), QLatin1String(c.password), QLatin1String(c.code),
                    record());
        ASSERT_TRUE(settle());
        EXPECT_EQ(fixture.last().path(), QByteArray("/api/recordLogin.json"));
        EXPECT_EQ(formItems(fixture.last().body), c.items);
    }

    const int sent = fixture.server.requests.size();
    outcomes.clear();
    // An empty account, or a password and code that are both empty, are rejected before sending:
    // two toasts and no request.
    login.login(QString(), QStringLiteral("p"), QStringLiteral("1"), record());
    login.login(QLatin1String(kMobile), QString(), QString(), record());
    EXPECT_EQ(toasts(QStringLiteral("账号，密码或验证码无效!"), 2, 2000), 2);
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(fixture.server.requests.size(), sent);
    EXPECT_TRUE(outcomes.isEmpty());
}

// A success reply with a user gives a success outcome with code 0 and emits userLogin once with
// the adopted user. The user is also written to the file.
TEST_F(LoginBLTest, ALoginWithAUserSavesAndAdoptsIt) {
    QList<UserVO*> logins;
    QObject::connect(&login, &ILoginBL::userLogin, [&logins](UserVO* user) { logins << user; });
    fixture.server.queueReply(ScriptedReply::text(userReply(7)));
    login.login(QLatin1String(kMobile), QStringLiteral("pw"), QString(), record());
    ASSERT_TRUE(settle());
    EXPECT_EQ(outcomes, (Outcomes{{"登录成功!", 0}}));
    ASSERT_EQ(logins.size(), 1);
    ASSERT_NE(login.user, nullptr);
    EXPECT_EQ(logins.first(), login.user);
    EXPECT_EQ(login.user->id, 7);
    EXPECT_TRUE(login.isLogin());
    // QJsonObject sorts its keys, hence the alphabetical order; entityType is "Base", not the
    // reply's "x".
    EXPECT_EQ(userFile(),
              QByteArray(R"({"address":"a","entityType":"Base","id":7,"name":"n","phone":"p"})"));

    // A new LoginBL reads the saved file. A second loadUser returns the same pointer, so the first
    // object read is kept.
    LoginBL fresh;
    UserVO* loaded = fresh.loadUser();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, 7);
    EXPECT_EQ(loaded->name, QStringLiteral("n"));
    EXPECT_EQ(fresh.loadUser(), loaded) << "read once";
}

struct RefusalCase {
    const char* name;
    const char* language;
    QByteArray reply;
    QString message;
};

// With code 2, Chinese shows the server's message, while another language gets fixed text chosen
// by the code. A success reply with null data or a user id of 0 still fails with the server's
// message. In every case code 1 reaches the callback and the saved user stays.
TEST_F(LoginBLTest, RefusalsAndRepliesWithoutAUserLeaveTheSavedUser) {
    const RefusalCase cases[] = {
        {"code 2 in Chinese", "cn", HttpFixture::envelope("2", "null", "x"), "登录失败: x"},
        {"code 2 in another language", "en", HttpFixture::envelope("2", "null", "x"),
         "登录失败: 验证码过期或无效"},
        {"code 9 in another language", "en", HttpFixture::envelope("9", "null", "x"),
         "登录失败: 账号不存在或密码错误"},
        {"success without a user", "cn", HttpFixture::envelope("0", "null", "ok"), "登录失败: ok"},
        {"success with user id 0", "cn", userReply(0), "登录失败: ok"},
    };
    // A user with id 5 is saved and loaded first, so each case can check that it is neither
    // overwritten on disk nor replaced in memory.
    const QByteArray saved = R"({"address":"","entityType":"Base","id":5,"name":"s","phone":""})";
    writeUserFile(saved);
    ASSERT_NE(login.loadUser(), nullptr);
    int logins = 0;
    QObject::connect(&login, &ILoginBL::userLogin, [&logins] { ++logins; });
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Configurations::get()->appConfig.language = QLatin1String(c.language);
        outcomes.clear();
        fixture.server.queueReply(ScriptedReply::text(c.reply));
        // A login by code alone, with an empty password.
        login.login(QLatin1String(kMobile), QString(), QStringLiteral("1234"), record());
        ASSERT_TRUE(settle());
        EXPECT_EQ(outcomes, (Outcomes{{c.message, 1}}));
        EXPECT_EQ(userFile(), saved);
        EXPECT_EQ(login.user->id, 5);
    }
    // No case emits userLogin.
    EXPECT_EQ(logins, 0);
}

// A mobile reset uses the registration path with mark=updatePwd, while an e-mail reset uses its
// own path with no mark. Only registration saves the user from the reply (id 8).
TEST_F(LoginBLTest, RegistrationAndResetPickTheirRequests) {
    const struct {
        const char* name;
        std::function<void(LoginBL&, const LoginBL::Callback&)> call;
        const char* path;
        Items items;
        QString message;
        bool savesUser;
    } cases[] = {
        {"register a mobile",
         [](LoginBL& l, const LoginBL::Callback& cb) {
             l.registerUser(QLatin1String(kMobile), QStringLiteral("pw"), QStringLiteral("12"), cb);
         },
         "/api/registerAndModifyPwd",
         {{"phone", kMobile}, {"code", "12"}, {"password", "pw"}, {"mark", ""}},
         "注册成功!",
         true},
        {"register an e-mail",
         [](LoginBL& l, const LoginBL::Callback& cb) {
             l.registerUser(QLatin1String(kMail), QStringLiteral("pw"), QStringLiteral("12"), cb);
         },
         "/api/registerAndModifyPwd",
         {{"account", kMail}, {"code", "12"}, {"password", "pw"}, {"mark", ""}},
         "注册成功!",
         true},
        {"reset a mobile",
         [](LoginBL& l, const LoginBL::Callback& cb) {
             l.resetPassword(QLatin1String(kMobile), QStringLiteral("new"), QStringLiteral("34"),
                             cb);
         },
         "/api/registerAndModifyPwd",
         {{"phone", kMobile}, {"code", "34"}, {"password", "new"}, {"mark", "updatePwd"}},
         "密码重置成功!",
         false},
        {"reset an e-mail",
         [](LoginBL& l, const LoginBL::Callback& cb) {
             l.resetPassword(QLatin1String(kMail), QStringLiteral("new"), QStringLiteral("34"), cb);
         },
         "/api/mailForgetPwd",
         {{"account", kMail}, {"code", "34"}, {"password", "new"}},
         "密码重置成功!",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed per case so the exists check reflects only this call.
        QFile::remove(ILoginBL::userFilePath());
        outcomes.clear();
        fixture.server.queueReply(ScriptedReply::text(userReply(8)));
        c.call(login, record());
        ASSERT_TRUE(settle());
        EXPECT_EQ(outcomes, (Outcomes{{c.message, 0}}));
        EXPECT_EQ(fixture.last().path(), QByteArray(c.path));
        EXPECT_EQ(formItems(fixture.last().body), c.items);
        EXPECT_EQ(QFile::exists(ILoginBL::userFilePath()), c.savesUser);
    }

    outcomes.clear();
    // A refused reset: the failure prefix is followed directly by the server's message, with no
    // space, and code 1.
    fixture.server.queueReply(ScriptedReply::text(HttpFixture::envelope("4", "null", "late")));
    login.resetPassword(QLatin1String(kMail), QStringLiteral("n"), QStringLiteral("1"), record());
    ASSERT_TRUE(settle());
    EXPECT_EQ(outcomes, (Outcomes{{"密码重置失败:late", 1}}));

    // An invalid account is rejected by both calls with a 1000 ms toast each, and no request is
    // sent.
    const int sent = fixture.server.requests.size();
    outcomes.clear();
    login.registerUser(QStringLiteral("12345"), QStringLiteral("p"), QStringLiteral("1"), record());
    login.resetPassword(QStringLiteral("12345"), QStringLiteral("p"), QStringLiteral("1"),
                        record());
    EXPECT_EQ(toasts(QStringLiteral("请输入有效的手机号或者邮箱"), 2, 1000), 2);
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(fixture.server.requests.size(), sent);
    EXPECT_TRUE(outcomes.isEmpty());
}

// With no user loaded the state is logged out. A loaded user with id 0 is still logged out and
// logs exactly one warning.
TEST_F(LoginBLTest, LoginStateFollowsTheUserId) {
    EXPECT_FALSE(login.isLogin()) << "no user loaded";
    writeUserFile(R"({"id":0,"name":"z"})");
    ASSERT_NE(login.loadUser(), nullptr);
    EXPECT_FALSE(login.isLogin());
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("登录的user id无效:"), QsLogging::WarnLevel)
                  .size(),
              1);

    // A fresh object is needed because `login` keeps the user it already read; a file holding a
    // JSON array yields null.
    LoginBL other;
    writeUserFile("[1,2]");
    EXPECT_EQ(other.loadUser(), nullptr) << "a file that holds no object";
}

// Each logout removes the file, clears the user, emits userLogout and shows a toast. This holds
// even for the second call, when nothing is left to remove.
TEST_F(LoginBLTest, LogoutRemovesTheFileAndAnnouncesItEvenWithoutOne) {
    writeUserFile(R"({"id":3})");
    ASSERT_NE(login.loadUser(), nullptr);
    QSignalSpy logouts(&login, &ILoginBL::userLogout);
    login.logout();
    EXPECT_FALSE(QFile::exists(ILoginBL::userFilePath()));
    EXPECT_EQ(login.user, nullptr);
    login.logout();
    EXPECT_EQ(logouts.size(), 2);
    EXPECT_EQ(toasts(QStringLiteral("登出成功"), 0, 2000), 2);
}

// With a folder at the file's path the save fails. The callback gets the failure prefix and code
// 1, no user is adopted, userLogin is not emitted and one error is logged.
TEST_F(LoginBLTest, AnUnwritableUserFileFailsTheLogin) {
    // A folder where the file belongs: the save cannot replace it.
    ASSERT_TRUE(QDir().mkpath(ILoginBL::userFilePath()));
    QSignalSpy logins(&login, &ILoginBL::userLogin);
    fixture.server.queueReply(ScriptedReply::text(userReply(7)));
    login.login(QLatin1String(kMobile), QStringLiteral("pw"), QString(), record());
    ASSERT_TRUE(settle());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].first.startsWith(QStringLiteral("登录失败: ")))
        << outcomes[0].first.toStdString();
    EXPECT_EQ(outcomes[0].second, 1);
    EXPECT_EQ(login.user, nullptr) << "the user is not adopted";
    EXPECT_FALSE(login.isLogin());
    EXPECT_TRUE(logins.isEmpty());
    EXPECT_TRUE(QFileInfo(ILoginBL::userFilePath()).isDir());
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("Cannot write the user file"), QsLogging::ErrorLevel)
                  .size(),
              1);
    // Removes the folder, which QFile::remove in the next SetUp could not do.
    QDir(ILoginBL::userFilePath()).removeRecursively();
}

// saveRecord posts JSON in which every value is a string, numbers included. An empty recordTime is
// left out, and the body has exactly as many members as toMap returns.
TEST_F(LoginBLTest, SavedRecordsGoAsJsonStrings) {
    AudioRecordVO record;
    record.id = QStringLiteral("r1");
    record.userid = 7;
    record.content = QStringLiteral("a&b");
    record.createTime = 1700000000123;
    MainClient::instance()->saveRecord(record);
    ASSERT_TRUE(fixture.waitForRequests(1));
    EXPECT_EQ(fixture.last().method, QByteArray("POST"));
    EXPECT_EQ(fixture.last().path(), QByteArray("/api/editiorSaveRecord"));
    const QJsonObject body = fixture.lastJson();
    EXPECT_EQ(body.value("createTime"), QJsonValue(QStringLiteral("1700000000123")));
    EXPECT_EQ(body.value("userid"), QJsonValue(QStringLiteral("7")));
    EXPECT_EQ(body.value("content"), QJsonValue(QStringLiteral("a&b")));
    EXPECT_EQ(body.value("id"), QJsonValue(QStringLiteral("r1")));
    EXPECT_FALSE(body.contains("recordTime")) << "an empty record time is left out";
    EXPECT_EQ(body.size(), record.toMap().size());
    for (auto it = body.begin(); it != body.end(); ++it)
        EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
}

// A bare host gets https for both roots. An http remote host keeps http for root() but switches to
// https for credentialRoot(). Loopback and localhost stay http for both.
TEST(MainClientRootTest, CredentialFormsUseTlsBeyondThisMachine) {
    AppConfig& config = Configurations::get()->appConfig;
    const struct {
        const char* setting;
        const char* root;
        const char* credentialRoot;
    } cases[] = {
        {"accounts.example.com", "https://accounts.example.com/api/",
         "https://accounts.example.com/api/"},
        {"http://accounts.example.com", "http://accounts.example.com/api/",
         "https://accounts.example.com/api/"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api/"},
        {"http://localhost:81", "http://localhost:81/api/", "http://localhost:81/api/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        config.setValue(QLatin1String(ServiceSettings::MainClientUrlKey), QLatin1String(c.setting));
        EXPECT_EQ(MainClient::root(), QLatin1String(c.root));
        EXPECT_EQ(MainClient::credentialRoot(), QLatin1String(c.credentialRoot));
    }
}

} // namespace
