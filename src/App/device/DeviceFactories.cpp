// The registry order of the device factories is the order in which their static objects are
// built. Globals of different source files are built in no fixed order, so all four stand here,
// in this order: HarlundPointerFactory, PointerFactory, MouseFactory, ZorvikMouseFactory.

#include "device/mouse/common/MouseFactory.h"
#include "device/mouse/zorvikmouse/ZorvikMouseFactory.h"
#include "device/pointer/common/PointerFactory.h"
#include "device/pointer/harlund/HarlundPointerFactory.h"

namespace {

HarlundPointerFactory harlundPointerFactory;
PointerFactory pointerFactory;
MouseFactory mouseFactory;
ZorvikMouseFactory zorvikMouseFactory;

} // namespace
