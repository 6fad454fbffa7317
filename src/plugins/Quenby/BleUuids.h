#pragma once

#include <QString>
#include <QUuid>

/// The GATT identifiers the plug-in knows, and the one text form it compares them in.
class BleUuids {
public:
    static QString dataService() {
        return QStringLiteral("{00010203-0405-0607-0809-0a0b0c0d1911}");
    }
    static QString dataNotify() { return QStringLiteral("{00010203-0405-0607-0809-0a0b0c0d2b18}"); }
    static QString otaService() { return QStringLiteral("{02f00000-0000-0000-0000-00000000fe00}"); }
    static QString otaWrite() { return QStringLiteral("{02f00000-0000-0000-0000-00000000ff01}"); }
    static QString otaNotify() { return QStringLiteral("{02f00000-0000-0000-0000-00000000ff02}"); }

    /// Braced, lower-case hexadecimal.
    static QString text(const QUuid& uuid) { return uuid.toString(QUuid::WithBraces).toLower(); }
    static bool same(const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }
};
