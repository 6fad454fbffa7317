#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace startuptest {

/// The user folders one or more Tavrel processes share: home, data, configuration, runtime.
class UserFolders {
public:
    UserFolders() {
        for (const char* name : {"home", "data", "config", "cache", "runtime"})
            QDir(m_dir.path()).mkpath(QLatin1String(name));
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    /// Where the processes of these folders log (the per-user data root's log file).
    QString logFile() const { return path("data") + QStringLiteral("/morvanetavrel/logs/log.txt"); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace startuptest
