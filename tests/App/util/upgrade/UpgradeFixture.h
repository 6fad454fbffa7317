/*
 * The base fixture clears the log and toast captures, sets the application name and the version
 * 2.3.0, and removes the two update state files under the data root. Only then does it create the
 * spies, so they record nothing from earlier tests. TearDown stops any download before dropping
 * the spies, so a running transfer cannot reach the next test.
 */
#pragma once

// A temporary data root's update files, the backend stand-in on 127.0.0.1 and the helper's
// signals, shared by the update tests.

#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"

#include "support/DataFiles.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace upgradetest {

inline QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

using testsupport::writeFile;

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Every signal of the one helper, recorded from the fixture's start.
struct Signals {
    // The helper is one shared instance across tests, so the spies are created anew for each test
    // instead of being cleared.
    UpgradeHelper* helper = UpgradeHelper::instance();
    QSignalSpy newVersion{helper, &UpgradeHelper::newVersion};
    QSignalSpy newPackage{helper, &UpgradeHelper::newPackage};
    QSignalSpy reloadDeviceConfig{helper, &UpgradeHelper::reloadDeviceConfig};
    QSignalSpy downloadComplete{helper, &UpgradeHelper::downloadComplete};
    QSignalSpy downloadProgress{helper, &UpgradeHelper::downloadProgress};
    QSignalSpy downloadStop{helper, &UpgradeHelper::downloadStop};
};

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.0"));
        // Leftover version or package records from a previous test would change how the helper
        // treats a new check.
        for (const char* file : {"/config/VERSION", "/config/upgrade_package.json"})
            QFile::remove(dataRoot() + QLatin1String(file));
        spies = std::make_unique<Signals>();
    }
    void TearDown() override {
        // Stopping comes first, while the spies still exist, so a download stopped here does not
        // signal into a later test.
        UpgradeHelper::instance()->stopDownload();
        spies.reset();
    }
    static QStringList log(const QString& text) {
        return testsupport::LogCapture::instance().matching(text);
    }
    static int toasts(int level, const QString& text, int msec) {
        return testsupport::ToastRecorder::instance().count(level, text, msec);
    }

    testhttp::HttpFixture fixture;
    std::unique_ptr<Signals> spies;
};

} // namespace upgradetest
