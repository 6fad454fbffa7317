#pragma once

// The peers of the tests whose code talks WebSocket: a recording WebSocket service, a CONNECT
// proxy that records what it is asked, a plain HTTP peer for TLS clients and a test certificate.
// Header only; needs Qt Network and WebSockets.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

namespace testsupport {

/// A WebSocket service on 127.0.0.1 that records every frame and answers as its script says.
class WsRecordingServer {
public:
    struct Frame {
        bool binary = false;
        QByteArray bytes;
        qint64 atMs = 0;
        int connection = 0;
        QString text() const { return QString::fromUtf8(bytes); }
    };

    explicit WsRecordingServer(QWebSocketServer::SslMode mode = QWebSocketServer::NonSecureMode,
                               const QSslConfiguration& tls = QSslConfiguration())
        : server(QStringLiteral("test"), mode) {
        if (mode == QWebSocketServer::SecureMode)
            server.setSslConfiguration(tls);
        clock.start();
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket* peer = server.nextPendingConnection()) {
                // The server hands its peers over; as children they go with it.
                peer->setParent(&server);
                const int index = clients.size();
                clients.append(peer);
                requestUrls.append(peer->requestUrl().toString(QUrl::FullyEncoded));
                QObject::connect(
                    peer, &QWebSocket::textMessageReceived, peer,
                    [this, peer, index](const QString& text) {
                        record(peer, Frame{false, text.toUtf8(), clock.elapsed(), index});
                    });
                QObject::connect(peer, &QWebSocket::binaryMessageReceived, peer,
                                 [this, peer, index](const QByteArray& bytes) {
                                     record(peer, Frame{true, bytes, clock.elapsed(), index});
                                 });
                if (onConnect)
                    onConnect(peer);
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
    QString url(const QString& scheme = QStringLiteral("ws"),
                const QString& path = QStringLiteral("/asr")) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path);
    }
    QStringList texts() const {
        QStringList out;
        for (const Frame& frame : frames)
            out << frame.text();
        return out;
    }

    QWebSocketServer server;
    QElapsedTimer clock;
    QList<Frame> frames;
    QList<QWebSocket*> clients;
    QStringList requestUrls;
    /// Called with each new peer socket, before any frame of it.
    std::function<void(QWebSocket*)> onConnect;
    /// Called after each recorded frame; answers go through the peer socket.
    std::function<void(QWebSocket*, const Frame&)> onFrame;

private:
    void record(QWebSocket* peer, const Frame& frame) {
        frames.append(frame);
        if (onFrame)
            onFrame(peer, frame);
    }
};

/// A minimal HTTP CONNECT proxy on 127.0.0.1 that tunnels to the requested target.
class ConnectProxy {
public:
    ConnectProxy() {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* client = server.nextPendingConnection())
                serve(client);
        });
    }
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QStringList requests;

private:
    void serve(QTcpSocket* client) {
        auto head = std::make_shared<QByteArray>();
        auto upstream = std::make_shared<QTcpSocket*>(nullptr);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head, upstream] {
            if (*upstream) {
                (*upstream)->write(client->readAll());
                return;
            }
            head->append(client->readAll());
            const int end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = head->left(head->indexOf("\r\n"));
            requests << QString::fromLatin1(line);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2 || parts.at(0) != "CONNECT") {
                client->write("HTTP/1.1 400 Bad Request\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            const QByteArray target = parts.at(1);
            const int colon = target.lastIndexOf(':');
            auto* out = new QTcpSocket(client);
            *upstream = out;
            const QByteArray rest = head->mid(end + 4);
            QObject::connect(out, &QTcpSocket::connected, client, [client, out, rest] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!rest.isEmpty())
                    out->write(rest);
            });
            QObject::connect(out, &QTcpSocket::readyRead, client,
                             [client, out] { client->write(out->readAll()); });
            QObject::connect(out, &QTcpSocket::disconnected, client,
                             [client] { client->disconnectFromHost(); });
            out->connectToHost(QString::fromLatin1(target.left(colon)),
                               static_cast<quint16>(target.mid(colon + 1).toInt()));
        });
    }
};

/// A plain HTTP peer that answers every request with 400: what a TLS client meets at a plain
/// server (the bytes that come back are no TLS record).
class PlainHttpPeer {
public:
    PlainHttpPeer() {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    const QByteArray bytes = client->readAll();
                    // A request that reads as HTTP came in plain text.
                    if (bytes.startsWith("GET "))
                        ++requests;
                    client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
    }
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2/asr").arg(scheme).arg(server.serverPort());
    }

    QTcpServer server;
    int requests = 0;
};

/// A certificate for 127.0.0.1 made with openssl, and the server side TLS set-up that uses it.
struct TestTls {
    QTemporaryDir dir;
    QSslConfiguration server;
    QSslCertificate certificate;
    bool ok = false;

    TestTls() {
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(&certFile, QSsl::Pem);
        QSslKey privateKey(&keyFile, QSsl::Ec, QSsl::Pem);
        server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate);
        server.setPrivateKey(privateKey);
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        ok = !certificate.isNull() && !privateKey.isNull();
    }

    /// Sockets made from now on trust the test certificate (an engine copies the default).
    void trustInClients() const {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> roots = config.caCertificates();
        roots << certificate;
        config.setCaCertificates(roots);
        QSslConfiguration::setDefaultConfiguration(config);
    }
};

} // namespace testsupport
