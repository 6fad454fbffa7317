/*
 * Builds and cancels the engines of timed proxy attempts.
 */
#include "ProxyAttempt.h"

#include "TestConfig.h"
#include "engine/EngineHelper.h"
#include "engine/WebSocketEngine.h"

#include <QWebSocket>

namespace ProxyAttempt {

IEngine* createEngine(const QString& proxy) {
    // With no records, the empty configuration is used: type 0 and empty fields.
    const TestEngineConfig config = TestConfig::instance()->firstEngineConfig();
    IEngine* engine =
        EngineHelper::createEngine(static_cast<IEngine::ASREngineType>(config.type), config.url,
                                   config.appId, config.appKey, config.appSecret);
    if (engine && !proxy.isEmpty())
        engine->setProxy(proxy);
    return engine;
}

void abort(IEngine* engine, QObject* receiver) {
    // Every connection from the engine to the receiver is cut first, so the aborted socket's
    // signals reach none of the receiver's handlers.
    QObject::disconnect(engine, nullptr, receiver, nullptr);
    if (auto* socketEngine = qobject_cast<WebSocketEngine*>(engine))
        socketEngine->webSocket()->abort();
}

} // namespace ProxyAttempt
