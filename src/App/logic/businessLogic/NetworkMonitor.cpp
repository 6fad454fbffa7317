/*
 * Reports the online state in two ways. The Qt bearer manager's online and session state changes
 * go to one stored callback, and a blocking probe resolves the configured host names through a
 * resolver that can be swapped. The resolver sits behind a mutex, so a probe on any thread takes a
 * copy while a test replaces it. The monitor itself is a singleton that is never freed.
 */
#include "logic/businessLogic/NetworkMonitor.h"

#include "config/Configurations.h"

#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>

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
    // Opening the session on the default configuration lets its state changes reach the callback.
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
    // Every session state other than Connected reports offline.
    if (m_callback)
        m_callback(state == QNetworkSession::Connected);
}

QT_WARNING_POP

QStringList NetworkMonitor::probeHosts() {
    const AppConfig& config = Configurations::get()->appConfig;
    auto host = [&config](const char* key, const char* fallback) {
        // An empty or whitespace-only setting falls back to the default host.
        const QString value = config.value(QString::fromLatin1(key)).toString().trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    return {host("/Setting/OnlineCheckHost1", "www.baidu.com"),
            host("/Setting/OnlineCheckHost2", "www.google.com")};
}

namespace {
QMutex& resolverLock() {
    static QMutex lock;
    return lock;
}

NetworkMonitor::Resolver& installedResolver() {
    static NetworkMonitor::Resolver resolver;
    return resolver;
}

bool systemResolves(const QString& name) {
    const QHostInfo info = QHostInfo::fromName(name);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}
} // namespace

void NetworkMonitor::setResolver(Resolver resolver) {
    QMutexLocker lock(&resolverLock());
    installedResolver() = std::move(resolver);
}

bool NetworkMonitor::anyResolves(const QStringList& hosts) {
    Resolver resolve;
    {
        QMutexLocker lock(&resolverLock());
        // The resolver is copied under the lock and called outside it, so a slow look-up never
        // blocks setResolver.
        resolve = installedResolver();
    }
    if (!resolve)
        resolve = systemResolves;
    bool resolved = false;
    // There is no early exit: every host is looked up even after one has resolved. For hosts {a,
    // b}, b is still looked up when a resolves.
    for (const QString& name : hosts)
        resolved |= resolve(name);
    return resolved;
}

bool NetworkMonitor::isOnline() {
    return anyResolves(probeHosts());
}
