#include "VirtualKeyTable.h"

#include <X11/keysym.h>

int VirtualKeyTable::fromKeysym(quint32 keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<int>(keysym - XK_a) + 'A';
    if ((keysym >= XK_A && keysym <= XK_Z) || (keysym >= XK_0 && keysym <= XK_9))
        return static_cast<int>(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return static_cast<int>(keysym - XK_F1) + 0x70;
    switch (keysym) {
    case XK_BackSpace:
        return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return 0x09;
    case XK_Return:
    case XK_KP_Enter:
        return 0x0D;
    case XK_Pause:
        return 0x13;
    case XK_Caps_Lock:
        return 0x14;
    case XK_Escape:
        return 0x1B;
    case XK_space:
        return 0x20;
    case XK_Prior:
        return 0x21;
    case XK_Next:
        return 0x22;
    case XK_End:
        return 0x23;
    case XK_Home:
        return 0x24;
    case XK_Left:
        return 0x25;
    case XK_Up:
        return 0x26;
    case XK_Right:
        return 0x27;
    case XK_Down:
        return 0x28;
    case XK_Print:
        return 0x2C;
    case XK_Insert:
        return 0x2D;
    case XK_Delete:
        return 0x2E;
    case XK_Shift_L:
        return 0xA0;
    case XK_Shift_R:
        return 0xA1;
    case XK_Control_L:
        return 0xA2;
    case XK_Control_R:
        return 0xA3;
    case XK_Alt_L:
    case XK_Meta_L:
        return 0xA4;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return 0xA5;
    default:
        return 0;
    }
}
