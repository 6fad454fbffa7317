#pragma once

#include <QMetaType>

/// The status values of one device (battery level and the two link states) as they travel in
/// the QVariants of the device logic's change notices.
struct DeiveStatus {
    int battery = -1;
    int bleLink = -1;
    int usbLink = 1;

    bool operator==(const DeiveStatus& other) const {
        return battery == other.battery && bleLink == other.bleLink && usbLink == other.usbLink;
    }
    bool operator!=(const DeiveStatus& other) const { return !(*this == other); }

    /// Registers the meta-type "DeiveStatus", its alias "HidDeiveStatus" and its equality, so
    /// that two QVariants holding statuses compare by value. Later calls do nothing.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(DeiveStatus)
