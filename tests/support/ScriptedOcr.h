#pragma once

#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "logic/client/ServiceSettings.h"
#include "support/RecordingHttpServer.h"

#include <QByteArray>

namespace testsupport {

/// The OCR service as the screenshot tests script it on `server`: the engine's keys set, the
/// service address pointed at the server, a token for the token request and two recognised
/// lines ("line one", "line two") for every other.
inline void scriptOcrService(testhttp::RecordingHttpServer& server) {
    for (EngineConfig* engine : Engines::instance()->engines()) {
        if (engine->type == Engines::BAIDU_OCR) {
            engine->appKey = QStringLiteral("api-key");
            engine->appSecret = QStringLiteral("secret-key");
        }
    }
    Configurations::get()->appConfig.setValue(ServiceSettings::OcrUrlKey, server.url(QString()));
    server.setHandler([](const testhttp::RecordedRequest& r) {
        static const QByteArray token = R"({"access_token":"tok-1","expires_in":2592000})";
        static const QByteArray twoLines =
            R"({"log_id":1,"words_result_num":2,"words_result":[{"words":"line one"},)"
            R"({"words":"line two"}]})";
        return testhttp::ScriptedReply::text(r.target.startsWith("/oauth/2.0/token") ? token
                                                                                     : twoLines);
    });
}

} // namespace testsupport
