/*
 * Gives relay engine records a one-line text naming their engine type.
 */
#include "config/language/TranferEngineConfig.h"

QString TranferEngineConfig::toString(bool) const {
    return QStringLiteral("engine - {transfer , type: %2}").arg(Engines::typeName(type));
}
