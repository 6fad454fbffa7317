#include "SpeechServiceFixture.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace wickamtest {

struct SpeechServiceFixture::State {
    // Guards frames, peers and hook, which both threads touch. The sockets list needs no lock
    // because only the service thread uses it.
    mutable QMutex mutex;
    QList<Frame> frames;
    QList<Peer> peers;
    FrameHook hook;
    // The service's thread only.
    QList<QWebSocket*> sockets;
    QTcpServer* tcp = nullptr;
    QWebSocketServer* ws = nullptr;
    // Started in the constructor, so a frame's atMs counts milliseconds since construction, not
    // since start().
    QElapsedTimer clock;
};

SpeechServiceFixture::SpeechServiceFixture(const QSslConfiguration* tls)
    : m_state(std::make_unique<State>()) {
    if (tls) {
        m_secure = true;
        m_tls = *tls;
    }
    m_state->clock.start();
}

SpeechServiceFixture::~SpeechServiceFixture() {
    // m_context is null when start() never ran. The blocking delete must come before quit(), so
    // the servers and sockets (its children) are destroyed on their own thread while its event
    // loop still runs.
    if (m_context) {
        // The servers and their peers go on the thread that owns them.
        onServiceThread([this] { delete m_context; }, true);
    }
    m_thread.quit();
    m_thread.wait();
}

void SpeechServiceFixture::onServiceThread(const std::function<void()>& work, bool wait) const {
    // Needs m_context, so it only works after start(). With wait set, the caller blocks until the
    // work has run, so it must not be called from the service thread itself.
    QMetaObject::invokeMethod(m_context, work,
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

bool SpeechServiceFixture::start() {
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // The blocking call returns only after the lambda has set ok and m_port.
    bool ok = false;
    onServiceThread(
        [this, &ok] {
            State* s = m_state.get();
            s->ws = new QWebSocketServer(QStringLiteral("speech"),
                                         m_secure ? QWebSocketServer::SecureMode
                                                  : QWebSocketServer::NonSecureMode,
                                         m_context);
            QObject::connect(s->ws, &QWebSocketServer::newConnection, s->ws, [this, s] {
                while (QWebSocket* socket = s->ws->nextPendingConnection()) {
                    socket->setParent(s->ws);
                    // Equals the number of sockets accepted before this one, so the third
                    // WebSocket gets index 2 and fills peers[2]. In secure mode nothing has added
                    // that peer yet, so the loop below pads the list.
                    const int index = s->sockets.size();
                    s->sockets.append(socket);
                    {
                        QMutexLocker lock(&s->mutex);
                        // In plain mode the peer (and its head) came with the TCP connection.
                        while (s->peers.size() <= index)
                            s->peers.append(Peer());
                        Peer& peer = s->peers[index];
                        peer.target = socket->requestUrl().toString(
                            QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority);
                        peer.origin = socket->origin();
                        peer.address = socket->peerAddress();
                    }
                    // Copies the hook under the lock but calls it outside the lock. A hook that
                    // calls setFrameHook or reads frames() would otherwise block on the
                    // non-recursive mutex.
                    auto record = [this, s, index](bool binary, const QByteArray& bytes) {
                        Frame frame{binary, bytes, s->clock.elapsed(), index};
                        FrameHook hook;
                        {
                            QMutexLocker lock(&s->mutex);
                            s->frames.append(frame);
                            hook = s->hook;
                        }
                        if (hook)
                            hook(*this, frame);
                    };
                    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                     [record](const QString& t) { record(false, t.toUtf8()); });
                    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                     [record](const QByteArray& b) { record(true, b); });
                    // The peer stays in the list, so indexes stay stable; it is only flagged as
                    // closed.
                    QObject::connect(socket, &QWebSocket::disconnected, socket, [s, index] {
                        QMutexLocker lock(&s->mutex);
                        s->peers[index].closed = true;
                    });
                }
            });
            if (m_secure) {
                s->ws->setSslConfiguration(m_tls);
                // Port 0 lets the system choose a free port, and serverPort() reports it. A failed
                // listen leaves ok false.
                ok = s->ws->listen(QHostAddress::LocalHost, 0);
                m_port = s->ws->serverPort();
                return;
            }
            // Plain mode: a TCP server in front keeps the opening request byte for byte.
            s->tcp = new QTcpServer(m_context);
            QObject::connect(s->tcp, &QTcpServer::newConnection, s->tcp, [this, s] {
                while (QTcpSocket* socket = s->tcp->nextPendingConnection()) {
                    int index;
                    {
                        QMutexLocker lock(&s->mutex);
                        index = s->peers.size();
                        s->peers.append(Peer());
                    }
                    // Runs before the WebSocket server's queued handshake read.
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [s, socket, index] {
                        // peek() leaves the bytes in the socket, so the WebSocket server still
                        // reads the whole handshake. The head is kept once, including its blank
                        // line: for "GET / HTTP/1.1\r\n\r\n", end is 14 and left(18) keeps every
                        // byte. A head over 16384 bytes never shows its terminator here, so head
                        // stays empty.
                        const QByteArray seen = socket->peek(16384);
                        const int end = seen.indexOf("\r\n\r\n");
                        QMutexLocker lock(&s->mutex);
                        if (s->peers[index].head.isEmpty() && end >= 0)
                            s->peers[index].head = seen.left(end + 4);
                    });
                    s->ws->handleConnection(socket);
                }
            });
            ok = s->tcp->listen(QHostAddress::LocalHost, 0);
            m_port = s->tcp->serverPort();
        },
        true);
    return ok;
}

QString SpeechServiceFixture::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"))
        .arg(m_port)
        .arg(path);
}

QList<SpeechServiceFixture::Frame> SpeechServiceFixture::frames() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->frames;
}

QList<SpeechServiceFixture::Peer> SpeechServiceFixture::peers() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->peers;
}

void SpeechServiceFixture::sendText(const QString& text, int peer) {
    State* s = m_state.get();
    onServiceThread(
        [s, text, peer] {
            // Any negative peer means the most recent socket. If there are no sockets or the index
            // is out of range, nothing is sent and nothing is reported.
            const int index = peer < 0 ? s->sockets.size() - 1 : peer;
            if (index >= 0 && index < s->sockets.size())
                s->sockets[index]->sendTextMessage(text);
        },
        false);
}

void SpeechServiceFixture::closePeer(int peer) {
    State* s = m_state.get();
    onServiceThread(
        [s, peer] {
            const int index = peer < 0 ? s->sockets.size() - 1 : peer;
            if (index >= 0 && index < s->sockets.size())
                s->sockets[index]->close();
        },
        false);
}

void SpeechServiceFixture::setFrameHook(FrameHook hook) {
    QMutexLocker lock(&m_state->mutex);
    // A frame already being recorded may still run the previous hook, because record() copied it
    // before the swap.
    m_state->hook = std::move(hook);
}

bool SpeechServiceFixture::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    // Returns the result of testsupport::waitUntil, which per the header is false when the bound
    // runs out.
    return testsupport::waitUntil(condition, timeoutMs);
}

} // namespace wickamtest
