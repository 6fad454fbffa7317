/*
 * Exports the library's symbols when built with KESTLE_LIBRARY, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KESTLE_LIBRARY)
#define KESTLE_EXPORT Q_DECL_EXPORT
#else
#define KESTLE_EXPORT Q_DECL_IMPORT
#endif
