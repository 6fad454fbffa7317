/*
 * Builds the account requests for a BaseClient. Each function takes the client's own interceptor
 * for an HttpClient aimed at root plus one endpoint name, adds the parameters, sends the request
 * and returns that interceptor, through which the reply arrives. All but one are form POSTs with
 * JSON turned off; the share-key request is a GET with a query parameter. The verification-code
 * request also attaches a codeText function, so a refusal code becomes user text.
 */
#include "logic/client/AccountRequests.h"

#include "logic/client/UserVO.h"
#include "orm/client/BaseClient.h"
#include "orm/http/DataInterceptor.h"
#include "orm/http/DefaultHttpInterceptor.h"
#include "orm/http/HttpClient.h"

#include <QCoreApplication>

using namespace HttpRequest;

// Code 1 depends on the flow: when registering it means the account already exists, otherwise that
// it does not. Every other code gives the generic error text.
QString AccountRequests::verifyCodeText(int code, bool registering) {
    if (code == 1)
        return registering ? QCoreApplication::translate("TMsg", "用户已注册, 请直接登录")
                           : QCoreApplication::translate("TMsg", "用户没有注册, 请先注册");
    return QCoreApplication::translate("TMsg", "错误");
}

DefaultHttpInterceptor* AccountRequests::getLoginVerifyCode(BaseClient& owner, const QString& root,
                                                            const QString& phone,
                                                            bool registering) {
    HttpClient client(root + QStringLiteral("getLoginVerifyCode.json"));
    // The owner's interceptor is taken before any parameter is set and before post(), so it is
    // attached to the client when the request goes out.
    DefaultHttpInterceptor* interceptor = owner.defaultInterceptor(client);
    // The "mark=update" parameter is sent only outside registration; a registration request
    // carries just phone and country.
    if (!registering)
        client.formParam(QStringLiteral("mark"), QStringLiteral("update"));
    client.formParam(QStringLiteral("phone"), phone);
    client.formParam(QStringLiteral("country"), QStringLiteral("86"));
    // The lambda captures registering by value, so the interceptor can translate a refusal later
    // with the flag this request was made with.
    interceptor->codeText = [registering](int code) { return verifyCodeText(code, registering); };
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* AccountRequests::sendMailVerifyCode(BaseClient& owner, const QString& root,
                                                            const QString& account) {
    HttpClient client(root + QStringLiteral("mailVerifyCode"));
    DefaultHttpInterceptor* interceptor = owner.defaultInterceptor(client);
    client.formParam(QStringLiteral("account"), account);
    client.useJson(false);
    client.post();
    return interceptor;
}

DataInterceptor<UserVO>* AccountRequests::registerAndModifyPwd(
    BaseClient& owner, const QString& root, const QString& account, const QString& phone,
    const QString& code, const QString& password, const QString& mark) {
    HttpClient client(root + QStringLiteral("registerAndModifyPwd"));
    DataInterceptor<UserVO>* interceptor = owner.dataInterceptor(client);
    // Account and phone are each left out when empty, so an account-only or phone-only request is
    // possible. Code, password and mark are always sent, even when empty.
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

DataInterceptor<UserVO>* AccountRequests::mailForgetPwd(BaseClient& owner, const QString& root,
                                                        const QString& account, const QString& code,
                                                        const QString& password) {
    HttpClient client(root + QStringLiteral("mailForgetPwd"));
    DataInterceptor<UserVO>* interceptor = owner.dataInterceptor(client);
    client.formParam(QStringLiteral("account"), account);
    client.formParam(QStringLiteral("code"), code);
    client.formParam(QStringLiteral("password"), password);
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* AccountRequests::deleteRecordById(BaseClient& owner, const QString& root,
                                                          const QString& id) {
    HttpClient client(root + QStringLiteral("deleteRecord"));
    DefaultHttpInterceptor* interceptor = owner.defaultInterceptor(client);
    client.formParam(QStringLiteral("id"), id);
    client.useJson(false);
    client.post();
    return interceptor;
}

DefaultHttpInterceptor* AccountRequests::generateRecordShareKey(BaseClient& owner,
                                                                const QString& root, qint64 id) {
    HttpClient client(root + QStringLiteral("generateRecordShareKey"));
    DefaultHttpInterceptor* interceptor = owner.defaultInterceptor(client);
    // Unlike the other requests here, this one is a GET: the id goes into the query as decimal
    // text, so 42 becomes "42".
    client.param(QStringLiteral("id"), QString::number(id));
    client.get();
    return interceptor;
}
