#include "systems/XdgDesktopLauncher.h"

#include "QsLog.h"
#include "systems/UserProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool XdgDesktopLauncher::startDetached(const QString& program, const QStringList& arguments) {
    const bool hasPath = program.contains(QLatin1Char('/'));
    if (program.isEmpty() || (!hasPath && QStandardPaths::findExecutable(program).isEmpty())) {
        QLOG_WARN() << "Program not installed:" << program;
        return false;
    }
    if (hasPath && !QFileInfo(program).isExecutable()) {
        QLOG_WARN() << "Not an executable program:" << program;
        return false;
    }
    return UserProcess::startDetached(program, arguments);
}

bool XdgDesktopLauncher::openUrl(const QUrl& url) {
    // Not through QDesktopServices: with a handler for the scheme, it answers only that the
    // handler was called, and the caller must learn whether anything opened.
    return openWithDesktop(url);
}

bool XdgDesktopLauncher::openWithDesktop(const QUrl& url) {
    // Never through QDesktopServices: it calls here with its handler table locked.
    if (!url.isValid() || url.scheme().isEmpty()) {
        QLOG_WARN() << "Not opened, not an address:" << url.toString();
        return false;
    }
    return UserProcess::startDetached(QStringLiteral("xdg-open"),
                                      {QString::fromLatin1(url.toEncoded())});
}

void XdgDesktopLauncher::takeDesktopServices() {
    // Kept for the whole run: Qt holds only the pointer.
    static DesktopUrlHandler* const handler = new DesktopUrlHandler;
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), handler, "open");
}

void DesktopUrlHandler::open(const QUrl& url) {
    if (!XdgDesktopLauncher::openWithDesktop(url))
        QLOG_WARN() << "Could not open" << url.toString();
}

bool XdgDesktopLauncher::lockScreen(QString* error) {
    QString reason;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"));
        // Bounded: a screen saver that hangs must not freeze the key that asked for the lock.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ErrorMessage)
            return true;
        reason = reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
    } else {
        reason = QStringLiteral("no session bus");
    }
    // Without a screen saver service the login manager locks the session.
    if (QStandardPaths::findExecutable(QStringLiteral("loginctl")).isEmpty()) {
        if (error)
            *error = reason + QStringLiteral("; loginctl not installed");
        return false;
    }
    UserProcess loginctl;
    loginctl.start(QStringLiteral("loginctl"), {QStringLiteral("lock-session")});
    if (loginctl.waitForFinished(5000) && loginctl.exitStatus() == QProcess::NormalExit &&
        loginctl.exitCode() == 0)
        return true;
    if (loginctl.state() != QProcess::NotRunning) {
        loginctl.kill();
        loginctl.waitForFinished(1000);
    }
    if (error) {
        *error = reason + QStringLiteral("; loginctl lock-session: ") +
                 QString::fromLocal8Bit(loginctl.readAllStandardError()).trimmed();
    }
    return false;
}

bool XdgDesktopLauncher::showDesktop(QString* error) {
    return toggleShowingDesktop(error);
}
