/*
 * Implements the token login over MainClientV2 together with the device login. autoLogin checks
 * the saved access token; an inactive one leads to one refresh. The refresh reply, like a password
 * login's, goes through onLoginReply, which stores the new tokens in the app configuration.
 * deviceLogin sets a device context's token from the debug setting, from the server, or from the
 * fallback token. Its reply handlers are static and carry only the device key and the context's
 * address; they find the context again through liveContext under the device lock before touching
 * it. The unsupported account methods return false or do nothing.
 */
#include "logic/businessLogic/login/LoginBLV2.h"

#include "HttpLogMask.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/data/Response.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/Toast.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

using namespace HttpRequest;

// A settings path; deviceLogin reads it from the app configuration before making any request.
const char* const LoginBLV2::DebugTokenKey = "/Debug/DeviceLoginToken";

namespace {

QString translated(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

/// The response as log lines and messages show it: a token in its payload stays hidden.
QString maskedText(const Response& response) {
    // Works on a copy because the response is const; only the data member is masked, and the rest
    // is printed as it came.
    Response copy = response;
    copy.data = QString::fromUtf8(HttpLogMask::maskJson(response.data.toUtf8()));
    return copy.toString();
}

// A missing or non-string member gives an empty string.
QString stringMember(const QJsonObject& object, const QString& name) {
    return object.value(name).toString();
}

} // namespace

LoginBLV2::LoginBLV2(QObject* parent) : ILoginBL(parent) {}

LoginBLV2* LoginBLV2::instance() {
    // A function-local static: built on the first call and shared by every caller after it.
    static LoginBLV2 login;
    return &login;
}

void LoginBLV2::autoLogin(const Callback& callback) {
    const AppConfig& config = Configurations::get()->appConfig;
    // With no saved token no request is made, and the callback gets code 1.
    if (config.accessToken.isEmpty()) {
        if (callback)
            callback(translated("TMsg", "没有缓存的token"), 1);
        return;
    }
    RawHttpInterceptor* interceptor = MainClientV2::instance()->checkToken(config.accessToken);
    // A null interceptor ends the check without calling the callback.
    if (!interceptor)
        return;
    interceptor->success([this, callback](const QString& body) { checkToken(body, callback); });
    // A check that never reached the server answers like a failed refresh would.
    interceptor->fail([callback](const QString& message, int code) {
        QLOG_WARN() << "Token check failed:" << code << message;
        if (callback)
            callback(message, code);
    });
}

void LoginBLV2::checkToken(const QString& body, const Callback& callback) {
    const QJsonDocument document = JsonHelper::Parse(body);
    const QJsonValue active = document.object().value(QStringLiteral("active"));
    // Only a JSON boolean true counts. toBool(false) gives false for a string "true" or for a
    // number, so those replies lead to the refresh.
    if (!active.isUndefined() && !active.isNull() && active.toBool(false)) {
        if (callback)
            callback(translated("TMsg", "Token有效"), 0);
        return;
    }
    QLOG_WARN() << "accessToken 无效，使用refreshToken刷新";
    // One refresh only, with the refresh token saved by the last successful login. Its reply goes
    // through onLoginReply, so a success replaces both saved tokens.
    RawHttpInterceptor* interceptor =
        MainClientV2::instance()->refreshToken(Configurations::get()->appConfig.refreshToken);
    if (!interceptor)
        return;
    interceptor->success([callback](const QString& reply) { onLoginReply(reply, callback); });
    interceptor->fail([callback](const QString& message, int code) {
        if (callback)
            callback(message, code);
    });
}

bool LoginBLV2::sendVerifyCode(bool, const QString&, const Callback&) {
    return false;
}

bool LoginBLV2::isLogin() {
    return false;
}

void LoginBLV2::login(const QString& account, const QString& password, const QString& code,
                      const Callback& callback) {
    if (account.isEmpty() || (password.isEmpty() && code.isEmpty())) {
        Toast::instance()->show(2, translated("TNotify", "账号，密码或验证码无效!"), 2000);
        return;
    }
    RawHttpInterceptor* interceptor = MainClientV2::instance()->loginByPassword(account, password);
    if (!interceptor)
        return;
    // The code argument is not sent; only the account and the password reach loginByPassword.
    interceptor->success([callback](const QString& reply) { onLoginReply(reply, callback); });
    interceptor->fail([callback](const QString& message, int code) {
        if (callback)
            callback(message, code);
    });
}

void LoginBLV2::onLoginReply(const QString& body, const Callback& callback) {
    const QJsonObject reply = JsonHelper::Parse(body).object();
    const QString respCode = stringMember(reply, QStringLiteral("resp_code"));
    const QString respMsg = stringMember(reply, QStringLiteral("resp_msg"));
    // resp_code is compared as a string. A numeric 0 in the JSON reads as an empty string here, so
    // it counts as a failure.
    if (respCode != QLatin1String("0")) {
        // A reply without a usable code is a failure, never a silent success.
        bool numeric = false;
        int code = respCode.toInt(&numeric, 10);
        QString message = respMsg;
        // For example, "401" reports code 401 with resp_msg. A missing code or "00" (which parses
        // to 0) becomes code 1, with the generic failure text when resp_msg is empty. This keeps
        // code 0 for success alone.
        if (!numeric || code == 0) {
            code = 1;
            if (message.isEmpty())
                message = translated("TMsg", "登录失败!");
        }
        if (callback)
            callback(message, code);
        return;
    }

    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    QString accessToken;
    QString refreshToken;
    // Two reply shapes: flat access_token and refresh_token members, or a value member with the
    // refresh token nested under refreshToken.value.
    if (!datas.value(QStringLiteral("access_token")).isNull()) {
        accessToken = stringMember(datas, QStringLiteral("access_token"));
        refreshToken = stringMember(datas, QStringLiteral("refresh_token"));
    } else if (!datas.value(QStringLiteral("value")).isNull()) {
        accessToken = stringMember(datas, QStringLiteral("value"));
        refreshToken = datas.value(QStringLiteral("refreshToken"))
                           .toObject()
                           .value(QStringLiteral("value"))
                           .toString();
    }

    // Also reached when datas holds neither shape; nothing is saved in that case.
    if (accessToken.isEmpty()) {
        QLOG_WARN() << "登录失败!" + respMsg;
        if (callback)
            callback(translated("TMsg", "登录失败!"), 1);
        return;
    }
    // Both tokens are replaced together, so an empty refresh token overwrites the saved one.
    AppConfig& config = Configurations::get()->appConfig;
    config.accessToken = accessToken;
    config.refreshToken = refreshToken;
    if (callback)
        callback(translated("TMsg", "登录成功!"), 0);
}

// These stubs never call their callback.
void LoginBLV2::registerUser(const QString&, const QString&, const QString&, const Callback&) {}

void LoginBLV2::resetPassword(const QString&, const QString&, const QString&, const Callback&) {}

// Does nothing: the user file and the current user stay, and userLogout is not emitted.
void LoginBLV2::logout() {}

void LoginBLV2::deviceLogin(DeviceContext* context, const Callback& callback) {
    // A null context or an empty serial number ends the login without calling the callback.
    if (!context)
        return;
    if (!context->device || context->device->serialNumber.isEmpty()) {
        QLOG_ERROR_STAT("serialNumber is empty, cannot device login ");
        return;
    }
    const AppConfig& config = Configurations::get()->appConfig;
    const QString debugKey = QLatin1String(DebugTokenKey);
    // A present debug key replaces the server login. An empty value is still set on the context
    // and then falls through to the request, which sets the token again.
    if (config.contains(debugKey)) {
        context->setToken(config.value(debugKey).toString());
        if (!context->token().isEmpty()) {
            QLOG_INFO() << "设备登录成功 - token: ";
            if (callback)
                callback(QString(), 0);
            return;
        }
    }

    DefaultHttpInterceptor* interceptor = MainClientV2::instance()->loginForDevice(context);
    if (!interceptor)
        return;
    // Only the key and the address for comparison travel with the reply handlers: the
    // device may leave, and its context go, before the reply arrives.
    const QString key = context->device->key;
    const DeviceContext* sent = context;
    interceptor->success([key, sent, callback](const Response& response) {
        onDeviceLoginReply(key, sent, response, callback);
    });
    interceptor->fail([key, sent, callback](const Response& response, int code) {
        onDeviceLoginFail(key, sent, response, code, callback);
    });
}

DeviceContext* LoginBLV2::liveContext(const QString& key, const DeviceContext* sent) {
    // The map lookup and the pointer comparison both happen under the device lock.
    QMutexLocker lock(&RunEnv::deviceLock());
    DeviceContext* context = RunEnv::deviceContexts.value(key, nullptr);
    // A key with no context, or with a context other than the one the login was sent for, gives
    // null.
    return context == sent ? context : nullptr;
}

void LoginBLV2::onDeviceLoginReply(const QString& key, const DeviceContext* sent,
                                   const Response& response, const Callback& callback) {
    // A delivered reply with a nonzero status is handled like a transport failure: the fallback
    // token and code 1.
    if (response.status != 0) {
        const QString message = QStringLiteral("Failed to Login Device: ") + maskedText(response);
        QLOG_ERROR_STAT(message);
        useFallbackToken(key, sent, message, callback);
        return;
    }
    DeviceContext* context = liveContext(key, sent);
    if (!context) {
        QLOG_WARN() << "Device login reply for a device that has left:" << key;
        if (callback)
            callback(QStringLiteral("Failed to Login Device: the device has left"), 1);
        return;
    }
    // datas is parsed from the response's data string, not from the response object itself.
    const QJsonObject datas = JsonHelper::Parse(response.data).object();
    context->setToken(stringMember(datas, QStringLiteral("deviceToken")));
    const QJsonValue oauthId = datas.value(QStringLiteral("oauthId"));
    if (!oauthId.isNull())
        context->customId = oauthId.toString();
    QLOG_INFO() << "设备登录成功 - token: ";
    if (callback)
        callback(QString(), 0);
}

void LoginBLV2::onDeviceLoginFail(const QString& key, const DeviceContext* sent,
                                  const Response& response, int code, const Callback& callback) {
    // Masked once and used for both the log line and the callback message.
    const QString text = maskedText(response);
    QLOG_ERROR() << "Failed to Login Device: " + QString::number(code) + "," + text;
    useFallbackToken(key, sent, QStringLiteral("Failed to Login Device: ") + text, callback);
}

void LoginBLV2::useFallbackToken(const QString& key, const DeviceContext* sent,
                                 const QString& message, const Callback& callback) {
    // The fallback is set only on a context that is still the one sent. The callback is called
    // either way, always with code 1, even when the fallback token was set.
    DeviceContext* context = liveContext(key, sent);
    if (context) {
        context->setToken(ServiceSettings::fallbackDeviceToken());
        QLOG_INFO() << "use default token";
    } else {
        QLOG_WARN() << "Device login failed for a device that has left:" << key;
    }
    if (callback)
        callback(message, 1);
}
