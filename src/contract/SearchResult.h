#pragma once

#include <QDateTime>
#include <QString>

/// One file-search hit, or one installed program offered for the program list.
struct SearchResult {
    // A file-search hit, filled by the search plug-in.
    QString fileName; ///< file or folder name
    QString path;     ///< containing folder
    QString fullPath; ///< full path
    qint64 size = -1; ///< bytes; -1 when there is no size
    QDateTime lastModified;
    bool isFile = false;
    bool isFolder = false;

    // An installed program.
    QString name;         ///< display name
    bool checked = false; ///< already in the configured program list
    QString icon;         ///< Base64 text of a PNG icon
    QString iconPath;     ///< file the icon was taken from
};
