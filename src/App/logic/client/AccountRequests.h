#pragma once

#include <QString>

class BaseClient;
class UserVO;

namespace HttpRequest {
class DefaultHttpInterceptor;
template <typename T> class DataInterceptor;
} // namespace HttpRequest

/// The account requests the older and the current account service both take in the same form:
/// verification codes, registration, password reset and record sharing. The client passes
/// itself (for its headers) and its API root.
class AccountRequests {
public:
    AccountRequests() = delete;

    /// The user text of a verification-code refusal.
    static QString verifyCodeText(int code, bool registering);

    static HttpRequest::DefaultHttpInterceptor* getLoginVerifyCode(BaseClient& owner,
                                                                   const QString& root,
                                                                   const QString& phone,
                                                                   bool registering);
    static HttpRequest::DefaultHttpInterceptor*
    sendMailVerifyCode(BaseClient& owner, const QString& root, const QString& account);
    static HttpRequest::DataInterceptor<UserVO>*
    registerAndModifyPwd(BaseClient& owner, const QString& root, const QString& account,
                         const QString& phone, const QString& code, const QString& password,
                         const QString& mark);
    static HttpRequest::DataInterceptor<UserVO>*
    mailForgetPwd(BaseClient& owner, const QString& root, const QString& account,
                  const QString& code, const QString& password);
    static HttpRequest::DefaultHttpInterceptor*
    deleteRecordById(BaseClient& owner, const QString& root, const QString& id);
    static HttpRequest::DefaultHttpInterceptor*
    generateRecordShareKey(BaseClient& owner, const QString& root, qint64 id);
};
