/*
 * Keeps one TCP connection to a host and port alive, retrying until it is connected. A repeating 3
 * s timer is started by `connectToHost` and by each disconnection, and stopped by `onConnected`
 * and by `close`. Each tick calls `reconnect`, which dials only from the unconnected state. The
 * `closing` flag, set by `close` and cleared by `connectToHost`, keeps a disconnection from
 * restarting the timer. Received bytes go out as `receiveTcpData`, and socket states and errors go
 * out as `statusMessage`.
 */
#include "Socket/TcpClientLong.h"

#include "QsLog.h"

#include <QMetaEnum>

namespace {

constexpr int RetryIntervalMs = 3000;

// Commands carrying the word "input" hold what the user typed; they never reach the log.
bool isInputCommand(const QByteArray& data) {
    // True only when the whole text equals the word in any letter case; `sendData` then keeps the
    // command out of every log line.
    return QString::fromUtf8(data).compare(QLatin1String("input"), Qt::CaseInsensitive) == 0;
}

template <typename Enum> QString enumName(Enum value) {
    // `valueToKey` gives null for a value the enum does not name, and that becomes an empty string
    // here.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

} // namespace

TcpClientLong::TcpClientLong(QObject* parent) : QObject(parent), socket(new QTcpSocket(this)) {
    // Status messages go to receivers on other threads too, queued with their level.
    static const int levelType = qRegisterMetaType<QsLogging::Level>("QsLogging::Level");
    (void)levelType;

    retryTimer.setInterval(RetryIntervalMs);
    // Repeating, so a dial that fails or stalls is tried again every 3 s until `onConnected` stops
    // it.
    retryTimer.setSingleShot(false);

    connect(socket, &QTcpSocket::connected, this, &TcpClientLong::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &TcpClientLong::onDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &TcpClientLong::onReadyRead);
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState state) {
                QLOG_DEBUG() << "stateChanged: " << state;
                emit statusMessage("stateChanged: " + enumName(state), QsLogging::DebugLevel);
            });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                QLOG_DEBUG() << "Socket error: " << error;
                emit statusMessage("SocketError: " + enumName(error), QsLogging::ErrorLevel);
            });
    connect(&retryTimer, &QTimer::timeout, this, &TcpClientLong::reconnect);
}

// The timer stops with the object; the socket goes as a child, quietly.
TcpClientLong::~TcpClientLong() {
    // Cut before the child socket is destroyed, so its last signals cannot reach the slots of an
    // object being torn down.
    socket->disconnect(this);
}

void TcpClientLong::set(const QString& newHost, quint16 newPort) {
    host = newHost;
    port = newPort;
}

void TcpClientLong::connectToHost(const QString& newHost, quint16 newPort) {
    // Cleared first so that a later disconnection starts the retries again.
    closing = false;
    set(newHost, newPort);
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    retryTimer.start();
}

void TcpClientLong::connectToHost() {
    connectToHost(host, port);
}

void TcpClientLong::close() {
    // Set before `socket->close`, which can emit `disconnected` inside the call; `onDisconnected`
    // then sees the flag and does not restart the timer.
    closing = true;
    retryTimer.stop();
    socket->close();
}

void TcpClientLong::testTerminate() {
    // Leaves `closing` as it is, so the disconnection that follows starts the retry timer.
    socket->close();
}

bool TcpClientLong::isConnected() const {
    return socket->state() == QAbstractSocket::ConnectedState;
}

QTcpSocket* TcpClientLong::getSocket() {
    return socket;
}

void TcpClientLong::sendData(const QByteArray& data) {
    const bool secret = isInputCommand(data);
    if (!secret) {
        QLOG_DEBUG() << "sendData" << data;
    }
    if (isConnected()) {
        if (!secret) {
            QLOG_TRACE() << "指令 : ip - " << host << ", data - " << data;
        }
        socket->write(data);
        return;
    }
    // The dropped bytes are shown only when they are not typed input.
    const QString shown = secret ? QString() : QString::fromUtf8(data);
    QLOG_DEBUG() << "Failed to Send Data: "
                 << QString("ip - %1 port - %2 data - %3").arg(host).arg(port).arg(shown)
                 << " is not connected stauts, " << socket->state();
}

void TcpClientLong::sendData(const QStringList& list) {
    for (const QString& text : list)
        sendData(text.toLocal8Bit());
}

QString TcpClientLong::addressText() const {
    return QString("ip - %1 port - %2").arg(host).arg(port);
}

void TcpClientLong::onConnected() {
    QLOG_DEBUG() << addressText() + " Conntected";
    retryTimer.stop();
}

void TcpClientLong::onDisconnected() {
    QLOG_DEBUG() << addressText() + " Disconnected" + ", start to reconnect";
    if (!closing)
        retryTimer.start();
}

void TcpClientLong::onReadyRead() {
    const QByteArray data = socket->readAll();
    if (!data.contains("input")) {
        QLOG_DEBUG() << addressText() + " ReadyRead: " + QString::fromUtf8(data);
    }
    emit receiveTcpData(QString::fromUtf8(data));
}

void TcpClientLong::reconnect() {
    QLOG_DEBUG() << addressText() + " reconnect: ";
    // A tick that comes while the socket is still looking up the host or connecting does nothing,
    // so dials never overlap.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    emit statusMessage("重连", QsLogging::InfoLevel);
}
