/*
 * Implements the account login over MainClient. Each request method checks the account locally,
 * starts a request and attaches handlers to the interceptor it gets back. Those handlers answer
 * through the caller's Callback as (message, code), with 0 for success. Login and registration
 * share attachUserHandlers, which hands a reply's user to adoptUser. adoptUser writes that user to
 * the user file through saveUser before it replaces the owned user and emits userLogin. Password
 * reset only reports: the current user and the file stay as they are.
 */
#include "logic/businessLogic/login/LoginBL.h"

#include "logic/client/MainClient.h"
#include "logic/client/UserVO.h"
#include "orm/data/Response.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace HttpRequest;

namespace {

// Looks the source text up under the TNotify context; with no matching translation the text comes
// back unchanged.
QString notify(const char* text) {
    return QCoreApplication::translate("TNotify", text);
}

} // namespace

LoginBL::LoginBL(QObject* parent) : ILoginBL(parent) {}

// A function-local static: built on the first call, shared by every caller after it, destroyed at
// program exit.
LoginBL* LoginBL::instance() {
    static LoginBL login;
    return &login;
}

bool LoginBL::sendVerifyCode(bool forRegistration, const QString& account,
                             const Callback& callback) {
    DefaultHttpInterceptor* interceptor = nullptr;
    bool sms = false;
    // The mobile check runs first, so an account passing both checks gets an SMS; only the SMS
    // request takes forRegistration.
    if (AppHelper::isValidMobile(account)) {
        interceptor = MainClient::instance()->getLoginVerifyCode(account, forRegistration);
        sms = true;
    } else if (AppHelper::isValidEmail(account)) {
        interceptor = MainClient::instance()->sendMailVerifyCode(account);
    } else {
        Toast::instance()->show(2, notify("请输入手机号或者邮箱号"), 1500);
        return false;
    }
    // Runs when the reply arrives, after this method has returned true; with no callback the
    // success text is shown as a toast instead.
    interceptor->success([sms, callback](const Response&) {
        const QString text = sms ? notify("验证码短信已发出!") : notify("验证码邮件已发出!");
        if (callback)
            callback(text, 0);
        else
            Toast::instance()->show(0, text, 2000);
    });
    // A failure always shows the server's message; the callback, if any, also gets that message
    // together with the failure code.
    interceptor->fail([callback](const Response& response, int code) {
        Toast::instance()->show(1, response.msg, 2000);
        if (callback)
            callback(response.msg, code);
    });
    return true;
}

bool LoginBL::isLogin() {
    if (!user)
        return false;
    if (user->id > 0)
        return true;
    QLOG_WARN() << "登录的user id无效:" + QString::fromUtf8(user->toJson());
    return false;
}

void LoginBL::login(const QString& account, const QString& password, const QString& code,
                    const Callback& callback) {
    // A password or a code is enough: account "a" with an empty password and code "1234" passes.
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::instance()->show(2, notify("账号，密码或验证码无效!"), 2000);
        return;
    }
    attachUserHandlers(MainClient::instance()->recordLogin(account, password, code), "登录成功!",
                       "登录失败: ", callback);
}

void LoginBL::registerUser(const QString& account, const QString& password, const QString& code,
                           const Callback& callback) {
    const bool email = AppHelper::isValidEmail(account);
    const bool mobile = AppHelper::isValidMobile(account);
    if (!email && !mobile) {
        Toast::instance()->show(2, notify("请输入有效的手机号或者邮箱"), 1000);
        return;
    }
    // The account goes into the e-mail slot or the mobile slot by its form; the empty last
    // argument is what sets this call apart from the "updatePwd" call in resetPassword.
    attachUserHandlers(MainClient::instance()->registerAndModifyPwd(email ? account : QString(),
                                                                    mobile ? account : QString(),
                                                                    code, password, QString()),
                       "注册成功!", "注册失败:", callback);
}

void LoginBL::resetPassword(const QString& account, const QString& password, const QString& code,
                            const Callback& callback) {
    const bool mobile = AppHelper::isValidMobile(account);
    // Unlike registration, a mobile form wins outright, so the e-mail flag is set only for an
    // account that is not a mobile number.
    const bool email = !mobile && AppHelper::isValidEmail(account);
    if (!email && !mobile) {
        Toast::instance()->show(2, notify("请输入有效的手机号或者邮箱"), 1000);
        return;
    }
    DataInterceptor<UserVO>* interceptor =
        email ? MainClient::instance()->mailForgetPwd(account, code, password)
              : MainClient::instance()->registerAndModifyPwd(QString(), account, code, password,
                                                             QStringLiteral("updatePwd"));
    interceptor->success([callback](const Response&, const UserVO&) {
        if (callback)
            callback(notify("密码重置成功!"), 0);
    });
    interceptor->fail([callback](const Response& response, int) {
        reportFailure("密码重置失败:", response, callback);
    });
}

void LoginBL::attachUserHandlers(DataInterceptor<UserVO>* interceptor, const char* successText,
                                 const char* failurePrefix, const Callback& callback) {
    // Captures the two text pointers, so they must outlive the reply; login and registerUser pass
    // string literals. this is the singleton.
    interceptor->success([this, successText, failurePrefix, callback](const Response& response,
                                                                      const UserVO& replyUser) {
        // An envelope without a user must not replace the saved one with an empty user.
        if (replyUser.id <= 0) {
            QLOG_WARN() << "The account reply holds no user";
            reportFailure(failurePrefix, response, callback);
            return;
        }
        adoptUser(replyUser, successText, failurePrefix, callback);
    });
    interceptor->fail([failurePrefix, callback](const Response& response, int) {
        reportFailure(failurePrefix, response, callback);
    });
}

void LoginBL::adoptUser(const UserVO& replyUser, const char* successText, const char* failurePrefix,
                        const Callback& callback) {
    QString error;
    if (!saveUser(replyUser, &error)) {
        // A user that is not on disk would be gone at the next start: the login failed.
        if (callback)
            callback(notify(failurePrefix) + error, 1);
        return;
    }
    // Reached only after a successful write; the member owns its user, so the old one is deleted
    // before the copy of the reply's user replaces it.
    delete user;
    user = new UserVO(replyUser);
    if (callback)
        callback(notify(successText), 0);
    // Emitted after the callback, so the caller has its success message before userLogin receivers
    // see the new user.
    emit userLogin(user);
}

bool LoginBL::saveUser(const UserVO& value, QString* error) {
    const QString path = userFilePath();
    // Creates the config directory on the first save. QSaveFile writes to a temporary file that
    // commit renames over the old one, so a failed write leaves the previous user file whole.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(value.toJson(true)) < 0 || !file.commit()) {
        QLOG_ERROR() << "Cannot write the user file" << path << ":" << file.errorString();
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void LoginBL::reportFailure(const char* prefix, const Response& response,
                            const Callback& callback) {
    // Failures always report code 1, whatever the server's code was; the prefix is translated and
    // the server's message is appended.
    if (callback)
        callback(notify(prefix) + response.msg, 1);
}
