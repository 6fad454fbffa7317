#pragma once

#include "RestfulResult.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

class DeviceContext;

/// The device pages' queries ("device/…"): product, current device, images, settings and
/// identity, registered by the one file-scope object's constructor. The settings queries live
/// apart (Handle_DeviceSettings).
class Handle_Device {
public:
    using Params = QMap<QString, QVariant>;

    /// Registers rows 1 to 17 of the query table in order.
    Handle_Device();

    /// Registers "device/productInfo/v2"; the file-scope initialiser of this unit calls it.
    static void registerCloudProductQuery();

    /// Standard Base64 (padded, no line breaks) of the picture at `path` re-encoded as PNG;
    /// empty when it cannot be read. Reads only a resource path (":…") or a file whose
    /// canonical path (links resolved) lies inside `folder`. Safe on worker threads.
    static QString imageToBase64(const QString& path, const QString& folder);
    /// Whether `path` names a resource or, links resolved, something inside `folder`.
    static bool isInsideFolder(const QString& path, const QString& folder);

    /// The proxy text with the password of its user part replaced by "***".
    static QString maskProxyPassword(const QString& proxy);

    // --- product information (Handle_DeviceProduct.cpp) ---
    static RestfulResult productInfoV2(const Params* params);
    static RestfulResult productInfo(const Params* params);
    static RestfulResult guideInfo(const Params* params);
    static RestfulResult isFirstOpenedStatus(const Params* params);
    /// Runs on the GUI thread: it touches the main window.
    static RestfulResult setPrivateEnableStatus(const Params* params);

    // --- current device and images (Handle_DeviceCurrent.cpp) ---
    static RestfulResult current(const Params* params);
    static RestfulResult imageList(const Params* params);
    static RestfulResult image(const Params* params);

    // --- identity and token (Handle_DeviceIdentity.cpp) ---
    static RestfulResult serialNum(const Params* params);
    static RestfulResult multiCodeQuery(const Params* params);
    static RestfulResult batteryValue(const Params* params);
    /// Logs the device in (blocking this worker up to DeviceLoginTimeoutMs) while the context
    /// holds no token.
    static RestfulResult deviceToken(const Params* params);

    /// The status code of a status report: lower-case hex of the bytes from byte 4 that its
    /// signed length byte (byte 2) covers, or up to the first zero byte when that length is
    /// below 2; empty for a report under 5 bytes.
    static QString multiCode(const QByteArray& report);
    /// The compact JSON body of the device login for a context.
    static QByteArray deviceLoginBody(const DeviceContext& context);
    /// The device token the backend answers for the context; empty on any failure.
    static QString loginDevice(const DeviceContext& context);
    static constexpr int DeviceLoginTimeoutMs = 2000;

    /// The default contact address when a product names none.
    static QString defaultContactAddress();
};
