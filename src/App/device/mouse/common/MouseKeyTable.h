#pragma once

#include <QString>

/// The keyboard keys a smart mouse sends (Windows virtual-key codes) as Qt keys, and the
/// stepping of the M key through its list of functions.
class MouseKeyTable {
public:
    /// The Qt key of a virtual-key code: Control gives the Control modifier bit (not
    /// Qt::Key_Control), F1 to F12 give Qt's F1 to F12; 0 for a code the mouse never sends.
    static int qtKey(int virtualKey);

    /// The number of entries of the long-press list (the first ";" section) of an M-key
    /// function text; 0 when the text or that section is empty.
    static int mKeyEntryCount(const QString& functions);

    /// The M-key index after a step: 0 from a negative index, forward for 0x71, backward for
    /// 0x72. -1 when the list has no entries, so there is nothing to switch to.
    static int steppedMKeyIndex(const QString& functions, int index, int key);

    static constexpr int kNextFunctionKey = 0x71;
    static constexpr int kPreviousFunctionKey = 0x72;
};
