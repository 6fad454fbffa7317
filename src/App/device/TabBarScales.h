#pragma once

/// The two scale factors a device draws its tab's status icons by. The main window's tab bar
/// gives them, so the device code sizes its icons without knowing the window's widget classes.
class TabBarScales {
public:
    virtual double uiScaleFactor() const = 0;
    virtual double scaleFactor() const = 0;

protected:
    TabBarScales() = default;
    TabBarScales(const TabBarScales&) = default;
    TabBarScales& operator=(const TabBarScales&) = default;
    ~TabBarScales() = default;
};
