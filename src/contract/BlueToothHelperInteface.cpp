#include "BlueToothHelperInteface.h"

BlueToothHelperInteface::BlueToothHelperInteface() : QObject(nullptr) {
    // Queued delivery looks argument types up by name, so they must be known before the
    // plug-in first emits from its worker thread.
    registerWinRtBleDeviceMetaTypes();
}

BlueToothHelperInteface::~BlueToothHelperInteface() = default;
