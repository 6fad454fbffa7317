#pragma once

#include "orm/client/BaseClient.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>

class AudioRecordVO;
class DeviceContext;
class UserVO;

namespace HttpRequest {
template <typename T> class ArrayInterceptor;
template <typename T> class DataInterceptor;
} // namespace HttpRequest

/// The process-wide client of the maker's backend: account tokens, device login and records,
/// privacy status, firmware comparison, record sharing, usage statistics and the chat-bot
/// translation channel. Each operation sends one request and returns its interceptor, or null
/// when it refuses to send; the caller sets the callbacks.
class MainClientV2 : public BaseClient {
public:
    using Clock = std::function<qint64()>;
    using UuidSource = std::function<QUuid()>;

    /// Takes the API root of this moment as its base; later changes of the app-server
    /// setting reach only the operations that read the root at each call.
    MainClientV2();

    static MainClientV2* instance();

    HttpRequest::DefaultHttpInterceptor* queryProductReleaseStatus(int vid, int pid, int model,
                                                                   const QString& uuid);
    HttpRequest::RawHttpInterceptor* checkToken(const QString& token);
    HttpRequest::RawHttpInterceptor* loginByPassword(const QString& mobile,
                                                     const QString& password);
    HttpRequest::RawHttpInterceptor* refreshToken(const QString& refreshToken);
    /// Null for a null context. Remembers the device as the login device.
    HttpRequest::DefaultHttpInterceptor* loginForDevice(DeviceContext* context);
    /// Registers the engines' auth id as the device's account id; null unless the device has a
    /// token and an auth id but no account id yet.
    HttpRequest::RawHttpInterceptor* updateDeviceToken(DeviceContext* context);
    /// The current device's serial when empty; null when there is none either.
    HttpRequest::RawHttpInterceptor* removeDeviceBySn(const QString& serial);
    /// A negative version is not sent.
    HttpRequest::RawHttpInterceptor* compareFirmwareVersion(int model, int firmwareVersion);
    HttpRequest::RawHttpInterceptor* queryPrivacyStatus(const QString& sn);
    HttpRequest::RawHttpInterceptor* updateDevicePrivacy(const QString& sn, bool privacyStatus);
    HttpRequest::DefaultHttpInterceptor* deleteRecord(const QString& id);
    /// Authorised by the login device's token (empty without one), never by the bearer.
    HttpRequest::DataInterceptor<AudioRecordVO>* uploadRecord(const QMap<QString, QVariant>& map);
    /// One translation through the chat-bot service, signed with the engine's key and secret.
    HttpRequest::RawHttpInterceptor* chatTranslate(const QString& text, const QString& from,
                                                   const QString& to, const QString& appKey,
                                                   const QString& appSecret);

    HttpRequest::RawHttpInterceptor* checkUpdateInfo(const QString& appVersion);
    HttpRequest::DefaultHttpInterceptor* deleteRecordById(const QString& id);
    HttpRequest::DefaultHttpInterceptor* generateRecordShareKey(qint64 id);
    HttpRequest::DefaultHttpInterceptor* sendMailVerifyCode(const QString& account);
    HttpRequest::DefaultHttpInterceptor* getLoginVerifyCode(const QString& phone, bool registering);
    HttpRequest::ArrayInterceptor<AudioRecordVO>* getRecords(const QString& userId);
    HttpRequest::RawHttpInterceptor* queryApiLimits(const QString& sn, const QString& engines);
    HttpRequest::DefaultHttpInterceptor* getUserInfo(const QString& userId);
    HttpRequest::DataInterceptor<UserVO>*
    registerAndModifyPwd(const QString& account, const QString& phone, const QString& code,
                         const QString& password, const QString& mark);
    HttpRequest::DataInterceptor<UserVO>* mailForgetPwd(const QString& account, const QString& code,
                                                        const QString& password);
    HttpRequest::RawHttpInterceptor* uploadApiStatistic(const QString& token, const QString& sn,
                                                        int total, const QString& engines);

    /// The user text of a verification-code failure code.
    static QString verifyCodeText(int code, bool registering);
    /// Lower-case hex SHA-256 of "appKey-appSecret-traceId-timestamp".
    static QString appSign(const QString& appKey, const QString& appSecret, const QString& traceId,
                           const QString& timestamp);

    /// Milliseconds since the epoch; replaceable for tests.
    Clock clock;
    UuidSource uuid;

private:
    /// The login device's token, looked up by the device's key at use: the device may have
    /// left since its login, and with it its context.
    QString loginDeviceToken() const;
    QString basicCredential() const;

    /// Written on the GUI thread at login, read by the recording threads' uploads.
    QString m_loginDeviceKey;
    mutable QMutex m_loginKeyMutex;
};
