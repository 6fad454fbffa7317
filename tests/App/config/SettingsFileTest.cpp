// The settings file on disk: private to the user, and a file that fails to parse reported once,
// its values not used, and kept aside before the next write instead of being overwritten.

#include "config/SettingsFile.h"
#include "config/AppConfig.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::modeOf;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = AppConfig::settingsFilePath();
        const QDir folder = QFileInfo(path).dir();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder.path());
        testsupport::LogCapture::instance().clear();
    }
    QStringList keptAside() const {
        return QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + ".bad-*"},
                                               QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    void write(const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString path;
    AppConfig config;
};

TEST_F(SettingsFileTest, IsWrittenForTheUserAloneAlsoWhenItWasWider) {
    config.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(modeOf(path), mode_t(0600)) << "a new file";

    ::chmod(QFile::encodeName(path).constData(), 0644);
    config.load();
    EXPECT_EQ(modeOf(path), mode_t(0600)) << "an older, wider file at start";

    ::chmod(QFile::encodeName(path).constData(), 0666);
    config.setProxyServer(QStringLiteral("http://alice:s3cret@10.0.0.1:8080"));
    EXPECT_EQ(modeOf(path), mode_t(0600)) << "after a write";
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Setting/Language").toString(), "en");
}

TEST_F(SettingsFileTest, AFileThatFailsToParseIsReportedOnceAndKeptBeforeTheNextWrite) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"a stray quote", "[Setting]\nLanguage=\"en\nAppServer=a.example\n[Debug]\nEdition=beta\n"},
        {"NUL bytes", QByteArray("[Setting]\nLanguage=en\n\0\0\0[Debug]\nEdition=beta\n", 46)},
        {"a folder in its place", QByteArray()},
    };
    for (const auto& c : cases) {
        SetUp();
        if (QByteArray(c.what) == "a folder in its place")
            QDir().mkpath(path + "/inside");
        else
            write(c.content);
        EXPECT_FALSE(SettingsFile::problem(path).isEmpty()) << c.what;
        config.load();

        config.setFirstOpened(false);
        EXPECT_EQ(testsupport::LogCapture::instance()
                      .matching("cannot be parsed", QsLogging::ErrorLevel)
                      .size(),
                  1)
            << c.what;
        const QStringList aside = keptAside();
        ASSERT_EQ(aside.size(), 1) << c.what;
        const QString kept = QFileInfo(path).dir().filePath(aside.first());
        if (c.content.isEmpty()) {
            EXPECT_TRUE(QFileInfo(kept + "/inside").isDir()) << c.what;
        } else {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.content) << c.what << ": kept byte for byte";
        }
        EXPECT_TRUE(QFileInfo(path).isFile()) << c.what;
        EXPECT_EQ(modeOf(path), mode_t(0600)) << c.what;
        EXPECT_TRUE(SettingsFile::problem(path).isEmpty()) << c.what;
        EXPECT_FALSE(QSettings(path, QSettings::IniFormat).value("Setting/isFirstOpened").toBool())
            << c.what;

        // The fresh file is sound: a second write neither reports nor sets aside again.
        config.setLanguage(QStringLiteral("en"));
        EXPECT_EQ(keptAside().size(), 1) << c.what;
        EXPECT_EQ(testsupport::LogCapture::instance()
                      .matching("cannot be parsed", QsLogging::ErrorLevel)
                      .size(),
                  1)
            << c.what;
    }
}

TEST_F(SettingsFileTest, ValuesOfAFileThatFailedToParseAreNotUsedNorCarriedOver) {
    // The parser reads the value on past the stray quote, NUL bytes and the next section.
    write(QByteArray("[Setting]\nLanguage=\"en\nAppServer=a.example\n\0[Debug]\nEdition=beta\n"
                     "[UserSetting]\nIgnoreVersions=[1.0]\n",
                     100));
    ASSERT_FALSE(SettingsFile::problem(path).isEmpty());
    config.load();
    EXPECT_EQ(config.language, QString()) << "the default stands";
    EXPECT_EQ(config.edition, QStringLiteral("main"));
    EXPECT_TRUE(config.isFirstOpened);
    EXPECT_FALSE(config.value(QStringLiteral("/Setting/AppServer")).isValid());
    EXPECT_FALSE(config.contains(QStringLiteral("/Debug/Edition")));
    EXPECT_EQ(config.ignoreVersions(), QString());

    config.setFirstOpened(false);
    ASSERT_EQ(keptAside().size(), 1);
    QSettings fresh(path, QSettings::IniFormat);
    EXPECT_EQ(fresh.allKeys(), QStringList({"Setting/isFirstOpened"}))
        << "the fresh file holds only what was written since";
    config.load();
    EXPECT_EQ(config.edition, QStringLiteral("main"));
    EXPECT_FALSE(config.isFirstOpened);
}

} // namespace
