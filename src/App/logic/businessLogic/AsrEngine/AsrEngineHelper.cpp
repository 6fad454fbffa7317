#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"

#include "config/language/EngineConfig.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

IAsrEngine* AsrEngineHelper::createEngine(Languages::LanguageSetting* setting)
{
    if (!setting || !setting->engine || !setting->param)
        return nullptr;
    EngineConfig* record = setting->engine;
    const QString url = record->getUrl(setting->param->flag);
    Q_UNUSED(url)
    IAsrEngine* engine = nullptr;
    switch (record->type) {
    // Each engine class adds its case here as it arrives.
    default:
        break;
    }
    if (engine)
        engine->setEngineConfig(record);
    return engine;
}
