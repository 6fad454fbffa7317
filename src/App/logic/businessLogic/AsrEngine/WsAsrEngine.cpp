#include "logic/businessLogic/AsrEngine/WsAsrEngine.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"

#include <QNetworkProxy>
#include <QReadLocker>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <exception>
#include <mutex>

WsAsrEngine::WsAsrEngine(const QString& url, int engineType, const char* runLogName)
    : IAsrEngine(url, engineType), m_clock([] { return QDateTime::currentDateTime(); }),
      m_uuidSource([] { return QUuid::createUuid(); }) {
    if (runLogName && *runLogName)
        QLOG_TRACE() << "run" << runLogName
                     << "in thread: " << reinterpret_cast<quintptr>(QThread::currentThreadId());
    m_socket.reset(createSocket(url));
    // A child moves with the engine to another thread; the destructor still deletes it first.
    m_socket->setParent(this);
    connect(m_socket.get(), &QWebSocket::connected, this, &WsAsrEngine::OnConnected);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &WsAsrEngine::OnUnConnected);
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this,
            &IAsrEngine::OnTextMessageReceived);
    connect(m_socket.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WsAsrEngine::OnError);
    // An attempt that fails before any connection (refused, no host, a broken handshake) may
    // end without a disconnection; the engine then waited in ToStart for good.
    connect(m_socket.get(), &QWebSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState state) {
                if (state == QAbstractSocket::UnconnectedState && action == ToStart && !m_opening)
                    action = NoAction;
            });

    m_pacer = new QTimer(this);
    m_pacer->setSingleShot(true);
    m_pacer->setInterval(kPacingMs);
    // A coarse timer may fire a little early; the gap is a lower bound.
    m_pacer->setTimerType(Qt::PreciseTimer);
    connect(m_pacer, &QTimer::timeout, this, &WsAsrEngine::drainStep);
}

WsAsrEngine::~WsAsrEngine() {
    // Closing the socket emits signals; none may reach an engine that is half gone.
    disconnect(m_socket.get(), nullptr, this, nullptr);
}

void WsAsrEngine::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    if (proxy || !context || !context->productInfo || RunEnv::area != 2)
        return;
    {
        QReadLocker lock(&ProductInfo::dataLock());
        if (!context->productInfo->useProxy)
            return;
    }
    const QString server = Configurations::get()->appConfig.proxyServer;
    if (server.isEmpty())
        return;
    const QStringList parts = server.split(QLatin1Char(':'));
    const QString host = parts.value(0);
    const quint16 port = parts.size() >= 2 ? static_cast<quint16>(parts.at(1).toInt()) : 3128;
    QLOG_DEBUG() << "websocket proxy host:" << host << ", port:" << port;
    proxy = new QNetworkProxy(QNetworkProxy::HttpProxy, host, port, QString(), QString());
    m_socket->setProxy(*proxy);
}

void WsAsrEngine::open() {
    connectIdentifyServer();
}

void WsAsrEngine::clean() {
    std::lock_guard<std::mutex> lock(sendMutex);
    finishedText.clear();
    sentence.clear();
    audioQueue.clear();
    m_incoming.clear();
    m_pacedLeft = 0;
    m_overflowWarned = false;
}

QString WsAsrEngine::getContent() {
    return finishedText + sentence;
}

int WsAsrEngine::queuedChunks() {
    std::lock_guard<std::mutex> lock(sendMutex);
    return audioQueue.size() + m_incoming.size();
}

void WsAsrEngine::sendAudio(QByteArray pcm) {
    enqueue(QueuedAudio{std::move(pcm), false});
    pump();
}

void WsAsrEngine::stopAudio() {
    // Queued at once from any thread, so audio the same caller sends later stays behind it.
    enqueue(QueuedAudio{QByteArray(), true});
    pump();
}

void WsAsrEngine::flushQueue() {
    pump();
}

void WsAsrEngine::connectIdentifyServer() {
    if (!isOnEngineThread()) {
        QMetaObject::invokeMethod(
            this, [this] { connectIdentifyServer(); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> lock(connectMutex);
    action = ToStart;
    try {
        QString target = buildUrl();
        // Plain text only by the user's own choice; a failed handshake never turns it on.
        if (honoursNoWss() && Configurations::get()->appConfig.noWss)
            target.replace(QRegularExpression(QStringLiteral("^wss")), QStringLiteral("ws"));
        m_opening = true;
        m_socket->open(QUrl(target));
        m_opening = false;
        // An address the socket refuses at once fails inside open().
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            action = NoAction;
        QLOG_DEBUG() << "识别服务正在打开连接:" << url;
    } catch (const std::exception& e) {
        m_opening = false;
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:" << e.what();
        action = NoAction;
    } catch (...) {
        m_opening = false;
        QLOG_FATAL() << "打开连接失败: connectIdentifyServer:";
        action = NoAction;
    }
}

void WsAsrEngine::OnConnected() {
    QLOG_DEBUG() << "connected";
    action = NoAction;
    connectTime = now();
    if (clearsSentenceOnConnect())
        sentence.clear();
    // What waited for the connection goes now, not with the next chunk.
    pump();
}

void WsAsrEngine::OnUnConnected() {
    QLOG_DEBUG() << "disconnected";
    action = NoAction;
}

void WsAsrEngine::OnError(QAbstractSocket::SocketError error) {
    const QString state = socketStateText(m_socket->state());
    const QString errorKey = socketErrorText(error);
    const QString actionKey = actionText(action);
    QString message;
    if (detailedErrors()) {
        message = QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3,出错信息:%4")
                      .arg(state, errorKey, actionKey, m_socket->errorString());
    } else {
        message = QStringLiteral("连接状态:%1,Socket服务信息:%2,识别模块动作:%3")
                      .arg(state, errorKey, actionKey);
    }
    if (error == QAbstractSocket::RemoteHostClosedError)
        QLOG_TRACE() << message;
    else
        QLOG_FATAL() << message;
    if (action == ToStart && !m_opening && m_socket->state() == QAbstractSocket::UnconnectedState)
        action = NoAction;
    emit this->error(errorSource(), message);
}

bool WsAsrEngine::isOnEngineThread() const {
    return QThread::currentThread() == thread();
}

bool WsAsrEngine::socketConnected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool WsAsrEngine::maySendNow() const {
    if (!socketConnected() || !mayStream())
        return false;
    if (action == NoAction)
        return true;
    // `stop` before a gate opened: its end marker still waits behind the audio, and both go
    // when the gate opens.
    if (action != ToStop)
        return false;
    for (const QueuedAudio& entry : audioQueue)
        if (entry.endOfAudio)
            return true;
    return false;
}

void WsAsrEngine::enqueue(QueuedAudio entry) {
    std::lock_guard<std::mutex> lock(sendMutex);
    m_incoming.append(std::move(entry));
    dropOverflowLocked();
}

void WsAsrEngine::dropOverflowLocked() {
    qint64 bytes = 0;
    for (const QueuedAudio& entry : qAsConst(audioQueue))
        bytes += entry.pcm.size();
    for (const QueuedAudio& entry : qAsConst(m_incoming))
        bytes += entry.pcm.size();
    if (bytes <= kMaxQueuedBytes)
        return;
    int dropped = 0;
    const auto dropFrom = [&](QList<QueuedAudio>& list, bool paced) {
        for (int i = 0; i < list.size() && bytes > kMaxQueuedBytes;) {
            if (list.at(i).endOfAudio) {
                ++i;
                continue;
            }
            bytes -= list.at(i).pcm.size();
            list.removeAt(i);
            ++dropped;
            if (paced && i < m_pacedLeft)
                --m_pacedLeft;
        }
    };
    dropFrom(audioQueue, true);
    dropFrom(m_incoming, false);
    if (dropped > 0 && !m_overflowWarned) {
        m_overflowWarned = true;
        QLOG_WARN() << "识别音频队列超过" << kMaxQueuedBytes << "字节, 丢弃最早的音频:" << dropped;
    }
}

void WsAsrEngine::pump() {
    if (!isOnEngineThread()) {
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
        return;
    }
    // A slot reached from inside a send may call back in; the running loop picks its chunk up.
    if (m_inPump || m_pacer->isActive())
        return;
    m_inPump = true;
    for (;;) {
        QueuedAudio entry;
        bool drain = false;
        {
            std::lock_guard<std::mutex> lock(sendMutex);
            if (!audioQueue.isEmpty() && maySendNow()) {
                m_pacedLeft = audioQueue.size();
                drain = true;
            } else if (m_incoming.isEmpty()) {
                break;
            } else {
                entry = m_incoming.takeFirst();
            }
        }
        if (drain) {
            m_inPump = false;
            drainStep();
            return;
        }
        accept(entry);
    }
    m_inPump = false;
}

void WsAsrEngine::accept(const QueuedAudio& entry) {
    if (entry.endOfAudio && action == NoAction &&
        m_socket->state() == QAbstractSocket::UnconnectedState) {
        std::lock_guard<std::mutex> lock(sendMutex);
        if (audioQueue.isEmpty()) {
            // Nothing was sent and nothing waits: there is no audio to end.
            QLOG_DEBUG() << "识别服务未连接, 无音频可结束";
            return;
        }
    }
    if (action != NoAction || !mayStream()) {
        hold(entry, false);
    } else if (connectsOnDemand() && socketConnected() &&
               connectTime.secsTo(now()) >= reconnectInterval) {
        QLOG_DEBUG() << "服务连接超过" << connectTime.secsTo(now()) << "秒, 识别断开重连!";
        writeEndOfAudio();
        action = ToStop;
        if (!entry.endOfAudio)
            hold(entry, false);
        return;
    } else if (connectsOnDemand() && m_socket->state() == QAbstractSocket::UnconnectedState) {
        connectIdentifyServer();
        hold(entry, true);
    } else if (socketConnected()) {
        write(entry);
    } else {
        hold(entry, true);
    }
    if (entry.endOfAudio)
        action = ToStop;
}

void WsAsrEngine::hold(const QueuedAudio& entry, bool warn) {
    int size = 0;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        audioQueue.append(entry);
        size = audioQueue.size();
    }
    if (warn && size > kQueueWarnChunks) {
        QLOG_WARN() << "识别服务的wss端口没有连接上 !";
        if (!connectsOnDemand())
            QLOG_DEBUG() << "识别服务的wss端口没有连接上 !";
    }
}

void WsAsrEngine::write(const QueuedAudio& entry) {
    if (entry.endOfAudio)
        writeEndOfAudio();
    else
        writeChunk(entry.pcm);
}

void WsAsrEngine::drainStep() {
    QueuedAudio entry;
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        // Once draining, the backlog goes out even when `stop` comes meanwhile: the end marker
        // it queues belongs behind this audio.
        if (m_pacedLeft > 0 && !audioQueue.isEmpty() && socketConnected() && mayStream()) {
            entry = audioQueue.takeFirst();
            --m_pacedLeft;
            have = true;
        } else {
            m_pacedLeft = 0;
        }
        if (audioQueue.isEmpty() && m_incoming.isEmpty())
            m_overflowWarned = false;
    }
    if (!have) {
        pump();
        return;
    }
    // A slot reached from inside the write must not start on the next chunks meanwhile.
    m_inPump = true;
    write(entry);
    m_inPump = false;
    if (entry.endOfAudio) {
        // What follows an end marker belongs to the next connection.
        action = ToStop;
        {
            std::lock_guard<std::mutex> lock(sendMutex);
            m_pacedLeft = 0;
        }
        pump();
        return;
    }
    m_pacer->start();
}
