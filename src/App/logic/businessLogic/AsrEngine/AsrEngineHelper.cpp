/*
 * Turns a language setting into a speech engine: an installed factory answers every call on its
 * own; otherwise the setting's engine record picks the engine class by its type and the URL by the
 * setting's flag. Each engine made through the switch gets the record via setEngineConfig; a
 * missing setting, record or parameter, a type without a case or a failed construction gives null.
 */
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"

#include "config/language/EngineConfig.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"
#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"
#include "logic/businessLogic/AsrEngine/TelecomEngine.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/AsrEngine/XFLongEngine.h"

#include "QsLog.h"

#include <exception>
#include <memory>

namespace {

// A function-local static, so setFactory called before any engine is made finds it built; while it
// holds an empty function the switch below is used.
AsrEngineHelper::Factory& factory() {
    static AsrEngineHelper::Factory made;
    return made;
}

} // namespace

void AsrEngineHelper::setFactory(Factory maker) {
    factory() = std::move(maker);
}

IAsrEngine* AsrEngineHelper::createEngine(Languages::LanguageSetting* setting) {
    // The factory receives even a null setting, since the checks below are skipped.
    if (factory())
        return factory()(setting);
    if (!setting || !setting->engine || !setting->param)
        return nullptr;
    EngineConfig* record = setting->engine;
    // The record chooses the URL by the flag of the setting's language parameter.
    const QString url = record->getUrl(setting->param->flag);
    IAsrEngine* engine = nullptr;
    switch (record->type) {
    // Each engine class adds its case here as it arrives.
    case Engines::AIUI:
        QLOG_TRACE() << "Create IAsrEngine::AIUI -" << url;
        engine = new AIUIEngine(url, record->appId, record->appKey);
        break;
    case Engines::XF_ASR:
        QLOG_TRACE() << "Create IAsrEngine::XF -" << url;
        engine = new XFEngine(url, record->appId, record->appKey, record->appSecret);
        break;
    case Engines::TELECOM_ASR:
        engine = new TelecomEngine(url, record->appId, record->appKey, record->appSecret);
        break;
    case Engines::XFLONG_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::XFLONG_ASR -" << url
                     << "selectLang:" << setting->param->sectionKey() << "appId:" << record->appId;
        engine = new XFLongEngine(url, record->appId, record->appKey);
        break;
    case Engines::GOOGLE_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::Google -" << url;
        // Without a StreamingSpeech instance the Google case yields null.
        if (StreamingSpeech* streaming = StreamingSpeech::instance())
            engine = streaming->createEngine(record->appId, record->appSecret);
        break;
    case Engines::MICROSOFT_ASR:
        QLOG_DEBUG() << "Create IAsrEngine::Microsoft -" << url;
        // The engine takes the speech plug-in as it is made; a plug-in that cannot be loaded
        // means no engine, and the loader tries again for the next one.
        try {
            engine = new MicrosoftEngine(record->appKey, record->appSecret);
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Create IAsrEngine::Microsoft failed:" << e.what();
        } catch (const std::exception* e) {
            const std::unique_ptr<const std::exception> thrown(e);
            QLOG_ERROR() << "Create IAsrEngine::Microsoft failed:" << (e ? e->what() : "");
        } catch (...) {
            QLOG_ERROR() << "Create IAsrEngine::Microsoft failed";
        }
        break;
    // A type with no case leaves engine null.
    default:
        break;
    }
    // Engines from the switch get their record here; the factory path returns before this and sets
    // none.
    if (engine)
        engine->setEngineConfig(record);
    return engine;
}
