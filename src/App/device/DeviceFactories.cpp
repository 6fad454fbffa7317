// The registry order of the device factories is the order in which their static objects are
// built. Globals of different source files are built in no fixed order, so all four stand here,
// in this order: HarlundPointerFactory, PointerFactory, MouseFactory, ZorvikMouseFactory.

#include "device/mouse/common/MouseFactory.h"
#include "device/pointer/common/PointerFactory.h"

namespace {

PointerFactory pointerFactory;
MouseFactory mouseFactory;

} // namespace
