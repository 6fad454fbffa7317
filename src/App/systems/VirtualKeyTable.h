#pragma once

#include <QtGlobal>

/// Windows virtual-key codes for X key symbols, as the hot-key handlers expect them.
class VirtualKeyTable {
public:
    /// Letters and digits as their capitals, F1–F12 as 0x70–0x7B, the editing and arrow keys,
    /// 0xA0–0xA5 for left/right Shift, Ctrl, Alt; 0 for a key without a code here.
    static int fromKeysym(quint32 keysym);
};
