/*
 * Tests for how the program picks a machine identity and its network settings. NetworkInterfaces
 * chooses a MAC address and physical IPv4 addresses from plain Entry lists built here, so no real
 * adapter is involved. AppHelper decides whether a network kind uses the configured proxy,
 * shortens the proxy for logging, and builds the transfer base URL. The proxy tests set RunEnv's
 * current device and area directly and reset them afterwards.
 */
#include "RunEnvFixture.h"

#include "support/LogCapture.h"
#include "util/AppHelper.h"
#include "util/NetworkInterfaces.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

using runenvtest::FakeDevice;

namespace {

using Entry = NetworkInterfaces::Entry;
// Short names for the QNetworkInterface flags, combined with | into each entry's flags value.
constexpr int Up = QNetworkInterface::IsUp, Running = QNetworkInterface::IsRunning,
              Broadcast = QNetworkInterface::CanBroadcast, Loop = QNetworkInterface::IsLoopBack,
              Multicast = QNetworkInterface::CanMulticast, P2P = QNetworkInterface::IsPointToPoint;

// The loopback entry is passed over, so the VMware adapter supplies the first MAC. Being a virtual
// adapter, it adds no physical IPv4 address.
TEST(NetworkInterfacesTest, VirtualAdapterGivesAMacButNoAddress) {
    const QList<Entry> entries = {
        {QStringLiteral("lo"),
         QStringLiteral("00:00:00:00:00:00"),
         Up | Running | Loop,
         {QStringLiteral("127.0.0.1")}},
        {QStringLiteral("VMware Network Adapter VMnet8"),
         QStringLiteral("00:50:56:C0:00:08"),
         Up | Running | Broadcast | Multicast,
         {QStringLiteral("192.168.5.1")}},
    };
    EXPECT_EQ(NetworkInterfaces::firstMacAddress(entries), QStringLiteral("00:50:56:C0:00:08"));
    EXPECT_TRUE(NetworkInterfaces::physicalIpv4Addresses(entries).isEmpty());
}

TEST(NetworkInterfacesTest, OnlyExactlyPhysicalFlagsCount) {
    const QList<Entry> entries = {
        {QStringLiteral("eth0"),
         QStringLiteral("AA:00:00:00:00:01"),
         Up | Running | Broadcast | Multicast,
         {QStringLiteral("10.0.0.5"), QStringLiteral("127.0.0.1")}},
        {QStringLiteral("tun0"),
         QStringLiteral(""),
         Up | Running | P2P | Multicast,
         {QStringLiteral("10.8.0.2")}},
        {QStringLiteral("eth1 down"),
         QStringLiteral("AA:00:00:00:00:02"),
         Broadcast | Multicast,
         {QStringLiteral("10.0.1.5")}},
        {QStringLiteral("Npcap Loopback Adapter"),
         QStringLiteral("AA:00:00:00:00:03"),
         Up | Running | Broadcast | Multicast,
         {QStringLiteral("169.254.1.1")}},
    };
    EXPECT_EQ(NetworkInterfaces::physicalIpv4Addresses(entries),
              QStringList{QStringLiteral("10.0.0.5")});
    // The down interface listed first is skipped for the MAC too, so list order alone does not
    // decide; an empty list gives a null string.
    EXPECT_EQ(NetworkInterfaces::firstMacAddress({entries[2], entries[0]}),
              QStringLiteral("AA:00:00:00:00:01"));
    EXPECT_EQ(NetworkInterfaces::firstMacAddress({}), QString());
}

// One proxy decision case. kind and area are passed straight in, useProxy goes to the fake
// product, device says whether a current device is set, and expectProxy says whether the
// configured proxy should come back.
struct ProxyForCase {
    const char* name;
    int kind;
    int area;
    bool useProxy;
    bool device;
    bool expectProxy;
};

class ProxyServerForTest : public ::testing::TestWithParam<ProxyForCase> {
protected:
    // Resets RunEnv after each case so that currentDevice, which points into a local FakeDevice,
    // is not left dangling.
    void TearDown() override { runenvtest::resetRunEnv(); }
};

TEST_P(ProxyServerForTest, UsesTheProxyOnlyWhenKindMatchesAreaAndProductAllows) {
    const ProxyForCase& c = GetParam();
    FakeDevice device(QStringLiteral("dev"));
    device.product.useProxy = c.useProxy;
    RunEnv::currentDevice = c.device ? &device.context : nullptr;
    RunEnv::area = c.area;
    Configurations::get()->appConfig.proxyServer = QStringLiteral("proxy.local:3128");
    EXPECT_EQ(AppHelper::proxyServerFor(c.kind),
              c.expectProxy ? QStringLiteral("proxy.local:3128") : QString());
}

// The proxy is used only for kind 0 abroad (area 2) and kind 1 at home (area 1). Kind 2, a
// mismatched area, area 0, a product with useProxy off, or no current device all give an empty
// string. Each case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Cases, ProxyServerForTest,
                         ::testing::Values(ProxyForCase{"abroadKind0", 0, 2, true, true, true},
                                           ProxyForCase{"homeKind1", 1, 1, true, true, true},
                                           ProxyForCase{"homeKind0", 0, 1, true, true, false},
                                           ProxyForCase{"abroadKind1", 1, 2, true, true, false},
                                           ProxyForCase{"kind2Home", 2, 1, true, true, false},
                                           ProxyForCase{"kind2Abroad", 2, 2, true, true, false},
                                           ProxyForCase{"productDeclines", 0, 2, false, true,
                                                        false},
                                           ProxyForCase{"noDevice", 0, 2, true, false, false},
                                           ProxyForCase{"areaUnknown", 0, 0, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyLogTest, LogsAtMostFifteenCharactersAndNoCredentials) {
    const struct {
        const char* proxy;
        const char* logged;
    } cases[] = {
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "12345678901234"},
        {"http://al:pw@px.example:3128", "http://px.exam"},
        {"al:pw@10.0.0.1:80", "10.0.0.1:80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppHelper::loggableProxy(QString::fromUtf8(c.proxy)), QString::fromUtf8(c.logged))
            << c.proxy;

    FakeDevice device(QStringLiteral("dev"));
    device.product.useProxy = true;
    RunEnv::currentDevice = &device.context;
    RunEnv::area = 2;
    // proxyServerFor still returns the full value, credentials included; only the log line found
    // by its 使用代理 text is shortened.
    Configurations::get()->appConfig.proxyServer = QStringLiteral("http://al:pw@px.example:3128");
    testsupport::LogCapture::instance().clear();
    EXPECT_EQ(AppHelper::proxyServerFor(0), QStringLiteral("http://al:pw@px.example:3128"));
    const QStringList lines =
        testsupport::LogCapture::instance().matching(QStringLiteral("使用代理"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("http://px.exam"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("pw"))) << lines[0].toStdString();
    // Reset by hand because this plain TEST has no TearDown.
    runenvtest::resetRunEnv();
}

TEST(TransferBaseUrlTest, FollowsTheServerSchemeAndTheHostSetting) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setValue(QStringLiteral("/Setting/TransferServer"), QStringLiteral("relay.local:81"));
    config.serverScheme = QStringLiteral("https");
    EXPECT_EQ(AppHelper::transferBaseUrl(), QStringLiteral("https://relay.local:81/"));
    config.serverScheme = QStringLiteral("HTTP");
    EXPECT_EQ(AppHelper::transferBaseUrl(), QStringLiteral("http://relay.local:81/"));
    // serverScheme is put back to https for later tests.
    config.serverScheme = QStringLiteral("https");
}

// Software interfaces are skipped when picking the MAC: docker0, br-3f2a, veth9a1b and virbr0 by
// their names, and br0 because it is flagged isVirtual. That leaves enp3s0, and without it the
// first five give no MAC at all. A wireless name such as wlp2s0 is not treated as virtual.
TEST(NetworkInterfacesTest, LinuxSoftwareInterfacesNameNoMachine) {
    const auto entry = [](const char* name, const char* mac, bool isVirtual = false) {
        Entry e{QString::fromLatin1(name),
                QString::fromLatin1(mac),
                Up | Running | Broadcast | Multicast,
                {}};
        e.isVirtual = isVirtual;
        return e;
    };
    const QList<Entry> entries = {
        entry("docker0", "02:42:00:00:00:01"),   entry("br-3f2a", "02:42:00:00:00:02"),
        entry("veth9a1b", "02:42:00:00:00:03"),  entry("virbr0", "52:54:00:00:00:04"),
        entry("br0", "52:54:00:00:00:05", true), entry("enp3s0", "A4:BB:6D:00:00:06"),
    };
    EXPECT_EQ(NetworkInterfaces::firstMacAddress(entries), QStringLiteral("A4:BB:6D:00:00:06"));
    EXPECT_EQ(NetworkInterfaces::firstMacAddress(entries.mid(0, 5)), QString());
    EXPECT_FALSE(NetworkInterfaces::isVirtualInterface(entry("wlp2s0", "A4:BB:6D:00:00:07")));
}

} // namespace
