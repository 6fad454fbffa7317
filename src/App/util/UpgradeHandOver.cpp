// The update service client and the hand-over to the updater program of UpgradeHelper.

#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "systems/UserProcess.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

namespace {

/// The updater when it is there to be started by its absolute path.
bool updaterAvailable(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return true;
    QLOG_WARN() << "updater not found:" << path;
    return false;
}

} // namespace

QString UpgradeHelper::updaterPath() {
    // By absolute path: a bare name would be looked up along PATH.
    return AppHelper::applicationDirPath() + QStringLiteral("/Tesmond");
}

void UpgradeHelper::sendServiceCommand(const QString& command, const QJsonValue& params) {
    QLocalSocket socket;
    QObject::connect(&socket, &QLocalSocket::readyRead, [] { qDebug() << "readyRead"; });
    QObject::connect(&socket, &QLocalSocket::errorOccurred,
                     [&socket](QLocalSocket::LocalSocketError error) {
                         qDebug() << "Client error:" << error << socket.errorString();
                     });
    QDeadlineTimer deadline(ServiceWriteTimeoutMs);
    socket.connectToServer(QLatin1String(UpdateServiceName), QIODevice::ReadWrite);
    // Unlike a named pipe, a local socket here may still be connecting when the call returns.
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return;
    const QJsonObject message{{QStringLiteral("command"), command},
                              {QStringLiteral("params"), params}};
    socket.write(QJsonDocument(message).toJson());
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    socket.disconnectFromServer();
}

void UpgradeHelper::quitUpgradeService() {
    sendServiceCommand(QStringLiteral("quit"), QJsonObject());
}

bool UpgradeHelper::startLocalUpdate() {
    const QString updater = updaterPath();
    if (!updaterAvailable(updater))
        return false;
    const QStringList arguments{QStringLiteral("do_local_update"),
                                QCoreApplication::applicationFilePath()};
    if (!UserProcess::startDetached(updater, arguments)) {
        QLOG_WARN() << "updater did not start:" << updater;
        return false;
    }
    QTimer::singleShot(QuitAfterHandOverMs, QCoreApplication::instance(), &QCoreApplication::quit);
    return true;
}

void UpgradeHelper::startUpdater() {
    const QString updater = updaterPath();
    if (!updaterAvailable(updater))
        return;
    // Kept until the program ends, as the updater may still run.
    auto* process = new UserProcess(this);
    process->start(updater, QStringList(), QIODevice::ReadWrite);
    if (process->waitForStarted(ServiceWriteTimeoutMs))
        QLOG_DEBUG() << "Upgrade program started. checking update ...";
    else
        QLOG_WARN() << "Failed to start upgrade program.";
}
