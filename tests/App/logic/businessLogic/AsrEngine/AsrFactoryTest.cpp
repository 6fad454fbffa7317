#include "LogCapture.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(AsrFactory, RecordsOfNoSpeechEngineGiveNull)
{
    testsupport::LogCapture capture;
    Languages::LanguageParam param;
    for (int type : {7, 12, -1, 99}) {
        EngineConfig record;
        record.urls = {QStringLiteral("wss://127.0.0.1/a")};
        record.type = static_cast<Engines::EngineType>(type);
        Languages::LanguageSetting setting;
        setting.param = &param;
        setting.engine = &record;
        EXPECT_EQ(AsrEngineHelper::createEngine(&setting), nullptr) << type;
    }
    Languages::LanguageSetting unbound;
    EXPECT_EQ(AsrEngineHelper::createEngine(&unbound), nullptr);
    EXPECT_EQ(AsrEngineHelper::createEngine(nullptr), nullptr);
    EXPECT_TRUE(capture.lines().isEmpty()) << qPrintable(capture.lines().join('\n'));
}

} // namespace
