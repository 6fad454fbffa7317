/*
 * Shared setup for the firmware and driver-list tests. It provides a local HTTP fixture whose
 * handler answers by path from a map of reply makers, captured logs and toasts, recorded
 * main-window calls, and helpers that build driver-list JSON, hash bytes and read files. SetUp
 * resets the global run flags and app settings and points the driver-list URL at the fixture's
 * origin. Tests then fill replies through serve, or by inserting a maker directly.
 */
#pragma once

#include "support/HttpFixture.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/ToastRecorder.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "logic/client/ServiceSettings.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace firmwaretest {

using testhttp::RecordedRequest;
using testhttp::ScriptedReply;

inline QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing file and a file that cannot be opened both read as empty bytes, so a content check
    // cannot tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A driver-list reply offering one entry.
inline QByteArray driverList(const QString& desc, const QString& version, const QString& url,
                             const QString& hash) {
    const QJsonObject entry{
        {"Desc", desc}, {"VersionCode", version}, {"DownloadURL", url}, {"HashCode", hash}};
    // The reply always has resp_code 0 and a data array holding exactly one entry, written as
    // compact JSON.
    return QJsonDocument(QJsonObject{{"resp_code", 0}, {"data", QJsonArray{entry}}})
        .toJson(QJsonDocument::Compact);
}

/// The backend and vendor stand-in: replies by path, the main window, a clean flag.
class FirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        RunEnv::foundFirmware = false;
        RunEnv::currentDevice = nullptr;
        AppConfig& config = Configurations::get()->appConfig;
        config.setIgnoreFirmwareUpgrade(false);
        config.setValue(QStringLiteral("/UserSetting/IgnoreVersions"), QString());
        config.setValue(QLatin1String(ServiceSettings::DriverListUrlKey), fixture.origin());
        // The path is looked up when each request arrives. A later serve, even for the same path,
        // therefore applies to the next request, and unknown paths get a 404.
        fixture.server.setHandler([this](const RecordedRequest& request) {
            if (replies.contains(request.path()))
                return replies.value(request.path())(request);
            return ScriptedReply::text("missing", 404);
        });
    }
    // Only the firmware-ignore flag is reset on teardown; the other globals are reset at the next
    // SetUp.
    void TearDown() override { Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(false); }
    void serve(const QByteArray& path, const QByteArray& body) {
        // The body is captured by value, so every request to the path returns the same bytes.
        replies.insert(path, [body](const RecordedRequest&) { return ScriptedReply::text(body); });
    }
    int fetches(const QByteArray& path) const {
        int count = 0;
        for (const RecordedRequest& request : fixture.server.requests)
            count += request.path() == path ? 1 : 0;
        return count;
    }
    static QStringList log(const QString& text) {
        return testsupport::LogCapture::instance().matching(text);
    }
    static void settle(int ms = 200) {
        // Polls a condition that never holds, which simply runs the event loop for ms milliseconds
        // so queued replies and signals arrive.
        testsupport::waitUntil([] { return false; }, ms);
    }
    static QString downloads() {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }

    /// The firmware marks the device page handed the main window, in order.
    QList<int> marks() const {
        QList<int> found;
        // Only calls named showFirmwareUpgrade are counted, and only their first argument is kept.
        for (const testsupport::MainWindowCalls::Call& call : window.calls("showFirmwareUpgrade"))
            found << call.arg<int>(0);
        return found;
    }

    testhttp::HttpFixture fixture;
    QMap<QByteArray, std::function<ScriptedReply(const RecordedRequest&)>> replies;
    testsupport::MainWindowCalls window;
};

} // namespace firmwaretest
