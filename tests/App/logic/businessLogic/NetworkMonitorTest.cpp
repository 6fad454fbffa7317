/*
 * Tests the online check. Probe hosts come from two settings with fixed defaults. isOnline asks a
 * replaceable resolver about each host. The state slots forward to a callback only once one is
 * set, and instance returns one shared object. TearDown writes empty strings back to both host
 * settings so later tests see the defaults again. Tests that replace the resolver put the system
 * one back by passing nullptr.
 */
#include "logic/businessLogic/NetworkMonitor.h"
#include "config/Configurations.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NetworkMonitorTest : public ::testing::Test {
protected:
    void TearDown() override {
        AppConfig& config = Configurations::get()->appConfig;
        config.setValue(QStringLiteral("/Setting/OnlineCheckHost1"), QString());
        config.setValue(QStringLiteral("/Setting/OnlineCheckHost2"), QString());
    }
};

TEST_F(NetworkMonitorTest, ProbeHostsAreSettingsWithThePortalsAsDefaults) {
    EXPECT_EQ(NetworkMonitor::probeHosts(), (QStringList{"www.baidu.com", "www.google.com"}));
    AppConfig& config = Configurations::get()->appConfig;
    // Only the second setting changes and the first keeps its default, so each host falls back on
    // its own.
    config.setValue(QStringLiteral("/Setting/OnlineCheckHost2"), QStringLiteral("localhost"));
    EXPECT_EQ(NetworkMonitor::probeHosts(), (QStringList{"www.baidu.com", "localhost"}));
}

// Through the resolver seam: the test looks nothing up, every host is asked in order.
TEST_F(NetworkMonitorTest, OnlineWhenEitherHostResolves) {
    QStringList asked;
    // The lambda records every host it is asked about and reports only localhost as resolving.
    NetworkMonitor::setResolver([&asked](const QString& host) {
        asked << host;
        return host == QLatin1String("localhost");
    });
    struct Case {
        const char* first;
        const char* second;
        bool online;
    };
    const Case cases[] = {
        {"localhost", "portal.invalid", true},
        {"portal.invalid", "localhost", true},
        {"portal.invalid", "search.invalid", false},
    };
    AppConfig& config = Configurations::get()->appConfig;
    for (const Case& c : cases) {
        config.setValue(QStringLiteral("/Setting/OnlineCheckHost1"), QString::fromLatin1(c.first));
        config.setValue(QStringLiteral("/Setting/OnlineCheckHost2"), QString::fromLatin1(c.second));
        EXPECT_EQ(NetworkMonitor::isOnline(), c.online) << c.first << " " << c.second;
    }
    // Three cases with two hosts each give six lookups, so the check does not stop at the first
    // host that resolves.
    EXPECT_EQ(asked.size(), 6) << "both hosts always, even after the first resolved";
    EXPECT_EQ(asked.first(), QStringLiteral("localhost"));
    NetworkMonitor::setResolver(nullptr);
}

// The system's resolver on this machine's own name only.
TEST_F(NetworkMonitorTest, TheSystemResolverAnswersForLoopbackNames) {
    // Passing nullptr restores the system resolver; both the loopback name and the numeric address
    // must resolve.
    NetworkMonitor::setResolver(nullptr);
    EXPECT_TRUE(NetworkMonitor::anyResolves({QStringLiteral("localhost")}));
    EXPECT_TRUE(NetworkMonitor::anyResolves({QStringLiteral("127.0.0.1")}));
}

// The slots take QNetworkSession states, so deprecation warnings are silenced around this test.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
TEST_F(NetworkMonitorTest, StateSlotsReachTheCallbackOnlyOnceOneIsSet) {
    NetworkMonitor monitor;
    // Before any callback: ignored, and nothing breaks.
    monitor.onNetworkConfigurationChanged(true);
    monitor.onNetworkSessionStateChanged(QNetworkSession::Connected);

    std::vector<bool> reports;
    monitor.setStateCallback([&reports](bool online) { reports.push_back(online); });
    monitor.onNetworkConfigurationChanged(true);
    monitor.onNetworkConfigurationChanged(false);
    const QNetworkSession::State states[] = {
        QNetworkSession::Connected, QNetworkSession::Connecting, QNetworkSession::Disconnected,
        QNetworkSession::Closing,   QNetworkSession::Roaming,    QNetworkSession::NotAvailable,
        QNetworkSession::Invalid};
    for (QNetworkSession::State state : states)
        monitor.onNetworkSessionStateChanged(state);
    // The two configuration reports pass through as given. Of the seven session states, only
    // Connected reports online.
    const std::vector<bool> expected = {true,  false, true,  false, false,
                                        false, false, false, false};
    EXPECT_EQ(reports, expected);
}
QT_WARNING_POP

TEST_F(NetworkMonitorTest, InstanceIsOneMonitor) {
    EXPECT_EQ(NetworkMonitor::instance(), NetworkMonitor::instance());
    EXPECT_NE(NetworkMonitor::instance(), nullptr);
}

} // namespace
