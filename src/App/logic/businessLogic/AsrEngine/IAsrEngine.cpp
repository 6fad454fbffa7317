/*
 * Shared parts of every speech engine. Registers the meta-types when the program loads, owns the
 * callback and proxy, derives ids for the services, and turns enum values into text for logs.
 * authId also caches the id in the device context and refreshes the backend's device token.
 */
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include "config/Configurations.h"
#include "config/language/Engines.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/AsrEngine/IAsrCallback.h"
#include "logic/client/MainClientV2.h"
#include "logic/common/DeviceHardwareInfo.h"

#include "QsLog.h"

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QUuid>
#include <QWebSocket>

namespace {
// Registered at load time by Q_CONSTRUCTOR_FUNCTION, so queued signal connections can carry
// AsrResult and AsrEngineState values.
void registerAsrMetaTypes() {
    qRegisterMetaType<AsrResult>("AsrResult");
    qRegisterMetaType<IAsrEngine::AsrEngineState>("AsrEngineState");
}
Q_CONSTRUCTOR_FUNCTION(registerAsrMetaTypes)

QString keyOf(const QMetaEnum& meta, int value) {
    // A value outside the enum has no key and gives an empty string.
    const char* key = meta.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString();
}
} // namespace

// The reconnect interval is read once here, so a later change to the configuration does not affect
// an existing engine.
IAsrEngine::IAsrEngine(const QString& url, int engineType)
    : m_engineType(engineType), url(url),
      reconnectInterval(Configurations::get()->appConfig.asrReconnectInterval) {}

IAsrEngine::~IAsrEngine() {
    delete callback;
    delete proxy;
}

void IAsrEngine::setCallback(IAsrCallback* newCallback) {
    // Setting the same pointer again returns early, so the engine does not delete the callback it
    // is keeping.
    if (newCallback == callback)
        return;
    // The engine owns its callback; a replaced one would otherwise leak.
    delete callback;
    callback = newCallback;
}

QWebSocket* IAsrEngine::createSocket(const QString& origin) {
    return new QWebSocket(origin, QWebSocketProtocol::Version13, nullptr);
}

// Each braced UUID text is 38 characters, which become 76 hex digits. For length 32, one UUID
// gives 76 digits, cut to 32; a length of 0 or less gives an empty string.
QString IAsrEngine::randomId(int length) {
    QString id;
    while (id.size() < length)
        id += QString::fromLatin1(QUuid::createUuid().toString().toLatin1().toHex().toUpper());
    return id.left(qMax(0, length));
}

bool IAsrEngine::wpgsEnabled() const {
    // Without a bound device setting, dynamic correction is allowed.
    if (!m_context || !m_context->setting)
        return true;
    return m_context->setting->asr_typingOutputMode != 0 && m_context->setting->asr_enableWpgs;
}

QString IAsrEngine::actionText(int action) {
    return keyOf(QMetaEnum::fromType<AsrModuleAction>(), action);
}

QString IAsrEngine::socketErrorText(int error) {
    return keyOf(QMetaEnum::fromType<QAbstractSocket::SocketError>(), error);
}

QString IAsrEngine::socketStateText(int state) {
    return keyOf(QMetaEnum::fromType<QAbstractSocket::SocketState>(), state);
}

// Order of choice: the cached id, else the device serial for the Spark AIUI record, then customId
// if present (it replaces the serial), else the MAC address. For example, MAC "AA:BB:CC:DD:EE:FF"
// becomes "aabbccddeeff", left-padded with 20 zeros to 32 characters; a longer id is not cut. The
// device token update runs on every call.
QString IAsrEngine::authId(int kind) {
    DeviceContext* context = m_context;
    QString id;
    if (context && !context->authId.isEmpty()) {
        id = context->authId;
    } else {
        if (kind == Engines::AIUI && appId == QLatin1String(Engines::SparkAiuiAppId) && context &&
            context->device)
            id = context->device->serial().toLower();
        if (context && !context->customId.isEmpty())
            id = context->customId;
        if (id.isEmpty()) {
            QString mac = DeviceServices::instance().macAddress();
            id = mac.remove(QLatin1Char(':')).toLower();
        }
        if (context)
            context->authId = id;
    }
    id = id.rightJustified(32, QLatin1Char('0'));
    QLOG_DEBUG() << "authId:" << id;
    MainClientV2::instance()->updateDeviceToken(context);
    return id;
}
