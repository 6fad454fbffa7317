/*
 * Holds the state every engine shares: credentials, proxy text, language parameter and the owned
 * callback, plus a device id built from the adapter list. The clock and the adapter source start
 * as the system ones and can be swapped, which changes signatures, connection ages and the id.
 */
#include "engine/IEngine.h"

#include "engine/IEngineCallback.h"

#include "QsLog.h"

#include <QStringList>
#include <QWebSocket>

IEngine::IEngine(int engineType, const QString& url, const QString& appId, const QString& appKey,
                 const QString& appSecret)
    : url(url), appId(appId), appKey(appKey), appSecret(appSecret), m_engineType(engineType),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_adapters([] { return NetworkAdapter::systemAdapters(); }) {
    // Registered so AsrResult can travel through queued signal connections.
    qRegisterMetaType<AsrResult>("AsrResult");
}

IEngine::~IEngine() {
    delete callback;
}

void IEngine::setCallback(IEngineCallback* newCallback) {
    // Without this check, setting the same callback again would delete the object and then keep
    // the dangling pointer.
    if (newCallback == callback)
        return;
    delete callback;
    callback = newCallback;
}

void IEngine::setProxy(const QString& text) {
    proxy = text;
}

void IEngine::setLangParam(const QString& text) {
    langParam = text;
}

QWebSocket* IEngine::createWebSocket(const QString& origin) {
    auto* socket = new QWebSocket(origin, QWebSocketProtocol::Version13, nullptr);
    applyProxy(socket, true);
    return socket;
}

QNetworkProxy IEngine::proxyFromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString host = parts.value(0);
    // toUShort gives 0 for text that is no port number.
    const quint16 port = parts.size() == 1 ? quint16(3128) : parts.at(1).toUShort();
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port, QString(), QString());
}

bool IEngine::applyProxy(QWebSocket* socket, bool logIt) const {
    if (proxy.isEmpty())
        return false;
    const QNetworkProxy networkProxy = proxyFromText(proxy);
    if (logIt)
        QLOG_DEBUG() << "websocket proxy host:" + networkProxy.hostName() +
                            ", port:" + QString::number(networkProxy.port());
    socket->setProxy(networkProxy);
    return true;
}

QString IEngine::getMacAddress() {
    for (const NetworkAdapter& adapter : m_adapters()) {
        if (adapter.up && adapter.running && !adapter.loopback) {
            // The first adapter that qualifies decides: if its address is empty, the search stops
            // and no later adapter is tried.
            if (adapter.hardwareAddress.isEmpty())
                break;
            return adapter.hardwareAddress;
        }
    }
    QLOG_WARN() << "没有获取到有效的mac地址";
    return QString();
}

QString IEngine::authIdFromMac(const QString& mac) {
    QString id = mac;
    id.remove(QLatin1Char(':'));
    id = id.toLower();
    // Example: "AA:BB:CC:DD:EE:FF" becomes "aabbccddeeff", 12 characters, and then gets 20 zeros
    // in front. A text of 32 characters or more stays as it is.
    if (id.size() < 32)
        id.prepend(QString(32 - id.size(), QLatin1Char('0')));
    return id;
}

QString IEngine::authId() {
    return authIdFromMac(getMacAddress());
}
