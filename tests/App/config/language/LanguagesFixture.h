#pragma once

#include "support/LogCapture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

/// A fresh catalogue, an empty edition and a clean log; the engine registry holds the
/// fallback records, since the test's data root has no engine list.
class LanguagesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RunEnv::edition.clear();
        RunEnv::area = 0;
        RunEnv::currentDevice = nullptr;
        Configurations::get()->appConfig.userArea = 0;
        Configurations::get()->appConfig.edition.clear();
        languages.setAddressLookup([](auto, auto onFailure) { onFailure(QStringLiteral("off")); });
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { RunEnv::currentDevice = nullptr; }

    static void writeEdition(const QString& edition, const QByteArray& content) {
        const QString dir = AppHelper::instance()->GetAppDataPath() + "/config/language";
        QDir().mkpath(dir);
        QFile file(dir + "/" + edition + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static int logged(const QString& text) {
        return testsupport::LogCapture::instance().matching(text).size();
    }

    Languages languages;
};
