#pragma once

#include <QString>

/// One installed program as the search and query consumers list it.
struct SoftwareInfo {
    QString name;     ///< display name
    QString icon;     ///< path of the icon file
    QString location; ///< working folder; may be empty
};
