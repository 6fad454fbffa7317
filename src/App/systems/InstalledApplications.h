#pragma once

#include "SoftwareInfo.h"

#include <QString>
#include <QVector>

/// The programs the desktop menus offer: the "applications" entries of the XDG data folders.
class InstalledApplications {
public:
    /// Appends every shown entry with a name and an icon file, in order of entry id; a
    /// user's entry hides a system one of the same id.
    static void scan(QVector<SoftwareInfo>& out);
    /// The file of an entry's Icon value: an existing absolute path, else the hicolor theme
    /// or the pixmaps folder of a data folder; empty when none is found.
    static QString resolveIcon(const QString& icon, const QStringList& dataDirs);
};
