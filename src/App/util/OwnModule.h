#pragma once

#include <QString>

/// The program's own modules: shared libraries built beside libTavrelCore.so that carry a part
/// whose libraries are too costly to map and relocate at every start (the browser engine, the
/// streaming speech engine). A module registers what it offers while it loads.
namespace OwnModule {

/// The module's path beside this library.
QString path(const char* fileName);
/// Loads the module for good (its classes stay in use until the process ends); false, with
/// the loader's reason in `error`, when it cannot be.
bool load(const char* fileName, QString* error);

} // namespace OwnModule
