/*
 * Common WebSocket engine. The constructor makes the socket with the proxy applied and wires its
 * signals; start clears the text and audio and opens the signed URL. sendAudio queues chunks while
 * an open or stop is pending or the socket is not connected, reopens an unconnected socket, and
 * flushes the queue once connected. The action field records the pending step and is cleared on
 * connect and disconnect. Subclasses supply the signed URL, frame and end sending, the age limit
 * and the traffic logging.
 */
#include "engine/WebSocketEngine.h"

#include "HttpLogMask.h"
#include "QsLog.h"

#include <QMetaEnum>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <exception>

WebSocketEngine::WebSocketEngine(int engineType, const QString& url, const QString& appId,
                                 const QString& appKey, const QString& appSecret)
    : IEngine(engineType, url, appId, appKey, appSecret) {
    socket = createWebSocket(url);
    connect(socket, &QWebSocket::connected, this, &WebSocketEngine::OnConnected);
    // Qt reports a failed opening's disconnection before its error; queued, the error comes
    // first, so a listener that moves on at the disconnection has already seen the failure.
    connect(socket, &QWebSocket::disconnected, this, &WebSocketEngine::OnUnConnected,
            Qt::QueuedConnection);
    connect(socket, &QWebSocket::textMessageReceived, this, &IEngine::OnTextMessageReceived);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketEngine::OnError);
}

WebSocketEngine::~WebSocketEngine() {
    // Closing the socket emits signals; none may reach an engine that is half gone.
    disconnect(socket, nullptr, this, nullptr);
    delete socket;
}

void WebSocketEngine::start() {
    // Cleared first so the text and audio of the previous run do not carry into the new
    // connection.
    clean();
    connectIdentifyServer();
}

void WebSocketEngine::clean() {
    currentText.clear();
    finishedText.clear();
    audioQueue.clear();
}

QString WebSocketEngine::getContent() {
    return finishedText + currentText;
}

void WebSocketEngine::close() {
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketEngine::setProxy(const QString& text) {
    IEngine::setProxy(text);
    applyProxy(socket, logsProxy());
}

void WebSocketEngine::connectIdentifyServer() {
    QMutexLocker lock(&connectMutex);
    // ToStart makes sendAudio queue until OnConnected clears it.
    action = ToStart;
    QString target;
    try {
        target = buildSignedUrl();
        socket->open(QUrl(target, QUrl::TolerantMode));
        // The signed query can be replayed within its time window: never logged in the clear.
        QLOG_DEBUG() << "识别服务正在打开连接:" << HttpRequest::HttpLogMask::maskUrl(target);
    } catch (const std::exception& e) {
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:"
                     << HttpRequest::HttpLogMask::maskErrorText(QString::fromLocal8Bit(e.what()),
                                                                QUrl(target, QUrl::TolerantMode));
        // Cleared so later chunks are not held back by a start that never began.
        action = NoAction;
    } catch (...) {
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:";
        action = NoAction;
    }
}

void WebSocketEngine::sendAudio(const QByteArray& pcm) {
    QMutexLocker lock(&sendMutex);
    if (action != NoAction) {
        audioQueue.append(pcm);
        return;
    }
    const QAbstractSocket::SocketState state = socket->state();
    if (state == QAbstractSocket::ConnectedState) {
        // Example with a 58-second limit: a connection made at second 0 and a chunk at second 58
        // give age 58. The end is sent, ToStop is set and the chunk is queued; the disconnection
        // then clears the action and the next chunk reopens the socket.
        const qint64 age = connectedAt.isValid() ? connectedAt.secsTo(now()) : 0;
        if (age >= maxConnectAge()) {
            QLOG_DEBUG() << QStringLiteral("服务连接超过%1秒, 识别断开重连!").arg(age);
            sendEndOfAudio();
            action = ToStop;
            audioQueue.append(pcm);
            return;
        }
        if (logsTraffic())
            QLOG_DEBUG() << "send data ...";
        // Queued chunks go first, in order and kPacingMs apart, then the new one, all under
        // sendMutex.
        while (!audioQueue.isEmpty()) {
            sendAudioFrame(audioQueue.takeFirst());
            QThread::msleep(kPacingMs);
        }
        sendAudioFrame(pcm);
        return;
    }
    // Only an unconnected socket is reopened; while the socket is connecting or closing, the chunk
    // is just queued.
    if (state == QAbstractSocket::UnconnectedState) {
        if (logsTraffic())
            QLOG_DEBUG() << "connectIdentifyServer";
        connectIdentifyServer();
    }
    if (logsTraffic())
        QLOG_DEBUG() << "enqueue data ...";
    audioQueue.append(pcm);
    if (audioQueue.size() > kQueueWarnChunks)
        QLOG_WARN() << "识别服务的wss端口没有连接上 !";
}

void WebSocketEngine::OnConnected() {
    QLOG_DEBUG() << "connected";
    action = NoAction;
    connectedAt = now();
    emit connected();
}

void WebSocketEngine::OnUnConnected() {
    QLOG_DEBUG() << "disconnected";
    // Cleared so that after a stop the next sendAudio reopens the socket instead of queuing.
    action = NoAction;
    emit disconnected();
}

QString WebSocketEngine::errorText(const QString& pattern,
                                   QAbstractSocket::SocketError error) const {
    const QMetaEnum states = QMetaEnum::fromType<QAbstractSocket::SocketState>();
    const QMetaEnum errors = QMetaEnum::fromType<QAbstractSocket::SocketError>();
    const QMetaEnum actions = QMetaEnum::fromType<AsrAction>();
    // A value without a name gives an empty text.
    auto name = [](const QMetaEnum& meta, int value) {
        return QString::fromLatin1(meta.valueToKey(value));
    };
    // The pattern takes the socket state, the error and the action, in that order.
    return pattern.arg(name(states, socket->state()), name(errors, error), name(actions, action));
}
