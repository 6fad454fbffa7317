/*
 * Maps an engine type to a new AIUI or XF engine; the AIUI engine takes no secret. GOOGLE_ASR,
 * ENGINE_UNKNOWN and any other value are logged and give null.
 */
#include "engine/EngineHelper.h"

#include "engine/AIUIEngine.h"
#include "engine/XFEngine.h"

#include "QsLog.h"

IEngine* EngineHelper::createEngine(IEngine::ASREngineType type, const QString& url,
                                    const QString& appId, const QString& appKey,
                                    const QString& appSecret) {
    switch (type) {
    case IEngine::AIUI:
        QLOG_DEBUG() << "Create IEngine::AIUI -" << url;
        return new AIUIEngine(url, appId, appKey);
    case IEngine::XF_ASR:
        QLOG_DEBUG() << "Create IEngine::XF_ASR -" << url;
        return new XFEngine(url, appId, appKey, appSecret);
    default:
        QLOG_DEBUG() << "Unkown Engine:" << type;
        return nullptr;
    }
}
