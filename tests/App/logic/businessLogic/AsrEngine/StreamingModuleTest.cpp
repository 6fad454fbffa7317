// The streaming engine's module, as the program has it: not linked, loaded with the first
// engine of its kind.
#include "config/language/EngineConfig.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/AsrEngine/StreamingSpeech.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Names of the libraries mapped into this process that start with `prefix`.
QStringList mapped(const QByteArray& prefix) {
    QStringList names;
    // Linux lists each mapping of the process in this file, one per line, with a path for
    // file-backed ones; if it cannot be opened, the result is empty.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // For a line without a slash, lastIndexOf gives -1 and mid(0) keeps the whole line; the
        // contains check below then drops such lines.
        const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
        // A library mapped in several segments is listed only once.
        if (line.contains('/') && name.startsWith(prefix) && !names.contains(name))
            names << QString::fromLatin1(name);
    }
    return names;
}

// The first checks need the streaming module still unloaded in this process, and creating the
// first engine of this kind must map it together with the gRPC libraries.
TEST(StreamingModule, TheGrpcEngineBringsItsModuleAndLibrariesWithItsFirstUse) {
    EXPECT_FALSE(StreamingSpeech::loaded());
    EXPECT_TRUE(mapped("libgrpc").isEmpty()) << mapped("libgrpc").join(' ').toStdString();
    EXPECT_TRUE(mapped("libTavrelStreaming").isEmpty());

    Languages::LanguageParam param;
    EngineConfig record;
    record.urls = {QStringLiteral("127.0.0.1:1")};
    record.type = Engines::GOOGLE_ASR;
    record.appId = QStringLiteral("project");
    Languages::LanguageSetting setting;
    setting.param = &param;
    setting.engine = &record;
    const std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createEngine(&setting));
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->metaObject()->className(), "GoogleEngine");
    EXPECT_TRUE(StreamingSpeech::loaded());
    EXPECT_FALSE(mapped("libTavrelStreaming").isEmpty());
    EXPECT_FALSE(mapped("libgrpc").isEmpty());

    // A second engine is built from the module that is already loaded.
    const std::unique_ptr<IAsrEngine> second(AsrEngineHelper::createEngine(&setting));
    EXPECT_NE(second, nullptr) << "the loaded module serves every later engine";
}

} // namespace
