/*
 * Lists the desktop's applications by gathering the .desktop files under the applications folder
 * of each XDG data folder, reading each one with DesktopEntry and keeping the shown applications
 * whose icon resolves to a file. Entries are keyed by id, so an earlier data folder hides later
 * ones, and the map's key order sets the output order. Icon lookup tries the hicolor theme sizes
 * from largest to smallest, and then the pixmaps folders.
 */
#include "InstalledApplications.h"

#include "DesktopEntry.h"
#include "QsLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

namespace {
// Scalable first and then the sizes falling: the first hit wins, so the largest icon present is
// taken.
const char* const kThemeSizes[] = {"scalable", "512x512", "256x256", "192x192", "128x128",
                                   "96x96",    "72x72",   "64x64",   "48x48",   "36x36",
                                   "32x32",    "24x24",   "22x22",   "16x16"};
const char* const kIconSuffixes[] = {".png", ".svg", ".xpm"};

// Entries whose names hold either substring are left out of the list.
bool skippedName(const QString& name) {
    return name.contains(QLatin1String("Development Kit")) ||
           name.contains(QLatin1String("Visual C"));
}

// A name that already has a suffix is tried as given first; otherwise, or when that file is
// missing, each suffix is appended in turn, so "app" finds app.png before app.svg.
QString findIn(const QString& folder, const QString& icon) {
    const QFileInfo plain(folder + QLatin1Char('/') + icon);
    if (!QFileInfo(icon).suffix().isEmpty() && plain.isFile())
        return plain.absoluteFilePath();
    for (const char* suffix : kIconSuffixes) {
        const QFileInfo file(folder + QLatin1Char('/') + icon + QLatin1String(suffix));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}
} // namespace

QString InstalledApplications::resolveIcon(const QString& icon, const QStringList& dataDirs) {
    if (icon.isEmpty())
        return QString();
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo(icon).isFile() ? icon : QString();
    // A theme name never holds a folder; one that does is not looked up.
    if (icon.contains(QLatin1Char('/')))
        return QString();
    // Sizes form the outer loop, so a larger icon in a later data folder wins over a smaller one
    // in an earlier folder.
    for (const char* size : kThemeSizes) {
        for (const QString& dir : dataDirs) {
            const QString found = findIn(dir + QStringLiteral("/icons/hicolor/") +
                                             QLatin1String(size) + QStringLiteral("/apps"),
                                         icon);
            if (!found.isEmpty())
                return found;
        }
    }
    for (const QString& dir : dataDirs) {
        const QString found = findIn(dir + QStringLiteral("/pixmaps"), icon);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void InstalledApplications::scan(QVector<SoftwareInfo>& out) {
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Entry id -> file; the first data folder holding an id wins.
    QMap<QString, QString> entries;
    for (const QString& dir : dataDirs) {
        const QString apps = dir + QStringLiteral("/applications");
        QDirIterator it(apps, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Example: applications/kde/editor.desktop gets the id kde-editor.desktop.
            QString id = QDir(apps).relativeFilePath(file);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!entries.contains(id))
                entries.insert(id, file);
        }
    }

    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        bool ok = false;
        const DesktopEntry entry = DesktopEntry::read(it.value(), &ok);
        if (!ok) {
            QLOG_DEBUG() << "installedSoftware: not a desktop entry:" << it.value();
            continue;
        }
        if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
            entry.boolValue(QStringLiteral("NoDisplay")) ||
            entry.boolValue(QStringLiteral("Hidden")))
            continue;
        const QString name = entry.value(QStringLiteral("Name"));
        if (name.isEmpty() || skippedName(name))
            continue;
        const QString icon = resolveIcon(entry.value(QStringLiteral("Icon")), dataDirs);
        if (icon.isEmpty())
            continue;
        out.append({name, icon, entry.value(QStringLiteral("Path"))});
    }
}
