// The device query set: its registration table and the helpers the handlers share.
#include "Handle_Device.h"
#include "Handle_DeviceSettings.h"

#include "IDistributor.h"

#include "QsLog.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {
using Body = RestfulResult (*)(const Handle_Device::Params*);

// One row of the registration table. The last field is passed as the last argument of
// registerQuery, next to the name, description and handler.
struct QueryRow {
    const char* name;
    const char* description;
    Body body;
    bool runOnMainThread;
};

// Registration order and descriptions as "apiList" shows them.
const QueryRow kQueries[] = {
    {"device/current", "获取当前设备信息", &Handle_Device::current, false},
    {"device/getImageList", "获取当前设备产品信息所有的图片文件名", &Handle_Device::imageList,
     false},
    {"device/getIsFirstOpenedStatus", "获取当前应用是否首次打开",
     &Handle_Device::isFirstOpenedStatus, false},
    {"device/setPrivateEnableStatus", "设置隐私协议值", &Handle_Device::setPrivateEnableStatus,
     true},
    {"device/getImage", "获取当前设备产品信息的某张图片,可一次获取多张图片", &Handle_Device::image,
     false},
    {"device/getBatteryValue", "获取当前设备电池电量值", &Handle_Device::batteryValue, false},
    {"device/productInfo", "获取产品信息", &Handle_Device::productInfo, false},
    {"device/guideiInfo", "获取向导页信息", &Handle_Device::guideInfo, false},
    {"device/mouse/dpiConfig", "获取灵敏度选项", &Handle_DeviceSettings::mouseDpiConfig, false},
    {"device/deviceSetting", "获取当前设备的设置", &Handle_DeviceSettings::deviceSetting, false},
    {"device/setDeviceSetting", "设置当前设备的设置", &Handle_DeviceSettings::setDeviceSetting,
     true},
    {"device/mouse/hardwareSetting", "获取鼠标的硬件设置",
     &Handle_DeviceSettings::mouseHardwareSetting, false},
    {"device/mouse/setHardwareSetting", "设置鼠标的硬件设置",
     &Handle_DeviceSettings::mouseSetHardwareSetting, false},
    {"device/mouse/setFunctions", "灯光设置", &Handle_DeviceSettings::mouseSetFunctions, false},
    {"device/serialNum", "获取设备序列号", &Handle_Device::serialNum, false},
    {"device/MultiCode", "获取设备三合一码", &Handle_Device::multiCodeQuery, false},
    {"device/deviceToken", "获取设备token", &Handle_Device::deviceToken, false},
};

// Adapts a plain query function to the distributor's handler type. The list argument is ignored
// and the parameter map is passed through. The function pointer is captured by value, so the
// handler does not depend on this call's frame.
IDistributor::Handler handlerOf(Body body) {
    return [body](QList<QVariant>*, QMap<QString, QVariant>* params) { return body(params); };
}

// Constructing this object during static initialisation of this unit is what registers the
// seventeen table rows.
Handle_Device handleDevice;

// The eighteenth query is registered apart from the instance's seventeen.
[[maybe_unused]] const bool cloudProductQueryRegistered =
    (Handle_Device::registerCloudProductQuery(), true);
} // namespace

// Walks kQueries in array order, so the distributor receives the queries in the order the table
// lists them. Names and descriptions are converted from UTF-8 because the table holds Chinese
// texts as plain char literals.
Handle_Device::Handle_Device() {
    IDistributor& distributor = IDistributor::instance();
    for (const QueryRow& row : kQueries) {
        const QString name = QString::fromUtf8(row.name);
        distributor.registerQuery(name, QString::fromUtf8(row.description), handlerOf(row.body),
                                  row.runOnMainThread);
    }
}

// Registered with false, so this query, like most table rows, is not asked to run on the main
// thread.
void Handle_Device::registerCloudProductQuery() {
    IDistributor::instance().registerQuery(QStringLiteral("device/productInfo/v2"),
                                           QStringLiteral("获取产品信息和各种配置"),
                                           handlerOf(&Handle_Device::productInfoV2), false);
}

// A resource path starting with ':' is accepted without any check. Any other path needs a
// non-empty folder.
bool Handle_Device::isInsideFolder(const QString& path, const QString& folder) {
    if (path.startsWith(QLatin1Char(':')))
        return true;
    if (folder.isEmpty())
        return false;
    // Both sides with links resolved: a link inside the folder that points out of it fails.
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder fails
    // the check below.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || target.isEmpty())
        return false;
    // Adding the separator keeps a sibling from passing as inside. With root "/data/img",
    // "/data/img2/a.png" fails while "/data/img/a.png" passes. A root that already ends in '/' is
    // used as it is.
    return target == root ||
           target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString Handle_Device::imageToBase64(const QString& path, const QString& folder) {
    if (path.isEmpty())
        return QString();
    if (!isInsideFolder(path, folder)) {
        QLOG_WARN() << "Image outside the product folder refused:" << path;
        return QString();
    }
    // QImageReader and QImage, unlike QPixmap, may be used on worker threads.
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return QString();
    return QString::fromLatin1(png.toBase64());
}

QString Handle_Device::maskProxyPassword(const QString& proxy) {
    const int schemeEnd = proxy.indexOf(QLatin1String("://"));
    const int authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    int authorityEnd = proxy.indexOf(QLatin1Char('/'), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = proxy.size();
    if (authorityEnd == authorityStart)
        return proxy;
    // The search starts at the authority's end, so an '@' in a later path is ignored. Taking the
    // last '@' masks a password that itself contains '@' as a whole.
    const int at = proxy.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart)
        return proxy;
    const int colon = proxy.indexOf(QLatin1Char(':'), authorityStart);
    if (colon < 0 || colon > at)
        return proxy;
    return proxy.left(colon + 1) + QStringLiteral("***") + proxy.mid(at);
}
