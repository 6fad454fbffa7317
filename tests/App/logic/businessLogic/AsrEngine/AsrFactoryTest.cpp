#include "LogCapture.h"
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(AsrFactory, AnAiuiRecordGivesTheAiuiEngineOnItsChosenUrl)
{
    testsupport::LogCapture capture;
    Languages::LanguageParam param;
    param.flag = 1;
    EngineConfig record;
    record.urls = {QStringLiteral("wss://127.0.0.1/first"), QStringLiteral("wss://127.0.0.1/second")};
    record.type = Engines::AIUI;
    record.appId = QStringLiteral("app9");
    record.appKey = QStringLiteral("key9");
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    ASSERT_NE(dynamic_cast<AIUIEngine*>(engine.get()), nullptr);
    EXPECT_EQ(engine->engineType(), 0);
    EXPECT_EQ(engine->engineConfig(), &record);
    EXPECT_EQ(engine->engineName(), QStringLiteral("讯飞AIUI,app9"));
    bool logged = false;
    for (const QString& line : capture.lines())
        logged = logged || (line.contains(QStringLiteral("Create IAsrEngine::AIUI -")) &&
                            line.contains(QStringLiteral("wss://127.0.0.1/second")));
    EXPECT_TRUE(logged) << qPrintable(capture.lines().join('\n'));
}

} // namespace
