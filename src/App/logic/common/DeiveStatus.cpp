/*
 * Registers the status type with Qt's meta-type system once, through a static set on the first
 * call.
 */
#include "logic/common/DeiveStatus.h"

void DeiveStatus::registerMetaType() {
    static const bool registered = [] {
        qRegisterMetaType<DeiveStatus>("DeiveStatus");
        qRegisterMetaType<DeiveStatus>("HidDeiveStatus");
        QMetaType::registerEqualsComparator<DeiveStatus>();
        return true;
    }();
    Q_UNUSED(registered);
}
