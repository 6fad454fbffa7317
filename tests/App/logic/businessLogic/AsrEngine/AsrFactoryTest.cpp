/*
 * Drives AsrEngineHelper::createEngine with language settings that bind a parameter block and an
 * engine record, then checks which engine comes back and what it logs. Record types that name no
 * engine the factory builds, a setting with nothing bound and a null setting all give null, and
 * nothing is logged. An AIUI record gives an AIUIEngine that keeps the record; with flag 1 the log
 * names the second of its URLs. Each of the two XF record kinds logs one creation line. Only the
 * long-speech kind adds language and app id, and neither ever logs the secret.
 */
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AIUIEngine.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AsrFactory, RecordsOfNoSpeechEngineGiveNull) {
    // Captures the log for the whole test so the last check can require that nothing was written.
    testsupport::LogCapture capture;
    Languages::LanguageParam param;
    // These values are cast into the engine-type enum; the factory builds nothing for any of them,
    // so each must give null.
    for (int type : {7, 12, -1, 99}) {
        EngineConfig record;
        record.urls = {QStringLiteral("wss://127.0.0.1/a")};
        record.type = static_cast<Engines::EngineType>(type);
        Languages::LanguageSetting setting;
        setting.param = &param;
        setting.engine = &record;
        EXPECT_EQ(AsrEngineHelper::createEngine(&setting), nullptr) << type;
    }
    // A default setting binds no param and no record, and the factory must give null for it just
    // as for a null pointer.
    Languages::LanguageSetting unbound;
    EXPECT_EQ(AsrEngineHelper::createEngine(&unbound), nullptr);
    EXPECT_EQ(AsrEngineHelper::createEngine(nullptr), nullptr);
    EXPECT_TRUE(capture.lines().isEmpty()) << qPrintable(capture.lines().join('\n'));
}

TEST(AsrFactory, AnAiuiRecordGivesTheAiuiEngineOnItsChosenUrl) {
    testsupport::LogCapture capture;
    Languages::LanguageParam param;
    // With flag 1 the factory picks the second of the two URLs, as the log check below requires.
    param.flag = 1;
    EngineConfig record;
    record.urls = {QStringLiteral("wss://127.0.0.1/first"),
                   QStringLiteral("wss://127.0.0.1/second")};
    record.type = Engines::AIUI;
    record.appId = QStringLiteral("app9");
    record.appKey = QStringLiteral("key9");
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    ASSERT_NE(dynamic_cast<AIUIEngine*>(engine.get()), nullptr);
    // AIUI reports type 0, keeps the exact record it was built from, and names itself with a fixed
    // label followed by the record's app id.
    EXPECT_EQ(engine->engineType(), 0);
    EXPECT_EQ(engine->engineConfig(), &record);
    EXPECT_EQ(engine->engineName(), QStringLiteral("讯飞AIUI,app9"));
    // One captured line must name both the AIUI creation and the second URL.
    bool logged = false;
    for (const QString& line : capture.lines())
        logged = logged || (line.contains(QStringLiteral("Create IAsrEngine::AIUI -")) &&
                            line.contains(QStringLiteral("wss://127.0.0.1/second")));
    EXPECT_TRUE(logged) << qPrintable(capture.lines().join('\n'));
}

// The creation line names the URL; the long-speech one also the language section and app id,
// which tell apart the records of one engine kind in a support log.
TEST(AsrFactory, XfRecordsLogTheirCreation) {
    // detailed marks the kind whose creation line must also carry the section, engine name and app
    // id.
    const struct {
        Engines::EngineType type;
        const char* line;
        bool detailed;
    } cases[] = {{Engines::XF_ASR, "Create IAsrEngine::XF -", false},
                 {Engines::XFLONG_ASR, "Create IAsrEngine::XFLONG_ASR -", true}};
    for (const auto& c : cases) {
        // A fresh capture per case keeps the lines of the two kinds apart.
        testsupport::LogCapture capture;
        Languages::LanguageParam param;
        param.section = QStringLiteral("zh_cn");
        param.engineName = QStringLiteral("xf");
        EngineConfig record;
        record.urls = {QStringLiteral("wss://127.0.0.1/xf")};
        record.type = c.type;
        record.appId = QStringLiteral("app7");
        record.appKey = QStringLiteral("key7");
        record.appSecret = QStringLiteral("secret7");
        Languages::LanguageSetting setting;
        setting.param = &param;
        setting.engine = &record;
        std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
        ASSERT_NE(engine, nullptr) << c.line;
        EXPECT_EQ(engine->engineType(), int(c.type));
        QStringList found;
        for (const QString& line : capture.lines())
            if (line.contains(QLatin1String(c.line)) &&
                line.contains(QStringLiteral("wss://127.0.0.1/xf")))
                found << line;
        // Exactly one line may match, so a duplicated creation log fails the test.
        ASSERT_EQ(found.size(), 1) << c.line << "\n" << qPrintable(capture.lines().join('\n'));
        EXPECT_EQ(found.first().contains(QStringLiteral("selectLang: \"zh_cn,xf\"")), c.detailed)
            << qPrintable(found.first());
        EXPECT_EQ(found.first().contains(QStringLiteral("appId: \"app7\"")), c.detailed)
            << qPrintable(found.first());
        // For both kinds the secret must stay out of the log.
        EXPECT_FALSE(found.first().contains(QStringLiteral("secret7")));
    }
}

} // namespace
