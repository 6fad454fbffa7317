#pragma once

// tinyproxy for proxy paths: HTTP requests and CONNECT tunnels through a real proxy program
// (Debian's tinyproxy, scripts/debian-packages.txt). Header only; needs Qt Network.

#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace testsupport {

/// tinyproxy on 127.0.0.1 with a generated configuration, for the length of one test.
class TinyProxy {
public:
    /// `extraLines` go into the configuration as they stand (ConnectPort, Bind …).
    bool start(const QStringList& extraLines = QStringList()) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        const QString conf = dir.filePath("tinyproxy.conf");
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QString text =
            QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 10\nMaxClients 4\n"
                           "Allow 127.0.0.1\nLogLevel Error\nViaProxyName \"pelorintest\"\n")
                .arg(port);
        for (const QString& line : extraLines)
            text += line + QLatin1Char('\n');
        file.write(text.toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("tinyproxy", {"-d", "-c", conf});
        if (!process.waitForStarted(3000))
            return false;
        return testsupport::waitUntil(
            [this] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(100);
            },
            5000);
    }

    ~TinyProxy() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(2000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

} // namespace testsupport
