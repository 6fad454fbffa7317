// Serial, status code, battery and device token of the current device; the token's device login
// against a loopback backend.
#include "DeviceQueryFixture.h"
#include "support/HttpFixture.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

namespace {
// Turns a hex string into raw report bytes and runs the static decoder on them, so the cases can
// be written as text.
QString code(const char* hex) {
    return Handle_Device::multiCode(QByteArray::fromHex(hex));
}
} // namespace

class DeviceIdentity : public DeviceQueryFixture {
protected:
    /// These queries answer an object, not a text.
    static QJsonObject dataObject(const RestfulResult& result) { return result.object; }
};

// With no device, every query still succeeds. They answer default fields: empty texts and zero
// numbers, and the battery query has an empty data text.
TEST_F(DeviceIdentity, WithoutADeviceEveryAnswerIsEmptyButSuccessful) {
    const RestfulResult serial = call(QStringLiteral("device/serialNum"));
    EXPECT_EQ(serial.code, 0);
    EXPECT_EQ(dataObject(serial),
              (QJsonObject{{"serialNum", ""}, {"model", 0}, {"firmwareVer", 0}}));
    EXPECT_EQ(dataObject(call(QStringLiteral("device/MultiCode"))),
              (QJsonObject{{"MultiCode", ""}}));
    const RestfulResult battery = call(QStringLiteral("device/getBatteryValue"));
    EXPECT_EQ(battery.code, 0);
    EXPECT_EQ(battery.message, QStringLiteral("执行成功"));
    EXPECT_TRUE(battery.data.isEmpty());
    EXPECT_EQ(dataObject(call(QStringLiteral("device/deviceToken"))),
              (QJsonObject{{"deviceToken", ""}}));
}

TEST_F(DeviceIdentity, SerialModelAndBatteryOfTheDevice) {
    DeviceContext* context = useDevice();
    context->device->setFirmware(12);
    EXPECT_EQ(dataObject(call(QStringLiteral("device/serialNum"))),
              (QJsonObject{{"serialNum", "SN-0042"}, {"model", 3001}, {"firmwareVer", 12}}));
    // When the model code could not be read, the serial query reports 9999999 as the model.
    context->device->setModelCode(DeviceHardwareInfo::NoModelRead);
    EXPECT_EQ(dataObject(call(QStringLiteral("device/serialNum"))).value("model").toInt(), 9999999);

    // The battery query answers in the data text, not the object, with the value as a string. It
    // is -1 until a status update with 80 arrives, and then 80.
    EXPECT_EQ(call(QStringLiteral("device/getBatteryValue")).data,
              QStringLiteral("{\"batteryValue\":\"-1\"}"));
    DeiveStatus status;
    status.battery = 80;
    context->device->updateStatus(DeiveStatus(), status);
    EXPECT_EQ(call(QStringLiteral("device/getBatteryValue")).data,
              QStringLiteral("{\"batteryValue\":\"80\"}"));
}

TEST_F(DeviceIdentity, MultiCodeCoversTheAnnouncedBytes) {
    struct Case {
        const char* report;
        const char* code;
    } const cases[] = {
        {"0aff0500112233", "112233"}, // length 5: three bytes from byte 4
        {"0aff0500112233445566", "112233"},
        {"0aff8000aabb00cc", "aabb"}, // signed length below 2: up to the first zero
        {"0aff0000aabbcc", "aabbcc"}, // ... or the end
        {"0aff0900aabb", "aabb"},     // announced past the end: what is there
        {"0aff0500", ""},             // under 5 bytes
        {"", ""},
    };
    // In these rows the third byte is the announced length, and the code is taken from the fifth
    // byte on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(code(c.report), QString::fromLatin1(c.code));
    }
    // The query decodes the device's stored status report in the same way as the static decoder.
    useDevice()->device->setStatusReport(QByteArray::fromHex("0aff0500112233"));
    EXPECT_EQ(dataObject(call(QStringLiteral("device/MultiCode"))),
              (QJsonObject{{"MultiCode", "112233"}}));
}

// The loopback server is running, but an empty request list proves that the stored token was used
// without a login.
TEST_F(DeviceIdentity, ASetTokenIsAnsweredWithoutARequest) {
    testhttp::HttpFixture http;
    useDevice()->setToken(QStringLiteral("tok-1"));
    EXPECT_EQ(dataObject(call(QStringLiteral("device/deviceToken"))),
              (QJsonObject{{"deviceToken", "tok-1"}}));
    EXPECT_TRUE(http.server.requests.isEmpty());
}

TEST_F(DeviceIdentity, HidLoginBodyAndTokenLeftOutOfTheLog) {
    testhttp::HttpFixture http;
    testhttp::ScriptedReply reply;
    reply.parts = {QByteArray("{\"code\":0,\"datas\":{\"deviceToken\":\"secret-tok-77\"}}")};
    http.server.queueReply(reply);
    DeviceContext* context = useDevice();
    // An empty uuid and no Bluetooth id make the login body carry vid and pid instead of uuid and
    // bleMac. Setting ids 0x46D and 0xBA shows that they are written as four-digit hex.
    testDevice().ident.uuid.clear();
    testDevice().ident.vid = 0x46D;
    testDevice().ident.pid = 0xBA;
    context->device->name = QStringLiteral("Pen");

    const RestfulResult result = call(QStringLiteral("device/deviceToken"));
    EXPECT_EQ(dataObject(result), (QJsonObject{{"deviceToken", "secret-tok-77"}}));
    // Not stored: the next query logs in again.
    EXPECT_TRUE(context->token().isEmpty());
    ASSERT_EQ(http.server.requests.size(), 1);
    EXPECT_TRUE(http.last().path().endsWith("api-product/device/loginForDevice"));
    const QJsonObject body = http.lastJson();
    EXPECT_EQ(body.value("vid").toString(), "0x046d");
    EXPECT_EQ(body.value("pid").toString(), "0x00ba");
    EXPECT_FALSE(body.contains("uuid"));
    EXPECT_FALSE(body.contains("bleMac"));
    EXPECT_TRUE(body.value("model").isDouble());
    EXPECT_EQ(body.value("model").toInt(), 3001);
    EXPECT_EQ(body.value("platform").toString(), "Windows");
    EXPECT_EQ(body.value("product").toString(), "Pen");
    EXPECT_EQ(body.value("sn").toString(), "SN-0042");
    // The sign field must be a positive integer written as text.
    bool ok = false;
    EXPECT_GT(body.value("sign").toString().toLongLong(&ok), 0);
    EXPECT_TRUE(ok);
    // Keys sorted as the JSON writer writes them.
    EXPECT_TRUE(http.last().body.startsWith("{\"model\":"));
    // The reply is logged, but the token value inside it must not appear in the log.
    EXPECT_FALSE(testsupport::LogCapture::instance().matching("datas : ").isEmpty());
    EXPECT_TRUE(testsupport::LogCapture::instance().matching("secret-tok-77").isEmpty());
}

TEST_F(DeviceIdentity, BluetoothLoginBodyCarriesUuidAndAddress) {
    testhttp::HttpFixture http;
    testhttp::ScriptedReply reply;
    reply.parts = {QByteArray("{\"datas\":{}}")};
    http.server.queueReply(reply);
    DeviceContext* context = useDevice();
    // The Bluetooth address is the part after the "hci0-" prefix. With a Bluetooth id set, the
    // body carries uuid and bleMac and no vid or pid.
    context->device->bleDevice.deviceId = QStringLiteral("hci0-AA:BB:CC:DD:EE:FF");
    // A reply without a deviceToken field yields an empty token, still as a successful answer.
    EXPECT_EQ(dataObject(call(QStringLiteral("device/deviceToken"))),
              (QJsonObject{{"deviceToken", ""}}));
    ASSERT_EQ(http.server.requests.size(), 1);
    const QJsonObject body = http.lastJson();
    EXPECT_EQ(body.value("uuid").toString(), "uuid-1");
    EXPECT_EQ(body.value("bleMac").toString(), "AA:BB:CC:DD:EE:FF");
    EXPECT_FALSE(body.contains("vid"));
    EXPECT_FALSE(body.contains("pid"));
}

TEST_F(DeviceIdentity, ABackendThatHoldsTheReplyGivesAnEmptyTokenAfterTheBound) {
    testhttp::HttpFixture http;
    testhttp::ScriptedReply reply;
    // A silent reply never answers, so only the handler's own abort can end the call.
    reply.silent = true;
    http.server.queueReply(reply);
    useDevice();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dataObject(call(QStringLiteral("device/deviceToken"))),
              (QJsonObject{{"deviceToken", ""}}));
    // Bounded by the abort, not by the reply. The abort's single shot of 2 s is a coarse timer,
    // which Qt may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), Handle_Device::DeviceLoginTimeoutMs * 95 / 100 - 10);
}
