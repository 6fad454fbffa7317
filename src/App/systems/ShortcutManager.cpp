/*
 * Writes, removes and checks the user's XDG autostart desktop entry, always at the path
 * startupShortcutPath derives from the generic configuration folder. createStartupShortcut builds
 * the entry with DesktopEntry and writes it; an OutcomeTracker records the attempt and is marked
 * succeeded only after the write. Each public method catches any exception, logs it and returns
 * false.
 */
#include "ShortcutManager.h"

#include "DesktopEntry.h"
#include "QsLog.h"
#include "util/OutcomeTracker.h"

#include <QFile>
#include <QStandardPaths>

namespace {
const QLatin1String kLinkName("Pelorin");
} // namespace

QString ShortcutManager::startupShortcutPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return QString();
    // For example, a configuration folder of ~/.config gives ~/.config/autostart/ followed by
    // kLinkName and ".desktop".
    return config + QStringLiteral("/autostart/") + kLinkName + QStringLiteral(".desktop");
}

bool ShortcutManager::createStartupShortcut(const QString& targetPath, const QString& arguments) {
    try {
        OutcomeTracker outcome(QStringLiteral("Create Short cut"), QsLogging::WarnLevel);
        const QString path = startupShortcutPath();
        if (targetPath.isEmpty() || path.isEmpty())
            return false;

        // Only the target is quoted. The argument string is appended as given, so the caller must
        // pass it already in Exec syntax.
        QString exec = DesktopEntry::quoteExecArgument(targetPath);
        if (!arguments.isEmpty())
            exec += QLatin1Char(' ') + arguments;
        DesktopEntry entry;
        entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
        entry.setValue(QStringLiteral("Name"), kLinkName);
        entry.setValue(QStringLiteral("Exec"), exec);
        entry.setValue(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
        QString error;
        if (!entry.write(path, &error)) {
            QLOG_DEBUG() << "[ShortcutManager] cannot write" << path << ":" << error;
            return false;
        }
        outcome.markSucceeded();
        return true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool ShortcutManager::removeStartupShortcut() {
    try {
        const QString path = startupShortcutPath();
        // Returns false when there was nothing to delete, so true means an entry existed and is
        // now gone.
        if (path.isEmpty() || !QFile::exists(path))
            return false;
        return QFile::remove(path);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool ShortcutManager::startupShortcutExists() {
    try {
        const QString path = startupShortcutPath();
        return !path.isEmpty() && QFile::exists(path);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}
