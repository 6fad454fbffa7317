#pragma once

#include <QJsonObject>
#include <QString>

/// One way to recognise a device of a product: a HID entry or a Bluetooth LE service uuid.
struct DeviceIdentification {
    /// The model code of an entry that names none (eight nines, unlike the unread 9999999).
    static constexpr int NoModel = 99999999;

    QString name;
    int reportId = -1;
    int vid = -1;
    int pid = -1;
    int usagePage = -1;
    int model = NoModel;
    QString uuid;
    bool ignore = false;
    bool rawdata = true;

    bool isBluetooth() const { return !uuid.isEmpty(); }

    /// The "ident" form handed to the pages; ids as "0x" and lower-case hexadecimal.
    QJsonObject toJson() const;
    /// One line for logs and labels, starting with a blank.
    QString dump() const;

    /// Lower-case hexadecimal without leading zeros; a negative value is written as its
    /// unsigned 64-bit pattern (-1 gives sixteen "f"), the form the pages have always seen.
    static QString hex(int value);
};
