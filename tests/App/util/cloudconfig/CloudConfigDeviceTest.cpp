/*
 * Drives the cloud device-description flow end to end against the scripted backend. Each test
 * scripts replies by path and calls a CloudConfigHelper entry point. It then checks the code,
 * message and folder passed to the report callback, and the files left under the data root. In
 * device mode the description goes under Cache/device/mouse in a folder named "<model>.<device>".
 * In by-product mode it goes under config/device/cloud/mouse in a folder named from the context
 * object. CloudDeviceTest adds askDevice, which waits for exactly one report. CloudTenantTest
 * answers the per-product description fetches that follow the tenant's product list.
 */
#include "CloudConfigFixture.h"

#include <QBuffer>
#include <QDirIterator>

namespace cloudtest {
namespace {

// The tenant list leads to one by-product fetch per listed id; the desktop path serves the
// device-mode description.
const QByteArray kDesktop = "/api/api-product/projectSetting/jsonForDeskTop";
const QByteArray kByProduct = "/api/api-product/projectSetting/jsonByProductId";
const QByteArray kTenant = "/api/api-product/customerProduct/productsByTenantName";

// Device-mode target: model 12 with device text "pointer" writes into 12.pointer below this base.
QString cacheBase() {
    return dataRoot() + QStringLiteral("/Cache/device/mouse");
}
// By-product target, used when respondDeviceJsonSuccess gets true as its third argument and by the
// tenant pass.
QString cloudBase() {
    return dataRoot() + QStringLiteral("/config/device/cloud/mouse");
}

// Hidden entries are included, so a leftover dot file still makes an emptiness check fail.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

/// A description reply: "datas" {"md5", "data"} with the driver setting's device text.
QJsonObject data(const QString& device, const QString& zipUrl = QString()) {
    // The package url is added only when given; with it the description waits for the download and
    // extraction before reporting.
    QJsonObject uiSetting{{"theme", "dark"}};
    if (!zipUrl.isEmpty())
        uiSetting.insert("deviceImages", zipUrl);
    // The number 5 in deviceTabs and the text in identification become {} in the written file, and
    // "ignored" is dropped, leaving eight keys.
    return QJsonObject{{"driverSetting", QJsonObject{{"device", device}, {"vid", "0x1234"}}},
                       {"deviceTabs", QJsonArray{QJsonObject{{"tabId", "home"}}, 5}},
                       {"userSetting", QJsonObject{{"speed", 3}}},
                       {"uiSetting", uiSetting},
                       {"uiPages", QJsonObject{{"main", "./index.html"}}},
                       {"others", QJsonObject{{"useProxy", true}}},
                       {"identification", QJsonArray{QJsonObject{{"pid", "0x0001"}}, "text"}},
                       {"ignored", "x"}};
}

// Puts md5 and payload under "datas" inside the success envelope, whose resp_code is the text "0".
QByteArray description(const QString& md5, const QJsonObject& payload) {
    return envelope(QJsonObject{{"md5", md5}, {"data", payload}});
}

class CloudDeviceTest : public CloudConfigTest {
protected:
    /// Asks for the device description of model 12 and waits for its one report.
    Reports::Report askDevice(const QString& uuid = QString()) {
        Reports reports;
        // The vid 0x4d8 is sent as the four-digit text 0x04d8, as the golden-file test checks.
        CloudConfigHelper::requestDeviceJson(0x4d8, 0xf, 12, uuid, reports.callback());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !reports.list.isEmpty(); }));
        // The wait gives a second, unwanted report time to arrive so the size check below can
        // catch it.
        settle(50);
        EXPECT_EQ(reports.list.size(), 1);
        // When no report came, {-1, "", ""} is returned, so the caller's checks fail instead of
        // reading past the list.
        return reports.list.value(0, {-1, QString(), QString()});
    }
};

// Every row expects code 1 and an empty folder. The table covers parse failures, a missing part of
// the envelope or description, and a 500 reply.
TEST_F(CloudDeviceTest, EachFailureOfTheReportTableReportsItsRowAndWritesNothing) {
    struct Row {
        const char* name;
        QByteArray body;
        int status;
        int code;
        const char* message;
    };
    // resp_code as the number 0 counts as a failure here, while the envelope's text "0" succeeds.
    const Row rows[] = {
        {"resp_code as the number 0",
         json({{"resp_code", 0}, {"datas", QJsonObject{{"md5", "m"}}}}), 200, 1, "获取Json失败"},
        {"no JSON", "<html>", 200, 1, "获取Json失败"},
        {"empty datas", envelope(QJsonObject{}), 200, 1, "datas is empty"},
        {"datas no object", envelope(QJsonArray{1}), 200, 1, "datas is empty"},
        {"no data", envelope(QJsonObject{{"md5", "m"}}), 200, 1, "[云端配置] - json中data为空"},
        {"no driverSetting", description("m", QJsonObject{{"uiSetting", QJsonObject{{"a", 1}}}}),
         200, 1, "获取Json失败, driverSetting为空"},
        {"transport failure", "down", 500, 1, "拉取设备请求失败"},
    };
    // serve replaces the reply for the same path on each row, and the cache must still be empty
    // after every row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serve(kDesktop, row.body, row.status);
        const Reports::Report report = askDevice();
        EXPECT_EQ(report.code, row.code);
        EXPECT_EQ(report.message, QString::fromUtf8(row.message));
        EXPECT_TRUE(report.folder.isEmpty());
        EXPECT_TRUE(entriesOf(cacheBase()).isEmpty());
    }
    // Across all seven rows exactly one error-level requestDeviceJson line is logged.
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QStringLiteral("[云端配置] - requestDeviceJson error:"),
                            QsLogging::ErrorLevel)
                  .size(),
              1);
}

TEST_F(CloudDeviceTest, AnEqualMd5OfTheCurrentDeviceWritesNothingInDeviceModeOnly) {
    // The current device's product record holds the same md5 that the reply carries, which
    // triggers the up-to-date answer.
    makeCurrentDevice().md5 = QStringLiteral("same");
    serve(kDesktop, description("same", data("dev")));
    const Reports::Report report = askDevice(QStringLiteral("uuid-1"));
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.message, QStringLiteral("已经是最新的,无需更新"));
    EXPECT_TRUE(report.folder.isEmpty());
    EXPECT_TRUE(entriesOf(cacheBase()).isEmpty());
    // The uuid passed to requestDeviceJson reaches the backend as the "uuid" query value.
    EXPECT_EQ(fixture.last().queryValue("uuid"), QStringLiteral("uuid-1"));

    // By product the md5 is never compared.
    Reports reports;
    // The call is synchronous here: the report is in the list on return, and model M1 with device
    // "dev" names the folder M1.dev.
    CloudConfigHelper::respondDeviceJsonSuccess(QString::fromUtf8(description("same", data("dev"))),
                                                QJsonObject{{"model", "M1"}}, true,
                                                reports.callback());
    ASSERT_EQ(reports.list.size(), 1);
    EXPECT_EQ(reports.list[0].message, QStringLiteral("更新完成"));
    EXPECT_TRUE(QFileInfo::exists(cloudBase() + QStringLiteral("/M1.dev/device.json")));

    // A current device without a product record does not stop the write.
    product.reset();
    // With no product record there is no stored md5 to compare, so the same reply is written into
    // 12.dev.
    device->productInfo = nullptr;
    serve(kDesktop, description("same", data("dev")));
    EXPECT_EQ(askDevice().folder, cacheBase() + QStringLiteral("/12.dev"));
}

TEST_F(CloudDeviceTest, DeviceJsonHoldsTheEightKeysAsTheGoldenFile) {
    serve(kDesktop, description("abc123", data("pointer")));
    const Reports::Report report = askDevice();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.message, QStringLiteral("更新完成"));
    const QString folder = cacheBase() + QStringLiteral("/12.pointer");
    EXPECT_EQ(report.folder, folder);
    EXPECT_EQ(fixture.last().queryValue("vid"), QStringLiteral("0x04d8"));

    const QJsonObject written = readObject(folder + QStringLiteral("/device.json"));
    // QJsonObject keeps its keys sorted, so this also proves that "ignored" is gone and nothing
    // else was added.
    EXPECT_EQ(written.keys(), (QStringList{"deviceTabs", "driverSetting", "identification", "md5",
                                           "others", "uiPages", "uiSetting", "userSetting"}));
    EXPECT_EQ(written.value("md5").toString(), QStringLiteral("abc123"));
    EXPECT_EQ(written.value("driverSetting").toObject().value("device").toString(),
              QStringLiteral("pointer"));
    EXPECT_EQ(written.value("deviceTabs").toArray(),
              (QJsonArray{QJsonObject{{"tabId", "home"}}, QJsonObject{}}));
    EXPECT_EQ(written.value("identification").toArray(),
              (QJsonArray{QJsonObject{{"pid", "0x0001"}}, QJsonObject{}}));
    EXPECT_EQ(written.value("userSetting").toObject(), (QJsonObject{{"speed", 3}}));
    EXPECT_EQ(written.value("uiSetting").toObject(), (QJsonObject{{"theme", "dark"}}));
    EXPECT_EQ(written.value("uiPages").toObject(), (QJsonObject{{"main", "./index.html"}}));
    EXPECT_EQ(written.value("others").toObject(), (QJsonObject{{"useProxy", true}}));

    // The bytes are compared, so key order and formatting must match the golden file exactly.
    const QString golden = qEnvironmentVariable("PELORIN_SOURCE_DIR") +
                           QStringLiteral("/tests/App/util/cloudconfig/golden/device.json");
    EXPECT_EQ(readFile(folder + QStringLiteral("/device.json")), readFile(golden));

    // Missing parts become {} and [].
    Reports reports;
    // false selects the cache base, and the context name "7" with device "d" gives folder 7.d.
    // uiPages as a string and the missing arrays are written as {} and [].
    CloudConfigHelper::respondDeviceJsonSuccess(
        QString::fromUtf8(
            description("m2", QJsonObject{{"driverSetting", QJsonObject{{"device", "d"}}},
                                          {"uiPages", "not an object"}})),
        QJsonObject{{"name", "7"}}, false, reports.callback());
    const QJsonObject lean = readObject(cacheBase() + QStringLiteral("/7.d/device.json"));
    EXPECT_EQ(lean.value("uiPages"), QJsonValue(QJsonObject{}));
    EXPECT_EQ(lean.value("deviceTabs"), QJsonValue(QJsonArray{}));
    EXPECT_EQ(lean.value("identification"), QJsonValue(QJsonArray{}));
}

TEST_F(CloudDeviceTest, WithAPackageTheFileAndTheReportFollowTheExtraction) {
    const QString folder = cacheBase() + QStringLiteral("/12.pic");
    writeFile(folder + QStringLiteral("/device.json"), "old");
    // The zip's "img/p.png" lands flat as p.png. The written device.json comes from the
    // description, not from the zip's "bad" entry.
    const QByteArray zip = makeZip({{"img/p.png", QByteArray(5000, 'p')}, {"device.json", "bad"}});
    ScriptedReply held = ScriptedReply::text({});
    // The server sends the first 64 bytes and holds the rest until sendNextPart.
    held.parts = {zip.left(64), zip.mid(64)};
    held.holdParts = true;
    replies.insert("/images.zip", [held](const RecordedRequest&) { return held; });
    serve(kDesktop, description("m1", data("pic", url("/images.zip"))));

    Reports reports;
    CloudConfigHelper::requestDeviceJson(1, 2, 12, QString(), reports.callback());
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetches("/images.zip") == 1; }));
    settle(50);
    // While the package is incomplete nothing is reported and the old file stays, so the write
    // waits for extraction.
    EXPECT_TRUE(reports.list.isEmpty());
    EXPECT_EQ(readFile(folder + QStringLiteral("/device.json")), QByteArray("old"));

    fixture.server.sendNextPart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reports.list.isEmpty(); }));
    EXPECT_EQ(reports.list[0].code, 0);
    EXPECT_EQ(reports.list[0].message, QStringLiteral("更新完成"));
    EXPECT_EQ(reports.list[0].folder, folder);
    EXPECT_EQ(readObject(folder + QStringLiteral("/device.json")).value("md5").toString(),
              QStringLiteral("m1"));
    // Only the new description and the extracted image remain; no img subfolder is created.
    EXPECT_EQ(entriesOf(folder), (QStringList{"device.json", "p.png"}));
}

TEST_F(CloudDeviceTest, AFailedPackageOrWriteKeepsTheOldFileAndReportsCodeOne) {
    const QString folder = cacheBase() + QStringLiteral("/12.pic");
    writeFile(folder + QStringLiteral("/device.json"), "old");
    serve("/images.zip", "gone", 404);
    serve(kDesktop, description("m1", data("pic", url("/images.zip"))));
    // The package reply is a 404, so the description is not written and code 1 is reported with
    // the download-failure message.
    Reports::Report report = askDevice();
    EXPECT_EQ(report.code, 1);
    EXPECT_EQ(report.message, QStringLiteral("下载失败"));
    EXPECT_TRUE(report.folder.isEmpty());
    EXPECT_EQ(readFile(folder + QStringLiteral("/device.json")), QByteArray("old"));
    EXPECT_EQ(entriesOf(folder), QStringList{"device.json"});

    QFile::remove(folder + QStringLiteral("/device.json"));
    // A folder in place of device.json makes the save fail. No package is served this time, so the
    // failure comes from the write.
    blockWithFolder(folder + QStringLiteral("/device.json"));
    serve(kDesktop, description("m1", data("pic")));
    report = askDevice();
    EXPECT_EQ(report.code, 1);
    EXPECT_EQ(report.message, QStringLiteral("[云端配置] save device.json fail."));
    EXPECT_TRUE(report.folder.isEmpty());
}

TEST_F(CloudDeviceTest, TheFolderIsNamedByTheContextAndStaysInsideItsBase) {
    struct NameCase {
        QJsonObject context;
        QString device;
        QString folder; // empty: refused
    };
    // Precedence is model, then name followed by code, then code alone. Slashes and backslashes
    // become "_", and the pieces are joined by ".". For example, "../../x" and "../y" give
    // ".._.._x" + "." + ".._y" = ".._.._x..._y". Name "." with empty device text is refused.
    const NameCase cases[] = {
        {{{"model", "M7"}, {"name", "N"}, {"code", "C"}}, "dev", "M7.dev"},
        {{{"name", "N"}, {"code", "C"}}, "dev", "NC.dev"},
        {{{"code", "C"}}, "dev", "C.dev"},
        {{{"name", "../../x"}}, "../y", ".._.._x..._y"},
        {{{"name", "a/b"}}, "c\\d", "a_b.c_d"},
        {{{"name", "."}}, "", QString()},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Clearing config on each case means the listings below see only this case's output.
        QDir(dataRoot() + QStringLiteral("/config")).removeRecursively();
        Reports reports;
        CloudConfigHelper::respondDeviceJsonSuccess(
            QString::fromUtf8(description("m", data(c.device))), c.context, true,
            reports.callback());
        ASSERT_EQ(reports.list.size(), 1);
        if (c.folder.isEmpty()) {
            EXPECT_EQ(reports.list[0].code, 1);
            EXPECT_EQ(reports.list[0].message, QStringLiteral("获取Json失败"));
            EXPECT_TRUE(entriesOf(dataRoot() + QStringLiteral("/config")).isEmpty());
            // A refusal creates nothing under config and logs exactly one refusal line.
            EXPECT_EQ(log(QStringLiteral("product folder name refused")).size(), 1);
        } else {
            // Each level holds a single entry, so the sanitized name cannot climb out of the mouse
            // base.
            EXPECT_EQ(entriesOf(dataRoot() + QStringLiteral("/config")), QStringList{"device"});
            EXPECT_EQ(entriesOf(dataRoot() + QStringLiteral("/config/device")),
                      QStringList{"cloud"});
            EXPECT_EQ(entriesOf(dataRoot() + QStringLiteral("/config/device/cloud")),
                      QStringList{"mouse"});
            EXPECT_EQ(reports.list[0].folder, cloudBase() + QLatin1Char('/') + c.folder);
            EXPECT_EQ(entriesOf(cloudBase()), QStringList{c.folder});
            EXPECT_TRUE(QFileInfo::exists(reports.list[0].folder + QStringLiteral("/device.json")));
        }
    }
}

class CloudTenantTest : public CloudDeviceTest {
protected:
    void SetUp() override {
        CloudDeviceTest::SetUp();
        // This stale folder is expected to vanish, since requestCloudConfig clears the cloud
        // folder first.
        writeFile(cloudBase() + QStringLiteral("/stale.dev/device.json"), "{}");
        // Descriptions are looked up by the productId query value; an unlisted id gets a 500.
        replies.insert(kByProduct, [this](const RecordedRequest& request) {
            const QString id = request.queryValue("productId");
            if (!products.contains(id))
                return ScriptedReply::text("down", 500);
            return ScriptedReply::text(products.value(id));
        });
    }
    QMap<QString, QByteArray> products;
};

// Id 2 has no description, so its fetch fails. That failure is logged as a package error, while
// products 1 and 3 still produce P1.d1 and N3.d3 and stale.dev is gone.
TEST_F(CloudTenantTest, ThreeProductsOneFailingLeaveTwoFolders) {
    products.insert("1", description("a", data("d1")));
    products.insert("3", description("c", data("d3")));
    serve(kTenant, envelope(QJsonArray{QJsonObject{{"id", "1"}, {"model", "P1"}},
                                       QJsonObject{{"id", "2"}, {"model", "P2"}},
                                       QJsonObject{{"id", "3"}, {"name", "N"}, {"code", "3"}}}));
    CloudConfigHelper::requestCloudConfig(QStringLiteral("acme"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetches(kByProduct) == 3; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return entriesOf(cloudBase()).size() == 2; }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !log(QStringLiteral("requestDeviceJson  error when package:")).isEmpty(); }));
    EXPECT_EQ(entriesOf(cloudBase()), (QStringList{"N3.d3", "P1.d1"}));
    // The tenant list request is the first one sent and carries the tenant name.
    EXPECT_EQ(fixture.server.requests.first().queryValue("tenantName"), QStringLiteral("acme"));
}

TEST_F(CloudTenantTest, AnEmptyTenantOrAProductWithoutATextIdSendsNothing) {
    // An empty tenant still clears the cloud folder but sends no request.
    CloudConfigHelper::requestCloudConfig(QString());
    EXPECT_FALSE(QFileInfo::exists(cloudBase())) << "the cloud folder is cleared first";
    settle();
    EXPECT_TRUE(fixture.server.requests.isEmpty());

    // One product has no id and the other a numeric id, so only the tenant request is sent.
    serve(kTenant, envelope(QJsonArray{QJsonObject{{"name", "x"}}, QJsonObject{{"id", 7}}}));
    CloudConfigHelper::requestCloudConfig(QStringLiteral("acme"));
    ASSERT_TRUE(fixture.waitForRequests(1));
    settle();
    EXPECT_EQ(fetches(kByProduct), 0);
    EXPECT_TRUE(entriesOf(cloudBase()).isEmpty());
}

// Both products map to folder M.d, and both packages must be extracted into it.
TEST_F(CloudTenantTest, TwoProductsSharingAFolderUnpackBothPackages) {
    serve("/one.zip", makeZip({{"one.png", "1"}}));
    serve("/two.zip", makeZip({{"two.png", "2"}}));
    products.insert("1", description("a", data("d", url("/one.zip"))));
    products.insert("2", description("b", data("d", url("/two.zip"))));
    serve(kTenant, envelope(QJsonArray{QJsonObject{{"id", "1"}, {"model", "M"}},
                                       QJsonObject{{"id", "2"}, {"model", "M"}}}));
    CloudConfigHelper::requestCloudConfig(QStringLiteral("acme"));
    const QString folder = cloudBase() + QStringLiteral("/M.d");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return entriesOf(folder) == QStringList({"device.json", "one.png", "two.png"});
    }));
    // Two save log lines show that each product wrote its description, the later one over the
    // earlier.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return log(QStringLiteral("[云端配置] save device.json ok,")).size() == 2; }));
    EXPECT_EQ(entriesOf(folder), (QStringList{"device.json", "one.png", "two.png"}));
}

} // namespace
} // namespace cloudtest
