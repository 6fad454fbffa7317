/*
 * Shared helpers for the partner tests: Logs searches the process-wide log capture, editionValues
 * and value give configured pairs by key, and writePartnerGroup writes those pairs plus any extras
 * into the Partner group of the INI file at AppConfig::settingsFilePath(). Tests call
 * writePartnerGroup in SetUp or before the call under test, so the group holds exactly what that
 * test wants.
 */
#pragma once

#include "config/AppConfig.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <utility>
#include <vector>

namespace partnertest {

/// The process log, from trace on, as these tests search it.
struct Logs {
    // Only calls instance(), so the capture exists before the code under test logs anything.
    static void install() { testsupport::LogCapture::instance(); }
    static void clear() { testsupport::LogCapture::instance().clear(); }
    static bool contains(const QString& text) {
        // Empty text never counts as found, so a check that a missing value is absent from the
        // logs passes instead of matching every line.
        return !text.isEmpty() && !testsupport::LogCapture::instance().matching(text).isEmpty();
    }
};

/// Edition values a test configures; none of them is a real partner's.
inline const std::vector<std::pair<const char*, const char*>>& editionValues() {
    static const std::vector<std::pair<const char*, const char*>> values = {
        {"PardellKey", "Xk3p9Qm2Rt7Lw4Zc"},
        {"PardellToken", "eyJ0ZXN0IjoicGFyZGVsbCJ9.cGFyZGVsbA.c2lnbmF0dXJl"},
        {"StennarKey", "QmFzZTY0S2V5Rm9yU3Rlbm5h"},
        {"StennarToken", "eyJ0ZXN0Ijoic3Rlbm5hciJ9.c3Rlbm5hcg.c2lnbmF0dXJl"},
        {"TulvanPrefix", "TV01AB23CD"},
        {"DefaultSalt", "DEFAULTSALT12345678"},
        {"FeskelSalt", "FESKELSALTABCDEF"},
        {"RWSalt", "RWSALTABCDEFGHIJKLMNOP"},
        {"LormundSalt", "LORMUNDSALTABCDEFGHIJK"},
        {"HestovaSalt", "HESTOVASALTABCDEFGHIJ"},
        {"PanderlSalt", "PANDERLSALTX"},
        {"OmbrySalt", "OMBRY12SALT"},
    };
    return values;
}

// A linear search; an unknown key gives an empty QString.
inline QString value(const char* key) {
    for (const auto& pair : editionValues()) {
        if (QLatin1String(pair.first) == QLatin1String(key))
            return QString::fromLatin1(pair.second);
    }
    return QString();
}

/// Writes the "Partner" group of the settings file: the test values plus extra ones, or none.
inline void writePartnerGroup(bool withValues,
                              const std::vector<std::pair<QString, QString>>& extra = {}) {
    const QString path = AppConfig::settingsFilePath();
    // QSettings needs the directory to exist before it can write the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    // Removing the whole group first drops keys an earlier test wrote, such as a base URL.
    settings.remove(QStringLiteral("Partner"));
    settings.beginGroup(QStringLiteral("Partner"));
    if (withValues) {
        for (const auto& pair : editionValues())
            settings.setValue(QLatin1String(pair.first), QLatin1String(pair.second));
    }
    for (const auto& pair : extra)
        settings.setValue(pair.first, pair.second);
    settings.endGroup();
    // Flushed now so the code under test, reading the file in the same test, sees the values.
    settings.sync();
}

} // namespace partnertest
