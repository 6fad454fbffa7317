#pragma once

#include <QString>

/// One step of a device's detection, as the detection-progress queries show it.
struct DeviceMessage {
    QString text;
    bool flag = true;
    /// 0 first seen, 1 answered, 2 answer valid, 3 product matched.
    int step = 0;
};
