/*
 * Out-of-line constructor and destructor of the speech contract; each instance starts with no Qt
 * parent.
 */
#include "MicrosoftAsrHelperInteface.h"

MicrosoftAsrHelperInteface::MicrosoftAsrHelperInteface() : QObject(nullptr) {}

MicrosoftAsrHelperInteface::~MicrosoftAsrHelperInteface() = default;
