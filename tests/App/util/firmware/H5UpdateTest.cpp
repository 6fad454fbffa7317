#include "FirmwareFixture.h"

#include "util/UpgradeHelper.h"

namespace {

using namespace firmwaretest;

const QByteArray kPackages = "/api/api-product/versionManagement/getAppletPackages";

// Wraps the per-key offers under "datas" with the given resp_code, as one compact JSON reply.
QByteArray packages(int code, const QJsonObject& datas) {
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", "ok"}, {"datas", datas}})
        .toJson(QJsonDocument::Compact);
}

TEST_F(FirmwareTest, AWebPackageIsNamedInTheLogOnlyWhenItIsNewer) {
    const QJsonObject newer{{"url", "http://127.0.0.1:1/pkg-1.0.1.zip"}, {"version", "1.0.1"}};
    const QJsonObject same{{"url", "http://127.0.0.1:1/pkg-1.0.0.zip"}, {"version", "1.0.0"}};
    // "another key only" shows that the key lookup is case-sensitive. An offer without a version
    // still logs its address but starts no download.
    const struct {
        const char* name;
        QByteArray reply;
        int addresses;
        int downloads;
    } cases[] = {
        {"newer", packages(0, {{"Other", same}, {"PageKey", newer}}), 1, 1},
        {"the same version", packages(0, {{"PageKey", same}}), 1, 0},
        {"another key only", packages(0, {{"pagekey", newer}}), 0, 0},
        {"code 1", packages(1, {{"PageKey", newer}}), 0, 0},
        {"an offer without a version", packages(0, {{"PageKey", QJsonObject{{"url", "u"}}}}), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        fixture.server.requests.clear();
        serve(kPackages, c.reply);
        UpgradeHelper::instance()->checkH5Update(0x46d, 0xba, 5, QStringLiteral("PageKey"),
                                                 QStringLiteral("1.0.0"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !log("[CheckH5Update]").isEmpty(); }));
        // The first log line can come before the download step, so this short wait lets a late
        // download line be counted as well.
        settle(50);
        EXPECT_EQ(log("downloadUrl:").size(), c.addresses);
        EXPECT_EQ(log("UpgradeHelper::downloadH5:").size(), c.downloads);
        if (c.downloads) {
            EXPECT_EQ(log("UpgradeHelper::downloadH5:").filter("pkg-1.0.1.zip").size(), 1);
        }
    }
    // The last request carries the model argument, 5, as a JSON number in its body.
    EXPECT_TRUE(fixture.server.requests.last().body.contains("\"model\": 5"));
}

} // namespace
