#include "logic/client/MainClient.h"

#include "logic/client/AudioRecordVO.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UserVO.h"
#include "orm/http/ArrayInterceptor.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/RawHttpInterceptor.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

using namespace HttpRequest;

MainClient::MainClient() : BaseClient(QString(), 0) {}

MainClient* MainClient::instance() {
    static MainClient client;
    return &client;
}

QString MainClient::root() {
    return ServiceSettings::mainClientUrl() + QStringLiteral("/api/");
}

QString MainClient::credentialRoot() {
    QUrl url(root());
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        const QString host = url.host();
        const QHostAddress address(host);
        const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                              (!address.isNull() && address.isLoopback());
        if (!loopback) {
            QLOG_WARN() << "Account requests go over TLS; using https for" << host;
            url.setScheme(QStringLiteral("https"));
        }
    }
    return url.toString();
}

QString MainClient::verifyCodeErrorText(int code, bool registering) {
    if (code == 1)
        return registering ? QCoreApplication::translate("TMsg", "用户已注册, 请直接登录")
                           : QCoreApplication::translate("TMsg", "用户没有注册, 请先注册");
    return QCoreApplication::translate("TMsg", "错误");
}

QString MainClient::loginErrorText(int code) {
    switch (code) {
    case 1:
        return QCoreApplication::translate("TMsg", "账号不存在");
    case 2:
        return QCoreApplication::translate("TMsg", "验证码过期或无效");
    case 3:
        return QCoreApplication::translate("TMsg", "密码错误");
    default:
        return QCoreApplication::translate("TMsg", "账号不存在或密码错误");
    }
}

DefaultHttpInterceptor* MainClient::getLoginVerifyCode(const QString& phone, bool registering) {
    HttpClient client(credentialRoot() + QStringLiteral("getLoginVerifyCode.json"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    if (!registering)
        client.formParam(QStringLiteral("mark"), QStringLiteral("update"));
    client.formParam(QStringLiteral("phone"), phone);
    client.formParam(QStringLiteral("country"), QStringLiteral("86"));
    interceptor->codeText = [registering](int code) {
        return verifyCodeErrorText(code, registering);
    };
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::sendMailVerifyCode(const QString& account) {
    HttpClient client(credentialRoot() + QStringLiteral("mailVerifyCode"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.formParam(QStringLiteral("account"), account);
    client.useJson(false);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* MainClient::recordLogin(const QString& name, const QString& password,
                                                 const QString& code) {
    HttpClient client(credentialRoot() + QStringLiteral("recordLogin.json"));
    DataInterceptor<UserVO>* interceptor = dataInterceptor(client);
    if (!password.isEmpty())
        client.formParam(QStringLiteral("password"), password);
    if (!code.isEmpty())
        client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("name"), name);
    interceptor->codeText = [](int code) { return loginErrorText(code); };
    client.useJson(false);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* MainClient::registerAndModifyPwd(const QString& account,
                                                          const QString& phone, const QString& code,
                                                          const QString& password,
                                                          const QString& mark) {
    HttpClient client(credentialRoot() + QStringLiteral("registerAndModifyPwd"));
    DataInterceptor<UserVO>* interceptor = dataInterceptor(client);
    if (!account.isEmpty())
        client.formParam(QStringLiteral("account"), account);
    if (!phone.isEmpty())
        client.formParam(QStringLiteral("phone"), phone);
    client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("password"), password);
    client.formParam(QStringLiteral("mark"), mark);
    client.useJson(false);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* MainClient::mailForgetPwd(const QString& account, const QString& code,
                                                   const QString& password) {
    HttpClient client(credentialRoot() + QStringLiteral("mailForgetPwd"));
    DataInterceptor<UserVO>* interceptor = dataInterceptor(client);
    client.formParam(QStringLiteral("account"), account);
    client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("password"), password);
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::getClientIpAddress() {
    HttpClient client(AppHelper::apiBaseUrl() +
                      QStringLiteral("api-product/ipBlack/getClientIpAddress"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.get();
    return interceptor;
}

DataInterceptor<AudioRecordVO>* MainClient::saveRecord(const AudioRecordVO& record) {
    HttpClient client(root() + QStringLiteral("editiorSaveRecord"));
    auto* interceptor = new DataInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    const QMap<QString, QVariant> fields = record.toMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        client.formParam(it.key(), it.value().toString());
    client.useJson(true);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClient::checkUpdateInfo(const QString& appVersion) {
    HttpClient client(ServiceSettings::updateInfoUrl() + QStringLiteral("/getUpdateInfo"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.formParam(QStringLiteral("action"), QStringLiteral("checkVersion"));
    client.formParam(QStringLiteral("appid"), QStringLiteral("Pelorin-H5-MorvaneTavrel-Destop"));
    client.formParam(QStringLiteral("appVersion"), appVersion);
    client.formParam(QStringLiteral("OS"), QStringLiteral("Windows"));
    client.useJson(true);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::deleteRecordById(qint64 id) {
    return deleteRecordById(QString::number(id));
}

DefaultHttpInterceptor* MainClient::deleteRecordById(const QString& id) {
    HttpClient client(root() + QStringLiteral("deleteRecord"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.formParam(QStringLiteral("id"), id);
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::generateRecordShareKey(qint64 id) {
    HttpClient client(root() + QStringLiteral("generateRecordShareKey"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.param(QStringLiteral("id"), QString::number(id));
    client.get();
    return interceptor;
}

ArrayInterceptor<AudioRecordVO>* MainClient::getRecords(const QString& userId) {
    HttpClient client(root() + QStringLiteral("getRecords.json"));
    auto* interceptor = new ArrayInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    client.formParam(QStringLiteral("userid"), userId);
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::getUserInfo(const QString& userId) {
    HttpClient client(root() + QStringLiteral("getUserInfo"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.formParam(QStringLiteral("userid"), userId);
    client.useJson(true);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClient::uploadImage(const QString& filePath) {
    HttpClient client(ServiceSettings::imageUploadUrl() + QStringLiteral("/api/upload/image"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.upload(filePath);
    return interceptor;
}
