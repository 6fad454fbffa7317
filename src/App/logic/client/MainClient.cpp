/*
 * The program's main service client handles account login and verification; saving, listing,
 * deleting and sharing records; user information; the client IP; the update check; and image
 * upload. Each method builds an HttpClient for its endpoint, attaches an interceptor, sends the
 * request and returns the interceptor. Requests that carry credentials use credentialRoot(), which
 * forces https for remote hosts, while the record and user requests use root() as configured. The
 * shared account forms are handed to AccountRequests with this client as owner.
 */
#include "logic/client/MainClient.h"

#include "logic/client/AccountRequests.h"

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
    // The URL is read from ServiceSettings on each call, so a changed main service URL applies to
    // the next request.
    return ServiceSettings::mainClientUrl() + QStringLiteral("/api/");
}

QString MainClient::credentialRoot() {
    QUrl url(root());
    // Only a plain http root is rewritten; a root on https or on any other scheme is returned
    // unchanged.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        const QString host = url.host();
        const QHostAddress address(host);
        // A loopback target stays on http: either the host named localhost, in any case, or an IP
        // literal that QHostAddress parses as loopback. A host name that is not an IP literal
        // gives a null address and counts as remote.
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
    return AccountRequests::verifyCodeText(code, registering);
}

// Codes 1 to 3 get specific texts; any other code, 0 and negative codes included, gets the
// combined account-or-password text.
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
    return AccountRequests::getLoginVerifyCode(*this, credentialRoot(), phone, registering);
}

DefaultHttpInterceptor* MainClient::sendMailVerifyCode(const QString& account) {
    return AccountRequests::sendMailVerifyCode(*this, credentialRoot(), account);
}

DataInterceptor<UserVO>* MainClient::recordLogin(const QString& name, const QString& password,
                                                 const QString& code) {
    HttpClient client(credentialRoot() + QStringLiteral("recordLogin.json"));
    DataInterceptor<UserVO>* interceptor = dataInterceptor(client);
    // Password and code are each optional, so one request serves both password login and code
    // login; the name is always sent.
    if (!password.isEmpty())
        client.formParam(QStringLiteral("password"), password);
    if (!code.isEmpty())
        client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("name"), name);
    // The lambda depends only on the code, so the interceptor can translate a refusal when the
    // reply arrives.
    interceptor->codeText = [](int code) { return loginErrorText(code); };
    client.useJson(false);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* MainClient::registerAndModifyPwd(const QString& account,
                                                          const QString& phone, const QString& code,
                                                          const QString& password,
                                                          const QString& mark) {
    return AccountRequests::registerAndModifyPwd(*this, credentialRoot(), account, phone, code,
                                                 password, mark);
}

DataInterceptor<UserVO>* MainClient::mailForgetPwd(const QString& account, const QString& code,
                                                   const QString& password) {
    return AccountRequests::mailForgetPwd(*this, credentialRoot(), account, code, password);
}

DefaultHttpInterceptor* MainClient::getClientIpAddress() {
    // A client made with a base of its own asks there; the others ask the application server.
    HttpClient client((baseUrl.isEmpty() ? AppHelper::apiBaseUrl() : baseUrl) +
                      QStringLiteral("api-product/ipBlack/getClientIpAddress"));
    DefaultHttpInterceptor* interceptor = defaultInterceptor(client);
    client.get();
    return interceptor;
}

DataInterceptor<AudioRecordVO>* MainClient::saveRecord(const AudioRecordVO& record) {
    HttpClient client(root() + QStringLiteral("editiorSaveRecord"));
    // The interceptor is built here directly with HttpHelper::instance() rather than through a
    // BaseClient helper, and it is set on the client before post().
    auto* interceptor = new DataInterceptor<AudioRecordVO>(&client, HttpHelper::instance());
    client.setInterceptor(interceptor);
    // Every entry of the record's map is sent as a form parameter, with its value converted to
    // text.
    const QMap<QString, QVariant> fields = record.toMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        client.formParam(it.key(), it.value().toString());
    // JSON mode is turned on for this post, unlike the account form posts, which turn it off.
    client.useJson(true);
    client.post();
    return interceptor;
}

RawHttpInterceptor* MainClient::checkUpdateInfo(const QString& appVersion) {
    HttpClient client(ServiceSettings::updateInfoUrl() + QStringLiteral("/getUpdateInfo"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.formParam(QStringLiteral("action"), QStringLiteral("checkVersion"));
    // The update check goes to its own service URL with fixed action, application id and OS
    // values, plus the version being checked.
    client.formParam(QStringLiteral("appid"), QStringLiteral("Pelorin-H5-MorvaneTavrel-Destop"));
    client.formParam(QStringLiteral("appVersion"), appVersion);
    client.formParam(QStringLiteral("OS"), QStringLiteral("Windows"));
    client.useJson(true);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* MainClient::deleteRecordById(qint64 id) {
    // The numeric id is passed as decimal text to the string overload.
    return deleteRecordById(QString::number(id));
}

DefaultHttpInterceptor* MainClient::deleteRecordById(const QString& id) {
    // Record deletion and sharing use root(), not credentialRoot(), so they keep the configured
    // scheme.
    return AccountRequests::deleteRecordById(*this, root(), id);
}

DefaultHttpInterceptor* MainClient::generateRecordShareKey(qint64 id) {
    return AccountRequests::generateRecordShareKey(*this, root(), id);
}

ArrayInterceptor<AudioRecordVO>* MainClient::getRecords(const QString& userId) {
    HttpClient client(root() + QStringLiteral("getRecords.json"));
    // The reply is handled by an ArrayInterceptor of AudioRecordVO, which is attached before
    // post().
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
    // Image upload goes to its own service URL and sends the file through upload() instead of form
    // parameters.
    HttpClient client(ServiceSettings::imageUploadUrl() + QStringLiteral("/api/upload/image"));
    RawHttpInterceptor* interceptor = rawInterceptor(client);
    client.upload(filePath);
    return interceptor;
}
