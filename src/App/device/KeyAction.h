#pragma once

#include <QString>

class WebWindow;

/// Ties a device key to a page or action; `window` is the page a device logic preloaded for it.
struct KeyAction {
    QString key;
    QString action;
    QString url;
    QString mark;
    QString extra;
    /// Not owned: the device logic that created the window keeps it; a new preload replaces it.
    WebWindow* window = nullptr;
};
