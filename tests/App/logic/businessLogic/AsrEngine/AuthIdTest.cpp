/*
 * Tests how the base engine derives the 32-character authentication id from the device context,
 * caches it there and registers it with the backend. A global environment starts one HTTP backend
 * for the whole run, because the main client fixes its root on first use. The fixture replaces the
 * MAC-address service with a lambda that returns its own mac field, and gives the context a device
 * with a mixed-case serial. The precedence runs from the account id, through the lower-cased
 * serial for the Spark AIUI app id with kind 0, to the MAC without colons in lower case, and the
 * result is left-padded with zeros to 32.
 */
#include "support/HttpFixture.h"

#include "config/language/Engines.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using testhttp::HttpFixture;

/// The backend for the whole program: the main client takes its root once, on first use.
class BackendEnvironment : public ::testing::Environment {
public:
    // Static so that test bodies can reach the single backend; it is null before SetUp and after
    // TearDown.
    static HttpFixture* backend;
    void SetUp() override { backend = new HttpFixture; }
    void TearDown() override {
        delete backend;
        backend = nullptr;
    }
};
HttpFixture* BackendEnvironment::backend = nullptr;
// Registered during static initialisation so gtest, which takes ownership, runs SetUp before any
// test.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

/// The least engine that derives ids: its app id is what the derivation looks at.
class IdEngine : public IAsrEngine {
public:
    // Passes an empty URL and type 0, then sets the protected appId the derivation looks at.
    explicit IdEngine(const QString& id) : IAsrEngine(QString(), 0) { appId = id; }
    void open() override {}
    void start() override {}
    void stop() override {}
    void clean() override {}
    void sendAudio(QByteArray) override {}
    QString getContent() override { return QString(); }
    void OnTextMessageReceived(QString) override {}
    QString engineName() override { return QStringLiteral("id"); }
};

class AuthIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMac = DeviceServices::instance().macAddress;
        // The lambda reads mac at call time, so a case changes the address just by assigning the
        // field. TearDown puts the saved function back for later tests.
        DeviceServices::instance().macAddress = [this] { return mac; };
        context.device = new DeviceHardwareInfo();
        // Upper-case letters in the serial let the cases show that it is lower-cased.
        context.device->serialNumber = QStringLiteral("PX-AbC123");
    }
    void TearDown() override { DeviceServices::instance().macAddress = savedMac; }

    DeviceServices::MacAddress savedMac;
    QString mac = QStringLiteral("A0:B1:C2:D3:E4:F5");
    DeviceContext context;
};

TEST_F(AuthIdTest, DerivesTheIdByItsPrecedenceAndPadsItTo32) {
    const QString spark = QLatin1String(Engines::SparkAiuiAppId);
    // Each case gives the app id, the kind passed to authId, the account id and the MAC, then the
    // padded result and the unpadded value cached in context.authId. For example,
    // A0:B1:C2:D3:E4:F5 becomes a0b1c2d3e4f5, 12 characters, and gets 20 zeros in front. An empty
    // MAC caches an empty string but still returns 32 zeros, and a 34-character account id comes
    // back whole.
    const struct {
        const char* name;
        QString appId;
        int kind;
        const char* customId;
        const char* mac;
        const char* id;     ///< returned
        const char* cached; ///< kept in the context
    } cases[] = {
        {"account id of the device login", QStringLiteral("other"), 0, "abc", "A0:B1:C2:D3:E4:F5",
         "00000000000000000000000000000abc", "abc"},
        {"Spark record takes the serial, lower-cased", spark, 0, "", "A0:B1:C2:D3:E4:F5",
         "00000000000000000000000px-abc123", "px-abc123"},
        {"account id wins over the serial", spark, 0, "acct", "A0:B1:C2:D3:E4:F5",
         "0000000000000000000000000000acct", "acct"},
        {"another record takes the MAC even with a serial", QStringLiteral("other"), 0, "",
         "A0:B1:C2:D3:E4:F5", "00000000000000000000a0b1c2d3e4f5", "a0b1c2d3e4f5"},
        {"another engine kind with the Spark id takes the MAC", spark, 1, "", "A0:B1:C2:D3:E4:F5",
         "00000000000000000000a0b1c2d3e4f5", "a0b1c2d3e4f5"},
        {"no adapter gives 32 zeros", QStringLiteral("other"), 0, "", "",
         "00000000000000000000000000000000", ""},
        {"an id of 32 or more stays whole", QStringLiteral("other"), 0,
         "0123456789abcdef0123456789abcdef01", "", "0123456789abcdef0123456789abcdef01",
         "0123456789abcdef0123456789abcdef01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A cached id is returned as it is, as the next test shows, so clearing it makes each case
        // derive afresh.
        context.authId.clear();
        context.customId = QString::fromLatin1(c.customId);
        mac = QString::fromLatin1(c.mac);
        IdEngine engine(c.appId);
        engine.setContext(&context);
        EXPECT_EQ(engine.authId(c.kind), QString::fromLatin1(c.id));
        EXPECT_EQ(context.authId, QString::fromLatin1(c.cached));
    }
}

// Once context.authId is set, a later engine on the same context gets it back unchanged. That
// holds after the account id and MAC change, and even with the Spark app id that would otherwise
// pick the serial.
TEST_F(AuthIdTest, TheSecondCallReturnsTheCachedId) {
    context.customId = QStringLiteral("abc");
    IdEngine first(QStringLiteral("other"));
    first.setContext(&context);
    ASSERT_EQ(first.authId(0), QStringLiteral("00000000000000000000000000000abc"));
    context.customId = QStringLiteral("changed");
    mac = QStringLiteral("11:22:33:44:55:66");
    IdEngine next{QLatin1String(Engines::SparkAiuiAppId)};
    next.setContext(&context);
    EXPECT_EQ(next.authId(0), QStringLiteral("00000000000000000000000000000abc"));
}

// With a device token and no account id, deriving the id also posts the token and the unpadded id
// to the device update path.
TEST_F(AuthIdTest, ADeviceWithATokenButNoAccountRegistersTheId) {
    HttpFixture& backend = *BackendEnvironment::backend;
    // Counting from the current total keeps the check independent of requests that earlier tests
    // sent to the shared backend.
    const int before = backend.server.requests.size();
    context.setToken(QStringLiteral("device-token"));
    IdEngine engine{QLatin1String(Engines::SparkAiuiAppId)};
    engine.setContext(&context);
    EXPECT_EQ(engine.authId(0), QStringLiteral("00000000000000000000000px-abc123"));
    ASSERT_TRUE(backend.waitForRequests(before + 1));
    EXPECT_EQ(backend.last().path(), QByteArray("/api//api-product/device/updateByDeviceToken"));
    EXPECT_EQ(backend.lastJson(),
              QJsonObject({{"deviceToken", "device-token"}, {"oauthId", "px-abc123"}}));

    // Once the login gave an account id, nothing more is registered.
    context.customId = QStringLiteral("acct");
    engine.authId(0);
    // The condition never holds, so this waits the full 200 ms and gives any late request time to
    // arrive before the count is checked.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(backend.server.requests.size(), before + 1);
}

} // namespace
