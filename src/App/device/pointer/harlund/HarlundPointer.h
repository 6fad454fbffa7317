#pragma once

#include "device/pointer/common/Pointer.h"

/// The logic of the Harlund pointer: recording keys with subtitles, a second pair with speech
/// recognition, volume keys, and an M key of three functions that a quick double press of
/// its switch key steps through the favourites.
class HarlundPointerDevice : public PointerDevice {
    Q_OBJECT
public:
    explicit HarlundPointerDevice(DeviceContext* context);
    ~HarlundPointerDevice() override;

    bool typeName(int kind, AudioRecordVO* record) override;
    /// Always false: the click count keeps growing while a key repeats.
    bool resolveKey(const KeyEvent& event) override;
    /// Choice 0, 1 and 2 of the settings are spotlight, magnifier and laser; anything else
    /// is none (-1).
    int currentMKeyFunction() override;

    /// A second press of the switch key within this many milliseconds steps the M key.
    static constexpr int kDoublePressMSecs = 500;

private:
    /// Clears a single chosen function, or else steps to the next favourite.
    void switchMKeyFunction();
};
