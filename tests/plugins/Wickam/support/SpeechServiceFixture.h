#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace wickamtest {

/// A speech service stand-in on 127.0.0.1 that runs on a thread of its own, so the pacing of
/// an engine that sleeps on the test's thread shows in the arrival times. It records each
/// opening request (raw head in plain mode), the Origin header, the peer address and every frame.
class SpeechServiceFixture {
public:
    struct Frame {
        bool binary = false;
        QByteArray bytes;
        qint64 atMs = 0;
        int peer = 0;
        QString text() const { return QString::fromUtf8(bytes); }
    };
    struct Peer {
        /// The opening request as it came (plain mode only).
        QByteArray head;
        /// The request line's target, e.g. "/v1/aiui?appid=…".
        QString target;
        QString origin;
        QHostAddress address;
        bool closed = false;
    };
    /// Runs on the service's thread after a frame is recorded; may answer through `sendText`.
    using FrameHook = std::function<void(SpeechServiceFixture&, const Frame&)>;

    /// Plain ws, or wss with the given server TLS set-up.
    explicit SpeechServiceFixture(const QSslConfiguration* tls = nullptr);
    ~SpeechServiceFixture();
    SpeechServiceFixture(const SpeechServiceFixture&) = delete;
    SpeechServiceFixture& operator=(const SpeechServiceFixture&) = delete;

    bool start();
    quint16 port() const { return m_port; }
    QString url(const QString& path) const;

    QList<Frame> frames() const;
    QList<Peer> peers() const;
    /// Any thread: a text message to one peer, or to the last one for -1.
    void sendText(const QString& text, int peer = -1);
    /// Any thread: the service closes the peer's connection.
    void closePeer(int peer = -1);
    void setFrameHook(FrameHook hook);

    /// Runs the caller's event loop until the condition holds (bounded).
    bool waitFor(const std::function<bool()>& condition,
                 int timeoutMs = testsupport::kDefaultWaitMs);

private:
    struct State;
    void onServiceThread(const std::function<void()>& work, bool wait) const;

    QThread m_thread;
    std::unique_ptr<State> m_state;
    QObject* m_context = nullptr;
    quint16 m_port = 0;
    bool m_secure = false;
    QSslConfiguration m_tls;
};

} // namespace wickamtest
