/*
 * Tests UpgradeClient's three requests against the local HttpFixture server, whose origin SetUp
 * stores as the DriverListUrlKey setting. Each request's path, query and body are checked: the
 * program update check, the web package check, and the driver list choice. The driver list table
 * queues one scripted reply per case and may install a DeviceContext as RunEnv::currentDevice. It
 * then checks that the callback runs exactly once with the expected code, message, version, URL
 * and hash. TearDown and each case clear currentDevice so it never points at a freed device.
 */
#include "support/HttpFixture.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/UpgradeClient.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using HttpRequest::RawHttpInterceptor;
using testhttp::HttpFixture;
using testhttp::RecordedRequest;
using testhttp::ScriptedReply;

namespace {

using Query = QList<QPair<QString, QString>>;
const QString kAppId = QStringLiteral("Pelorin-H5-MorvaneTavrel-Destop");
const char* const kWindows = "Ulvarn_Quarrow_Windows";
const char* const kAiMouse = "Ulvarn_Quarrow_Drobel_AI_Mouse";

/// One call of the driver-list callback.
struct DriverAnswer {
    // Every recorded call overwrites this, so the default matters only for an answer built without
    // values.
    int code = -100;
    QString message;
    QString version;
    QString url;
    QString hash;
};

class UpgradeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configurations::get()->appConfig.setValue(QLatin1String(ServiceSettings::DriverListUrlKey),
                                                  fixture.origin());
    }
    // A case that fails an ASSERT skips its own reset, so this stops the next test from seeing a
    // freed device.
    void TearDown() override { RunEnv::currentDevice = nullptr; }

    HttpFixture fixture;
};

TEST_F(UpgradeClientTest, ProgramCheckSendsItsQueryInOrder) {
    // Query items must come in exactly this order. No Authorization header is sent.
    UpgradeClient::instance()->checkUpdate(QStringLiteral("1.2.3"), QStringLiteral("DesktopFull"));
    ASSERT_TRUE(fixture.waitForRequests(1));
    const RecordedRequest& request = fixture.last();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path(), QByteArray("/api/api-product/versionManagement/mainAppId"));
    EXPECT_EQ(request.queryItems(), (Query{{"appId", kAppId},
                                           {"appVersion", "1.2.3"},
                                           {"platform", "Windows"},
                                           {"packageType", "DesktopFull"}}));
    EXPECT_FALSE(request.hasHeader("Authorization"));
}

// The ids go out as lowercase hex without padding: 1133 is 0x46d and 186 is 0xba. The model stays
// a JSON number, and the body is indented JSON with four-space nesting.
TEST_F(UpgradeClientTest, WebPackageCheckSendsUnfilledHexIdsInAnIndentedBody) {
    QString reply;
    UpgradeClient::instance()->checkH5Update(1133, 186, 5)->success([&reply](const QString& body) {
        reply = body;
    });
    ASSERT_TRUE(fixture.waitForRequests(1));
    const RecordedRequest& request = fixture.last();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path(), QByteArray("/api/api-product/versionManagement/getAppletPackages"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(
        body,
        (QJsonObject{
            {"vid", "0x46d"}, {"pid", "0xba"}, {"model", 5}, {"appId", kAppId}, {"type", "0"}}));
    EXPECT_TRUE(body.value("model").isDouble());
    EXPECT_TRUE(request.body.contains("\n    \""));
    // The long timeout covers a slow reply. success passes the reply body through as a raw string.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reply.isEmpty(); }, 30000));
    EXPECT_EQ(reply, QStringLiteral("ok")) << "the raw reply goes to the caller";
}

struct DriverCase {
    const char* name;
    QByteArray reply;
    int status;
    const char* productKey;
    /// The current device's model; -1: no current device.
    int model;
    int code;
    const char* version;
    const char* url;
    const char* hash;
};

// Plain concatenation with no escaping, so no argument may contain a quote or backslash.
QByteArray entry(const char* desc, const char* version, const char* url, const char* hash = "h") {
    return QByteArray("{\"Desc\":\"") + desc + "\",\"VersionCode\":\"" + version +
           "\",\"DownloadURL\":\"" + url + "\",\"HashCode\":\"" + hash + "\"}";
}

// Items are joined with commas. code is inserted unquoted, so the default "0" becomes the number 0
// in resp_code.
QByteArray list(const QList<QByteArray>& entries, const QByteArray& code = "0") {
    QByteArray items;
    for (const QByteArray& e : entries)
        items += (items.isEmpty() ? "" : ",") + e;
    return "{\"resp_code\":" + code + ",\"data\":[" + items + "]}";
}

// The installed version is always "109". The cases show that dots are dropped before numbers are
// compared: "1.0.10" reads 1010, beating 109, while "1.0.9" reads 109 and is not newer. The
// product key must appear in Desc. When a device is present, its model must sit between separators
// inside Desc, as in "-123-".
TEST_F(UpgradeClientTest, DriverListOffersTheNewestMatchingEntryOnce) {
    const DriverCase cases[] = {
        {"dotless 1.0.10 beats 109",
         list({entry("Ulvarn_Quarrow_Windows pkg", "1.0.10", "u1", "hash-1")}), 200, kWindows, -1,
         0, "1.0.10", "u1", "hash-1"},
        {"other products are ignored even when newer",
         list({entry("Other mouse", "9.9.9", "u0"), entry("Ulvarn_Quarrow_Windows", "1.1.0", "u1"),
               "\"not an object\""}),
         200, kWindows, -1, 0, "1.1.0", "u1", "h"},
        {"the first of equal versions wins",
         list({entry("Ulvarn_Quarrow_Windows a", "1.2.0", "ua"),
               entry("Ulvarn_Quarrow_Windows b", "1.2.0", "ub")}),
         200, kWindows, -1, 0, "1.2.0", "ua", "h"},
        {"nothing newer", list({entry("Ulvarn_Quarrow_Windows", "1.0.9", "u1")}), 200, kWindows, -1,
         1, "", "", ""},
        {"the model inside the description",
         list({entry("Ulvarn_Quarrow_Drobel_AI_Mouse-123-x", "2.0.0", "u1")}), 200, kAiMouse, 123,
         0, "2.0.0", "u1", "h"},
        {"the model only at the start",
         list({entry("123Ulvarn_Quarrow_Drobel_AI_Mouse", "2.0.0", "u1")}), 200, kAiMouse, 123, 1,
         "", "", ""},
        {"the model only at the end",
         list({entry("Ulvarn_Quarrow_Drobel_AI_Mouse123", "2.0.0", "u1")}), 200, kAiMouse, 123, 1,
         "", "", ""},
        {"another model", list({entry("Ulvarn_Quarrow_Drobel_AI_Mouse-124-x", "2.0.0", "u1")}), 200,
         kAiMouse, 123, 1, "", "", ""},
        {"no current device skips the model test",
         list({entry("Ulvarn_Quarrow_Drobel_AI_Mouse", "2.0.0", "u1")}), 200, kAiMouse, -1, 0,
         "2.0.0", "u1", "h"},
        {"a missing resp_code reads 0",
         "{\"data\":[" + entry("Ulvarn_Quarrow_Windows", "1.1.0", "u1") + "]}", 200, kWindows, -1,
         0, "1.1.0", "u1", "h"},
        {"a non-zero resp_code", list({entry("Ulvarn_Quarrow_Windows", "1.1.0", "u1")}, "5"), 200,
         kWindows, -1, 1, "", "", ""},
        {"no data array", "{\"resp_code\":0,\"data\":{}}", 200, kWindows, -1, 1, "", "", ""},
        {"a body that is not JSON", "<html>busy</html>", 200, kWindows, -1, 1, "", "", ""},
        {"an HTTP failure", "{}", 500, kWindows, -1, int(QNetworkReply::InternalServerError), "",
         "", ""},
    };

    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.server.queueReply(ScriptedReply::text(c.reply, c.status));
        std::unique_ptr<DeviceContext> device;
        // A model of -1 leaves no current device, which the table shows skips the model test.
        if (c.model >= 0) {
            device = std::make_unique<DeviceContext>();
            device->device = new DeviceHardwareInfo;
            device->device->model = c.model;
            RunEnv::currentDevice = device.get();
        }
        QList<DriverAnswer> answers;
        UpgradeClient::instance()->requestDriverList(
            QLatin1String(c.productKey), QStringLiteral("109"),
            [&answers](int code, const QString& message, const QString& version, const QString& url,
                       const QString& hash) {
                answers.append({code, message, version, url, hash});
            });
        ASSERT_TRUE(testsupport::waitUntil([&] { return !answers.isEmpty(); }, 30000));
        // Always times out. The 50 ms gives a second, wrong callback time to arrive before the
        // count is checked.
        testsupport::waitUntil([] { return false; }, 50); // room for a second, wrong call
        // Cleared before device leaves scope at the end of the iteration, so RunEnv never holds a
        // dangling pointer.
        RunEnv::currentDevice = nullptr;

        ASSERT_EQ(answers.size(), 1);
        const DriverAnswer& a = answers.first();
        const RecordedRequest& request = fixture.last();
        EXPECT_EQ(request.path(), QByteArray("/goods_drive/getDriveList"));
        // Every driver list request asks for one fixed page of up to 10000 items.
        EXPECT_EQ(request.queryItems(), (Query{{"limit", "10000"}}));
        EXPECT_EQ(a.code, c.code);
        // Codes 0 and 1 carry fixed messages. A transport failure carries the network error's own
        // text instead.
        if (c.code == 0)
            EXPECT_EQ(a.message, QStringLiteral("新版本"));
        else if (c.code == 1)
            EXPECT_EQ(a.message, QStringLiteral("无新版本"));
        else
            EXPECT_FALSE(a.message.isEmpty()) << "the failure's own text";
        EXPECT_EQ(a.version, QLatin1String(c.version));
        EXPECT_EQ(a.url, QLatin1String(c.url));
        EXPECT_EQ(a.hash, QLatin1String(c.hash));
    }
}

} // namespace
