#pragma once

#include "LangHelper.h"
#include "config/Configurations.h"
#include "device/ProductInfo.h"
#include "support/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace producttest {

using testsupport::writeFile;

/// Parses a JSON object written in a test; fails the test on a typo.
inline QJsonObject object(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

inline QString compact(const QJsonObject& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

/// A temporary data folder with product folders, a small UI-text table and the UI language "jp".
class ProductConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Configurations::get()->appConfig.language = QStringLiteral("jp");
        loadTexts({{"i18n_brand", "Acme"},
                   {"i18n_tab_home", "Home"},
                   {"Home", "Start"},
                   {"i18n_display", "Pointer One"}});
    }

    void TearDown() override {
        loadTexts({});
        Configurations::get()->appConfig.language.clear();
    }

    /// Replaces the UI texts with the given key/text pairs.
    void loadTexts(const std::vector<std::pair<const char*, const char*>>& texts) {
        QJsonObject table;
        for (const auto& [key, text] : texts)
            table.insert(QLatin1String(key), QString::fromUtf8(text));
        const QString langDir = dir.filePath(QStringLiteral("lang")) + QLatin1Char('/');
        QDir().mkpath(langDir);
        QFile file(langDir + QStringLiteral("en.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(table).toJson());
        file.close();
        LangHelper::loadLangJson(langDir, QStringLiteral("en"));
    }

    /// Makes a product folder; writes "device.json" when `json` is given.
    QString productFolder(const QString& name, const QByteArray& json = QByteArray()) {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        if (!json.isNull())
            writeFile(folder + QStringLiteral("/device.json"), json);
        return folder;
    }

    /// Loads `json` as the "device.json" of a new product folder.
    ProductInfo loaded(const QByteArray& json, const QString& name = QStringLiteral("p")) {
        const QString folder = productFolder(name, json);
        ProductInfo info;
        ProductInfo::load(info, folder, QJsonDocument::fromJson(json).object());
        return info;
    }

    QTemporaryDir dir;
};

} // namespace producttest
