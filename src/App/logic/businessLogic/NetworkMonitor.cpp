#include "logic/businessLogic/NetworkMonitor.h"

#include "config/Configurations.h"

#include <QHostInfo>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

NetworkMonitor* NetworkMonitor::instance() {
    static NetworkMonitor* monitor = new NetworkMonitor(nullptr);
    return monitor;
}

NetworkMonitor::NetworkMonitor(QObject* parent) : QObject(parent) {
    m_manager = new QNetworkConfigurationManager(this);
    connect(m_manager, &QNetworkConfigurationManager::onlineStateChanged, this,
            &NetworkMonitor::onNetworkConfigurationChanged);
    m_session = new QNetworkSession(m_manager->defaultConfiguration(), this);
    connect(m_session, &QNetworkSession::stateChanged, this,
            &NetworkMonitor::onNetworkSessionStateChanged);
    m_session->open();
}

void NetworkMonitor::setStateCallback(StateCallback callback) {
    m_callback = std::move(callback);
}

void NetworkMonitor::onNetworkConfigurationChanged(bool online) {
    if (m_callback)
        m_callback(online);
}

void NetworkMonitor::onNetworkSessionStateChanged(QNetworkSession::State state) {
    if (m_callback)
        m_callback(state == QNetworkSession::Connected);
}

QT_WARNING_POP

QStringList NetworkMonitor::probeHosts() {
    const AppConfig& config = Configurations::get()->appConfig;
    auto host = [&config](const char* key, const char* fallback) {
        const QString value = config.value(QString::fromLatin1(key)).toString().trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    return {host("/Setting/OnlineCheckHost1", "www.baidu.com"),
            host("/Setting/OnlineCheckHost2", "www.google.com")};
}

bool NetworkMonitor::anyResolves(const QStringList& hosts) {
    bool resolved = false;
    for (const QString& name : hosts) {
        const QHostInfo info = QHostInfo::fromName(name);
        resolved |= info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
    }
    return resolved;
}

bool NetworkMonitor::isOnline() { return anyResolves(probeHosts()); }
