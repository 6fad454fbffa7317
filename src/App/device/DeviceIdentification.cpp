/*
 * Writes a device identification out as JSON for the pages and as one log line, with ids in
 * lower-case hexadecimal.
 */
#include "device/DeviceIdentification.h"

// Sign-extending to 64 bits first turns -1 into sixteen "f"; 1133 gives "46d".
QString DeviceIdentification::hex(int value) {
    return QString::number(static_cast<quint64>(static_cast<qint64>(value)), 16);
}

QJsonObject DeviceIdentification::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("vid"), QStringLiteral("0x") + hex(vid));
    json.insert(QStringLiteral("pid"), QStringLiteral("0x") + hex(pid));
    json.insert(QStringLiteral("usagePage"), QStringLiteral("0x") + hex(usagePage));
    json.insert(QStringLiteral("model"), model);
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("isIgnore"), ignore);
    json.insert(QStringLiteral("isRawdata"), rawdata);
    return json;
}

QString DeviceIdentification::dump() const {
    // One multi-argument substitution: a name holding "%2" stays as written.
    if (isBluetooth()) {
        return QStringLiteral(" BlueTooth %1: UUID: %2 Model: %3")
            .arg(name, uuid, QString::number(model));
    }
    const QLatin1Char zero('0');
    // rightJustified pads short values with zeros to 2 or 4 digits without cutting longer ones. A
    // vid of 1133 shows as "046d", and -1 still shows all sixteen "f".
    return QStringLiteral(" HID %1: Report ID: 0x%2, VID: 0x%3, PID: 0x%4, Usage Page: 0x%5, "
                          "Is Rawdata: %6 , Model: %7")
        .arg(name, hex(reportId).rightJustified(2, zero), hex(vid).rightJustified(4, zero),
             hex(pid).rightJustified(4, zero), hex(usagePage).rightJustified(4, zero),
             QString::number(rawdata ? 1 : 0), QString::number(model));
}
