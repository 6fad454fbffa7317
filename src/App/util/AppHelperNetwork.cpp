// The application helper's network identity and proxy choice.
#include "util/AppHelper.h"

#include "RunEnv.h"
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

QString AppHelper::getMacAddress() {
    const QString mac = NetworkInterfaces::firstMacAddress(NetworkInterfaces::system());
    if (mac.isEmpty()) {
        QLOG_WARN() << "没有获取到有效的mac地址";
    }
    return mac;
}

QStringList AppHelper::localIpv4Addresses() {
    // The GUI thread is the only caller in the program; the lock keeps a test or a later
    // caller on another thread from racing the first fill.
    static QMutex lock;
    static QStringList addresses;
    QMutexLocker guard(&lock);
    if (addresses.isEmpty())
        addresses = NetworkInterfaces::physicalIpv4Addresses(NetworkInterfaces::system());
    return addresses;
}

QString AppHelper::proxyServerFor(int kind) {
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

QString AppHelper::transferBaseUrl() {
    const AppConfig& config = Configurations::get()->appConfig;
    QString host = config.value(QStringLiteral("/Setting/TransferServer")).toString();
    if (host.isEmpty())
        host = QStringLiteral(PELORIN_TRANSFER_SERVER);
    if (host.isEmpty()) {
        QLOG_WARN() << "The transfer server is not configured (/Setting/TransferServer)";
    }
    // Plain http only when the user chose it, as for the backend root.
    const QString scheme =
        config.serverScheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("http")
            : QStringLiteral("https");
    return QStringLiteral("%1://%2/").arg(scheme, host);
}

QString AppHelper::loggableProxy(const QString& proxy) {
    const QString bare = OsHelperWin::withoutCredentials(proxy);
    return bare.size() <= 15 ? bare : bare.left(14);
}
