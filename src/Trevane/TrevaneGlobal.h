/*
 * Exports the symbols when TREVANE_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TREVANE_LIBRARY)
#define TREVANE_EXPORT Q_DECL_EXPORT
#else
#define TREVANE_EXPORT Q_DECL_IMPORT
#endif
