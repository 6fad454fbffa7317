#pragma once

// Free loopback ports for the servers tests start. A port free at the moment of asking can be
// taken before the server binds it: by another test program, or as the local port of a client's
// connection. A server that then fails to bind may look running to a check that only connects,
// since the other program answers there. Link Qt5::Network.

#include "TestSupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace testsupport {

/// A loopback port nothing listens on at the moment of asking (0 when none could be had).
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

/// Calls `start(port)` with free loopback ports until it answers true, at most `attempts` times.
/// `start` starts the server on the port and answers whether that server is the one that
/// answers there (the server reports its bind, or serves what only this test placed); it stops
/// what it started before it answers false. Returns the port, or 0 when every attempt failed.
inline quint16 startOnFreePort(const std::function<bool(quint16)>& start, int attempts = 5) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const quint16 port = freeLoopbackPort();
        if (port != 0 && start(port))
            return port;
    }
    return 0;
}

/// The whole reply (status line, headers and body) of an HTTP/1.0 GET on 127.0.0.1, as far as
/// it came within ten seconds; empty when nothing accepts on the port.
inline QByteArray httpGet(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    waitUntil(
        [&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    return reply + socket.readAll();
}

} // namespace testsupport
