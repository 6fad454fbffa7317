#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

class AudioRecordVO;
class UserVO;

namespace HttpRequest {
template <typename T> class ArrayInterceptor;
template <typename T> class DataInterceptor;
} // namespace HttpRequest

/// The older account service: verification codes, password and code login, registration and
/// password reset, record upload, and the client address that the area detection asks for.
/// Each operation sends one request and returns its interceptor; the caller sets the callbacks.
class MainClient : public BaseClient {
public:
    /// No bearer header: the account requests run before a login.
    MainClient();

    static MainClient* instance();

    HttpRequest::DefaultHttpInterceptor* getLoginVerifyCode(const QString& phone, bool registering);
    HttpRequest::DefaultHttpInterceptor* sendMailVerifyCode(const QString& account);
    /// Sends whichever of password and code is not empty, then the account as "name".
    HttpRequest::DataInterceptor<UserVO>* recordLogin(const QString& name, const QString& password,
                                                      const QString& code);
    HttpRequest::DataInterceptor<UserVO>*
    registerAndModifyPwd(const QString& account, const QString& phone, const QString& code,
                         const QString& password, const QString& mark);
    HttpRequest::DataInterceptor<UserVO>* mailForgetPwd(const QString& account, const QString& code,
                                                        const QString& password);
    /// Asked of the client's own base when it has one, else of the application server.
    HttpRequest::DefaultHttpInterceptor* getClientIpAddress();
    HttpRequest::DataInterceptor<AudioRecordVO>* saveRecord(const AudioRecordVO& record);
    HttpRequest::RawHttpInterceptor* checkUpdateInfo(const QString& appVersion);
    HttpRequest::DefaultHttpInterceptor* deleteRecordById(qint64 id);
    HttpRequest::DefaultHttpInterceptor* deleteRecordById(const QString& id);
    HttpRequest::DefaultHttpInterceptor* generateRecordShareKey(qint64 id);
    HttpRequest::ArrayInterceptor<AudioRecordVO>* getRecords(const QString& userId);
    HttpRequest::DefaultHttpInterceptor* getUserInfo(const QString& userId);
    HttpRequest::RawHttpInterceptor* uploadImage(const QString& filePath);

    /// The user text of a verification-code refusal.
    static QString verifyCodeErrorText(int code, bool registering);
    /// The user text of a login refusal.
    static QString loginErrorText(int code);

    /// The service's API root at this moment, "<scheme>://<host>/api/".
    static QString root();
    /// The root for requests that carry a password or a code: plain http only to this
    /// machine, anything else goes over TLS.
    static QString credentialRoot();
};
