/*
 * The default, for helpers that do not override it, reports that no scheme was registered.
 */
#include "IOsHelper.h"

bool IOsHelper::registerUrlScheme(QString) {
    return false;
}
