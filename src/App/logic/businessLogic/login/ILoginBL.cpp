/*
 * Base login logic. The network operations are empty and either report false or do nothing. The
 * stored user is read from a JSON file under the app data folder and cached in user, which this
 * object owns and deletes. Logout removes the file, drops the cache, shows a toast and emits
 * userLogout.
 */
#include "logic/businessLogic/login/ILoginBL.h"

#include "logic/client/UserVO.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

ILoginBL::ILoginBL(QObject* parent) : QObject(parent) {}

ILoginBL::~ILoginBL() {
    delete user;
}

void ILoginBL::autoLogin(const Callback&) {}

bool ILoginBL::sendVerifyCode(bool, const QString&, const Callback&) {
    return false;
}

bool ILoginBL::isLogin() {
    return false;
}

QString ILoginBL::userFilePath() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/user");
}

namespace {

/// The user file's document; null when the file is missing or unreadable.
QJsonDocument readStoredUserFile() {
    QFile file(ILoginBL::userFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QJsonDocument();
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QJsonDocument document = JsonHelper::Parse(text);
    if (!document.isObject())
        QLOG_WARN() << "The user file holds no user:" << ILoginBL::userFilePath();
    return document;
}

} // namespace

UserVO* ILoginBL::loadUser() {
    // A cached user is returned as it is. A missing file, or one that holds no JSON object, leaves
    // user null, so the next call reads the file again.
    if (user)
        return user;
    const QJsonDocument document = readStoredUserFile();
    if (document.isObject())
        user = new UserVO(document.object());
    return user;
}

// Reads the file on every call rather than using the cache; returns 0 when the file holds no user
// object.
qint64 ILoginBL::storedUserId() {
    const QJsonDocument document = readStoredUserFile();
    return document.isObject() ? UserVO(document.object()).id : 0;
}

void ILoginBL::login(const QString&, const QString&, const QString&, const Callback&) {}

void ILoginBL::registerUser(const QString&, const QString&, const QString&, const Callback&) {}

void ILoginBL::resetPassword(const QString&, const QString&, const QString&, const Callback&) {}

void ILoginBL::logout() {
    logoutUser();
}

void ILoginBL::logoutUser() {
    const QString path = userFilePath();
    // A failed removal is only logged; the cache is still dropped and the signal still sent.
    if (QFile::exists(path) && !QFile::remove(path))
        QLOG_ERROR() << "Cannot remove the user file" << path;
    delete user;
    user = nullptr;
    Toast::instance()->show(0, QCoreApplication::translate("TNotify", "登出成功"), 2000);
    emit userLogout();
}
