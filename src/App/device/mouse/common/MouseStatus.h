#pragma once

#include <QString>

/// One mouse's status as the pages read it.
struct MouseStatus {
    QString iC;
    int dpi = -1;
    int dpiIndex = -1;
    int enableOpenUrl = -1;
    int enableLight = -1;
    bool isBlueTooth = false;
    int battery = 0;

    /// The compact JSON object the device pages read: "iC" a one-character string,
    /// "enableLight" and "isBlueTooth" booleans, the rest numbers.
    QString toJson() const;
};
