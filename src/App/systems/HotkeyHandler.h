#pragma once

#include <Qt>

#include <functional>

/// Receives every key event of the desktop: (key message 0x0100/0x0101, or 0x0104/0x0105
/// while Alt is down; Windows virtual-key code; Ctrl/Shift/Alt modifiers). Its result is ignored.
using HotkeyHandler = std::function<bool(int message, int virtualKey, Qt::KeyboardModifiers)>;
