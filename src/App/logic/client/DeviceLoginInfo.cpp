/*
 * Builds the login description of a device from a DeviceContext and turns it into the JSON object
 * the backend receives. fromContext prefers the identification entry and falls back on the
 * hardware record. It fills either the Bluetooth fields or the vendor and product ids, never both.
 */
#include "logic/client/DeviceLoginInfo.h"

#include "device/DeviceContext.h"
#include "device/DeviceIdentification.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/UpgradeHelper.h"

DeviceLoginInfo DeviceLoginInfo::fromContext(const DeviceContext* context) {
    DeviceLoginInfo info;
    // The version is set before the null check, so even a null context yields a description with
    // the current program version.
    info.version = UpgradeHelper::instance()->currentVersion();
    if (!context)
        return info;
    const DeviceHardwareInfo* hardware = context->device;
    const DeviceIdentification* ident = context->deviceIdent;
    if (hardware) {
        info.sn = hardware->serial();
        info.model = hardware->modelCode();
        info.product = hardware->name;
    }
    // The identification entry decides the transport when it is present; only without it does the
    // hardware record's own flag count.
    const bool bluetooth = ident ? ident->isBluetooth() : (hardware && hardware->isBluetooth());
    if (bluetooth) {
        info.uuid = ident ? ident->uuid : QString();
        // An empty uuid from the entry falls back to the hardware's service uuid.
        if (info.uuid.isEmpty() && hardware)
            info.uuid = hardware->serviceUuid;
        info.bleMac = hardware ? hardware->address : QString();
    } else {
        // An entry that names no ids (-1) leaves them to what the device itself reported.
        const int vid = ident && ident->vid >= 0 ? ident->vid : (hardware ? hardware->vendorId : 0);
        const int pid =
            ident && ident->pid >= 0 ? ident->pid : (hardware ? hardware->productId : 0);
        info.vid = hexId(vid);
        info.pid = hexId(pid);
    }
    return info;
}

QString DeviceLoginInfo::hexId(int value) {
    // The value is masked to 16 bits first: 255 gives "0x00ff", 0x12345 gives "0x2345" and -1
    // gives "0xffff".
    return QStringLiteral("0x%1").arg(uint(value) & 0xFFFFu, 4, 16, QLatin1Char('0'));
}

QJsonObject DeviceLoginInfo::toJson() const {
    return QJsonObject{{QStringLiteral("sn"), sn},
                       {QStringLiteral("model"), model},
                       {QStringLiteral("vid"), vid},
                       {QStringLiteral("pid"), pid},
                       {QStringLiteral("uuid"), uuid},
                       {QStringLiteral("bleMac"), bleMac},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("product"), product},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("category"), category}};
}
