#pragma once

#include <QHash>

// Windows virtual-key codes: devices send them and the shortcut settings store them.
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;

/// Qt key or modifier code to virtual-key code: the modifiers, Enter/Return, Tab, Caps Lock,
/// Escape, letters, digits and F1 to F12.
extern const QHash<int, int> qtKeyToVirtualKey;
/// Virtual-key code to Qt key: the reverse of the above without the function keys; VK_RETURN
/// gives Qt::Key_Return.
extern const QHash<int, int> virtualKeyToQtKey;
/// The keys a device's key resolution and the keyboard listener act on: VK_CONTROL to the
/// Control modifier, F1 to F12 to Qt's F1 to F12.
extern const QHash<int, int> virtualKeyToQtFunctionKey;
