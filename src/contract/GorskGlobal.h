/*
 * Exports the contract symbols when GORSK_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(GORSK_LIBRARY)
#define GORSK_EXPORT Q_DECL_EXPORT
#else
#define GORSK_EXPORT Q_DECL_IMPORT
#endif
