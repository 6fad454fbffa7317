#pragma once

#include <QString>

#include <array>

/// The gaming mouse's settings as its last settings report gave them; -1 means not reported yet.
struct GameMouseSettings {
    int battery = -1;
    int dpi = -1;
    int dpiIndex = -1;
    int rptRateIx = -1;
    int sleepTmrIx = -1;
    int dpiGear = -1;
    int idleIx = -1;
    bool lightingOnOff = false;
    bool sleepEn = false;
    bool gameModeEn = false;
    int keyMask = -1;
    int dpiTableIx = 0;
    int dpiSelectMask = -1;
    int lightingEffect = -1;
    std::array<int, 7> effectParams{};
    int enableLight = -1;

    /// Compact JSON with "dpi", "dpiIndex", "rptRateIx" and "enableLight".
    QString settingsJson() const;
};
