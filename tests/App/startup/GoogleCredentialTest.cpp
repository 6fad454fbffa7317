/*
 * Checks how the Google service-account key is located and read. readKeyFile resolves a path
 * setting against a data root, and text() and bytes() read the file named by the
 * /Setting/GoogleCredentialFile setting. The second case also checks that the key is read once per
 * run and never appears in the captured log.
 */
#include "config/GoogleCredential.h"

#include "config/Configurations.h"
#include "support/DataFiles.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests write this with a trailing newline and expect it back without one, so reading must
// drop the newline. The log check below searches for a piece of this value.
const QByteArray kKey = R"({"type":"service_account","private_key":"-----BEGIN MADE UP KEY"})";

using testsupport::writeFile;

// A relative path resolves under the data root passed as the second argument, and an absolute path
// is used as given. An empty path, a whitespace-only path or a missing file each give an empty
// result.
TEST(GoogleCredential, KeyFilesAbsoluteOrUnderTheDataRoot) {
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("keys/google.json")), kKey + "\n");
    const struct {
        const char* name;
        QString path;
        QByteArray expected;
    } cases[] = {{"no file set", QString(), QByteArray()},
                 {"blank", QStringLiteral("  "), QByteArray()},
                 {"relative", QStringLiteral("keys/google.json"), kKey},
                 {"absolute", root.filePath(QStringLiteral("keys/google.json")), kKey},
                 {"missing", QStringLiteral("keys/none.json"), QByteArray()}};
    for (const auto& c : cases)
        EXPECT_EQ(GoogleCredential::readKeyFile(c.path, root.path()).toUtf8(), c.expected)
            << c.name;
}

// The setting holds a path relative to the app data root. Rewriting the file afterwards must leave
// text() unchanged.
TEST(GoogleCredential, TheSettingNamesTheFileReadOnceAndNeverLogged) {
    testsupport::LogCapture::instance().clear();
    const QString dataRoot = AppHelper::instance()->GetAppDataPath();
    writeFile(dataRoot + QStringLiteral("/config/google-key.json"), kKey + "\n");
    Configurations::get()->appConfig.setValue(QStringLiteral("/Setting/GoogleCredentialFile"),
                                              QStringLiteral("config/google-key.json"));
    EXPECT_EQ(GoogleCredential::text().toUtf8(), kKey);
    EXPECT_EQ(GoogleCredential::bytes(), kKey.toStdString());

    // Read once: a changed file does not change the running program's key.
    writeFile(dataRoot + QStringLiteral("/config/google-key.json"), "{}\n");
    EXPECT_EQ(GoogleCredential::text().toUtf8(), kKey);
    for (const QString& line : testsupport::LogCapture::instance().lines())
        EXPECT_FALSE(line.contains(QStringLiteral("MADE UP KEY"))) << line.toStdString();
}

} // namespace
