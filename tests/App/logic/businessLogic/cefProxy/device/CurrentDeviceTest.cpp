/*
 * Tests the device/current query through the shared device fixture. The query answers an object
 * describing the current device: its ids, area, address, identification and a product block with
 * connection texts. SetUp saves the process-wide area, location and proxy setting, and TearDown
 * restores them, because the tests overwrite them. Both also unset GRPC_PROXY, so no case sees a
 * value left by another.
 */
#include "DeviceQueryFixture.h"

#include "config/Configurations.h"

namespace {

const QString kMainland = QStringLiteral("Connect: 1 Interface Connect(Mainland)");
const QString kOther = QStringLiteral("Connect: 1 Interface Connect(Other, No Mainland)");
const QString kGrpc = QStringLiteral("Connect: 2 Google ASR Connect");

class CurrentDevice : public DeviceQueryFixture {
protected:
    void SetUp() override {
        DeviceQueryFixture::SetUp();
        m_savedArea = RunEnv::area;
        m_savedProxy = config().proxyServer;
        m_savedLocation = RunEnv::location;
        qunsetenv("GRPC_PROXY");
    }
    void TearDown() override {
        RunEnv::area = m_savedArea;
        config().proxyServer = m_savedProxy;
        RunEnv::location = m_savedLocation;
        qunsetenv("GRPC_PROXY");
        DeviceQueryFixture::TearDown();
    }
    static AppConfig& config() { return Configurations::get()->appConfig; }
    // Checks the common success fields on every call, then hands back the object payload, since
    // the data text must stay empty for this query.
    static QJsonObject current() {
        const RestfulResult result = call(QStringLiteral("device/current"));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("获取成功"));
        EXPECT_TRUE(result.data.isEmpty()) << "the answer is an object, not a text";
        return result.object;
    }

private:
    int m_savedArea = 0;
    QString m_savedProxy;
    QString m_savedLocation;
};

TEST_F(CurrentDevice, DescribesTheDeviceAndItsIdentification) {
    product.name = QStringLiteral("pen");
    RunEnv::location = QStringLiteral("somewhere");
    useDevice();
    const QJsonObject object = current();
    EXPECT_EQ(object.value(QStringLiteral("pid")).toString(), QStringLiteral("0x00ba"));
    EXPECT_EQ(object.value(QStringLiteral("vid")).toString(), QStringLiteral("0x046d"));
    EXPECT_EQ(object.value(QStringLiteral("sn")).toString(), QStringLiteral("SN-0042"));
    EXPECT_EQ(object.value(QStringLiteral("uuid")).toString(), QStringLiteral("uuid-1"));
    EXPECT_EQ(object.value(QStringLiteral("model")).toInt(), 3001);
    EXPECT_EQ(object.value(QStringLiteral("address")).toString(), QStringLiteral("somewhere"));
    EXPECT_EQ(object.value(QStringLiteral("ident")).toObject(), testDevice().ident.toJson());
    const QJsonObject shown = object.value(QStringLiteral("product")).toObject();
    EXPECT_EQ(shown.value(QStringLiteral("name")).toString(), QStringLiteral("pen"));
    // All three connection keys are present with empty texts when no proxy applies.
    for (const QString& key : {kMainland, kOther, kGrpc})
        EXPECT_EQ(shown.value(key), QJsonValue(QString())) << key.toStdString();

    // Ids are written in hex with a 0x prefix and padded to at least four digits. 0 becomes
    // 0x0000, while 0x12345 keeps all five digits.
    testDevice().get()->device->productId = 0x12345;
    testDevice().get()->device->vendorId = 0;
    const QJsonObject wide = current();
    EXPECT_EQ(wide.value(QStringLiteral("pid")).toString(), QStringLiteral("0x12345"));
    EXPECT_EQ(wide.value(QStringLiteral("vid")).toString(), QStringLiteral("0x0000"));
}

TEST_F(CurrentDevice, AreaTexts) {
    useDevice();
    const QPair<int, const char*> cases[] = {
        {0, "No Set"}, {1, "Mainland"}, {2, "Other(No Mainland)"}, {7, "未知"}};
    for (const auto& c : cases) {
        RunEnv::area = c.first;
        EXPECT_EQ(current().value(QStringLiteral("area")).toString(), QString::fromUtf8(c.second))
            << c.first;
    }
}

TEST_F(CurrentDevice, ConnectionTextsDropTheDefaultPortAndHidePasswords) {
    product.useProxy = true;
    useDevice();
    struct Case {
        int area;
        const char* proxy;
        const char* grpc;
        const char* mainland;
        const char* other;
        const char* grpcShown;
    };
    // In these rows, area 1 shows the proxy under the Other key, area 2 under the Mainland key,
    // and area 0 under neither. GRPC_PROXY is shown in every area. The text 9199 is removed
    // wherever it occurs, so h:9199 becomes h: and h:91991 becomes h:1. A password between the
    // colon and the @ is replaced by ***.
    const Case cases[] = {
        {1, "h:9199", "", "", "h:", ""},
        {2, "h:9199", "", "h:", "", ""},
        {1, "http://u:pw9199@h:91991", "http://g:9199", "", "http://u:***@h:1", "http://g:"},
        {0, "h:8080", "http://user:secret@g:3128", "", "", "http://user:***@g:3128"},
    };
    for (const Case& c : cases) {
        RunEnv::area = c.area;
        config().proxyServer = QString::fromUtf8(c.proxy);
        // An empty grpc column means the variable is unset for that row, not set to empty.
        if (*c.grpc)
            qputenv("GRPC_PROXY", c.grpc);
        else
            qunsetenv("GRPC_PROXY");
        const QJsonObject shown = current().value(QStringLiteral("product")).toObject();
        EXPECT_EQ(shown.value(kMainland).toString(), QString::fromUtf8(c.mainland)) << c.proxy;
        EXPECT_EQ(shown.value(kOther).toString(), QString::fromUtf8(c.other)) << c.proxy;
        EXPECT_EQ(shown.value(kGrpc).toString(), QString::fromUtf8(c.grpcShown)) << c.grpc;
    }
    // Without the product's proxy flag no proxy is shown.
    product.useProxy = false;
    RunEnv::area = 1;
    config().proxyServer = QStringLiteral("h:9199");
    EXPECT_EQ(current().value(QStringLiteral("product")).toObject().value(kOther).toString(),
              QString());
}

} // namespace
