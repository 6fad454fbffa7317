#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

namespace HttpRequest {
struct Response;
template <typename T> class DataInterceptor;
} // namespace HttpRequest

/// The account login of the dialogs: mobile or e-mail accounts with a password or a
/// verification code, registration and password reset over the older account service.
class LoginBL : public ILoginBL {
    Q_OBJECT
public:
    explicit LoginBL(QObject* parent = nullptr);

    static LoginBL* instance();

    /// SMS for a mobile number, e-mail for an address; false for anything else.
    bool sendVerifyCode(bool forRegistration, const QString& account,
                        const Callback& callback) override;
    /// A current user with an id above 0; the user file is not read.
    bool isLogin() override;
    void login(const QString& account, const QString& password, const QString& code,
               const Callback& callback) override;
    void registerUser(const QString& account, const QString& password, const QString& code,
                      const Callback& callback) override;
    /// The password is the new one; the user in the reply is not adopted.
    void resetPassword(const QString& account, const QString& password, const QString& code,
                       const Callback& callback) override;

private:
    /// Success saves and adopts the reply's user; a reply without one is a failure.
    void attachUserHandlers(HttpRequest::DataInterceptor<UserVO>* interceptor,
                            const char* successText, const char* failurePrefix,
                            const Callback& callback);
    void adoptUser(const UserVO& replyUser, const char* successText, const char* failurePrefix,
                   const Callback& callback);
    /// Replaces the user file as a whole; false (old file kept) when it cannot be written.
    static bool saveUser(const UserVO& user, QString* error = nullptr);
    static void reportFailure(const char* prefix, const HttpRequest::Response& response,
                              const Callback& callback);
};
