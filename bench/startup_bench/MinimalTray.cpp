// The start-up anchor: a minimal tray program that answers "echo" on a local socket, as the
// program's instance socket does once its event loop serves.
#include <QApplication>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    QLocalServer server;
    const QString name = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/TrayAnchor");
    QLocalServer::removeServer(name);
    if (!server.listen(name))
        return 2;
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { socket->write(socket->readAll()); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return app.exec();
}
