/*
 * Checks that creating a speech engine from a language setting gives null and logs a creation
 * failure while the plug-in file is absent, and that a later creation with the same setting gives
 * an engine once the file is in place, so a failed load is not remembered.
 */
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "support/LogCapture.h"
#include "util/PluginLoader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// This program has a folder of its own whose "plugins" folder lacks the speech plug-in until
// the test puts it in place.
TEST(MicrosoftEngineLoad, AFailedPluginLoadGivesNoEngineAndTheNextCreationTriesAgain) {
    // The plug-in's folder is made and any copy left from an earlier run is removed, so the first
    // creation cannot find the file.
    const QString path = PluginLoader::pluginPath(QStringLiteral("Ostrel"));
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);

    EngineConfig record;
    record.type = Engines::MICROSOFT_ASR;
    record.appKey = QStringLiteral("k");
    record.appSecret = QStringLiteral("r");
    Languages::LanguageParam param;
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(AsrEngineHelper::createEngine(&setting), nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("Create IAsrEngine::Microsoft failed")))
            << qPrintable(capture.lines().join('\n'));
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(STANDIN_OSTREL_FILE), path));
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    EXPECT_NE(engine, nullptr);
}

} // namespace
