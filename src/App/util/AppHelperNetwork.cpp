// The service addresses, proxy choice and network identity of AppHelper: kept under its name,
// since the log lines carry that source.
#include "util/AppHelperNetwork.h"

#include "RunEnv.h"
#include "config/BuildDefaults.h"
#include "config/Configurations.h"
#include "config/RunDefaults.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "systems/OsHelperWin.h"
#include "util/NetworkInterfaces.h"

#include "QsLog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSet>

#include <atomic>

QString AppHelperNetwork::getMacAddress() {
    const QString mac = NetworkInterfaces::firstMacAddress(NetworkInterfaces::system());
    if (mac.isEmpty()) {
        QLOG_WARN() << "没有获取到有效的mac地址";
    }
    return mac;
}

QStringList AppHelperNetwork::localIpv4Addresses() {
    // The GUI thread is the only caller in the program; the lock keeps a test or a later
    // caller on another thread from racing the first fill.
    static QMutex lock;
    static QStringList addresses;
    QMutexLocker guard(&lock);
    if (addresses.isEmpty())
        addresses = NetworkInterfaces::physicalIpv4Addresses(NetworkInterfaces::system());
    return addresses;
}

QString AppHelperNetwork::proxyServerFor(int kind) {
    // Asked from request threads too: the pin keeps the device while its record is read.
    const ContextPin device = RunEnv::pinCurrentDevice();
    if (!device || !device->productInfo)
        return QString();
    {
        QReadLocker lock(&ProductInfo::dataLock());
        if (!device->productInfo->useProxy)
            return QString();
    }
    const bool matches = (kind == 0 && RunEnv::area == 2) || (kind == 1 && RunEnv::area == 1);
    if (!matches)
        return QString();
    const QString proxy = Configurations::get()->appConfig.proxyServer;
    QLOG_DEBUG() << "使用代理" << loggableProxy(proxy);
    return proxy;
}

namespace {

/// Plain http only when the user chose it: no silent downgrade.
QString configuredScheme() {
    return Configurations::get()->appConfig.serverScheme.compare(QLatin1String("http"),
                                                                 Qt::CaseInsensitive) == 0
               ? QStringLiteral("http")
               : QStringLiteral("https");
}

/// Whether this setting's value has been warned about in this run (first call: no).
bool warnedBefore(const QString& key, const QString& value) {
    static QMutex lock;
    static QSet<QString> warned;
    QMutexLocker guard(&lock);
    const QString entry = key + QLatin1Char('\n') + value;
    if (warned.contains(entry))
        return true;
    warned.insert(entry);
    return false;
}

} // namespace

QString AppHelperNetwork::serverRoot(const QString& key, const QString& value) {
    const QString scheme = configuredScheme();
    QString host = value.trimmed();
    const int separator = host.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        const QString written = host.left(separator);
        const bool same = written.compare(scheme, Qt::CaseInsensitive) == 0;
        if (!warnedBefore(key, value)) {
            if (same) {
                QLOG_WARN() << "The setting" << key << "holds a scheme; it is dropped:" << value;
            } else {
                QLOG_WARN() << "The setting" << key << "names the scheme" << written
                            << "but /Setting/ServerScheme is" << scheme << "; not used:" << value;
            }
        }
        if (!same)
            return QString();
        host = host.mid(separator + 3);
    }
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.isEmpty())
        return QString();
    return QStringLiteral("%1://%2").arg(scheme, host);
}

QString AppHelperNetwork::transferBaseUrl() {
    const AppConfig& config = Configurations::get()->appConfig;
    QString host = config.value(QStringLiteral("/Setting/TransferServer")).toString();
    if (host.isEmpty())
        host = QStringLiteral(PELORIN_TRANSFER_SERVER);
    if (host.isEmpty()) {
        QLOG_WARN() << "The transfer server is not configured (/Setting/TransferServer)";
        return QStringLiteral("%1:///").arg(configuredScheme());
    }
    const QString root = serverRoot(QStringLiteral("/Setting/TransferServer"), host);
    return root.isEmpty() ? QString() : root + QLatin1Char('/');
}

QString AppHelperNetwork::loggableProxy(const QString& proxy) {
    return OsHelperWin::loggableProxy(proxy);
}

QString AppHelperNetwork::apiBaseUrl() {
    const AppConfig& config = Configurations::get()->appConfig;
    QString host = config.appServer;
    if (host.isEmpty())
        host = QStringLiteral(PELORIN_APP_SERVER);
    if (host.isEmpty()) {
        // Said once per run; without a host the services send nothing (HttpClient).
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            QLOG_WARN() << "The application server is not configured (/Setting/AppServer)";
        return QString();
    }
    // A refused value sends nothing either (HttpClient), as an unset one.
    const QString root = serverRoot(QStringLiteral("/Setting/AppServer"), host);
    return root.isEmpty() ? QString() : root + QStringLiteral("/api/");
}
