#pragma once

#include "logic/businessLogic/login/ILoginBL.h"

class DeviceContext;

namespace HttpRequest {
struct Response;
}

/// The token login: account tokens through the OAuth endpoints, checked and renewed by
/// autoLogin, and the device login that gives each arriving device its device token.
class LoginBLV2 : public ILoginBL {
    Q_OBJECT
public:
    explicit LoginBLV2(QObject* parent = nullptr);

    static LoginBLV2* instance();

    /// Checks the access token; an inactive one is renewed once with the refresh token.
    void autoLogin(const Callback& callback) override;
    bool sendVerifyCode(bool forRegistration, const QString& account,
                        const Callback& callback) override;
    bool isLogin() override;
    /// Password login; the code is not sent.
    void login(const QString& account, const QString& password, const QString& code,
               const Callback& callback) override;
    void registerUser(const QString& account, const QString& password, const QString& code,
                      const Callback& callback) override;
    void resetPassword(const QString& account, const QString& password, const QString& code,
                       const Callback& callback) override;
    void logout() override;

    /// Gets the device its token: ("", 0) with its own, code 1 with the fallback token; an
    /// empty serial number gets nothing and no call.
    void deviceLogin(DeviceContext* context, const Callback& callback);

    /// The settings key whose non-empty value replaces every device's login.
    static const char* const DebugTokenKey;

private:
    void checkToken(const QString& body, const Callback& callback);
    static void onLoginReply(const QString& body, const Callback& callback);
    static void onDeviceLoginReply(const QString& key, const DeviceContext* sent,
                                   const HttpRequest::Response& response, const Callback& callback);
    static void onDeviceLoginFail(const QString& key, const DeviceContext* sent,
                                  const HttpRequest::Response& response, int code,
                                  const Callback& callback);
    /// The context still registered under the key, when it is the one the login was sent for;
    /// the device may have left while the reply was on its way.
    static DeviceContext* liveContext(const QString& key, const DeviceContext* sent);
    static void useFallbackToken(const QString& key, const DeviceContext* sent,
                                 const QString& message, const Callback& callback);
};
