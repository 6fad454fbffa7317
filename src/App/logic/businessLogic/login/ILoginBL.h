#pragma once

#include <QObject>
#include <QString>

#include <functional>

class UserVO;

/// The login interface every implementation derives from: the current user, the user file
/// they share, and the signals that announce a login and a logout.
class ILoginBL : public QObject {
    Q_OBJECT
public:
    /// (message for the user, code): 0 success, anything else failure.
    using Callback = std::function<void(const QString& message, int code)>;

    explicit ILoginBL(QObject* parent = nullptr);
    ~ILoginBL() override;

    // The defaults do nothing and call no callback.
    virtual void autoLogin(const Callback& callback);
    virtual bool sendVerifyCode(bool forRegistration, const QString& account,
                                const Callback& callback);
    virtual bool isLogin();
    /// The current user, read from the user file the first time; null when there is none.
    virtual UserVO* loadUser();
    virtual void login(const QString& account, const QString& password, const QString& code,
                       const Callback& callback);
    virtual void registerUser(const QString& account, const QString& password, const QString& code,
                              const Callback& callback);
    virtual void resetPassword(const QString& account, const QString& password, const QString& code,
                               const Callback& callback);
    /// Removes the user file, forgets the user, shows the notice and emits userLogout.
    virtual void logout();

    /// "/config/user" under the data root.
    static QString userFilePath();
    /// The id of the user the user file holds, 0 when it holds none. Reads the file only: the
    /// current user stays as it is (a stored user is no login).
    static qint64 storedUserId();

    /// The owned current user; null when none is loaded.
    UserVO* user = nullptr;

signals:
    void userLogin(UserVO* user);
    void userLogout();

protected:
    /// The shared logout, for implementations whose own override does nothing.
    void logoutUser();
};
