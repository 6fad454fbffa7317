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
};
