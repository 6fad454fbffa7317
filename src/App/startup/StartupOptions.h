#pragma once

#include <QString>
#include <QStringList>

/// What the command line asks of a start: the six option values, the hidden flag and the road
/// that follows from them.
struct StartupOptions {
    /// The normal run, or a pull of one model's cloud resources with or without a window.
    enum class Road { Normal, ResourcePullWindow, ResourcePullHeadless };

    QString vid;
    QString pid;
    QString model;
    QString usagePage;
    QString mode;
    QString tenantName;
    /// "-h": start hidden in the tray.
    bool hidden = false;

    Road road() const;

    /// Reads the arguments, the program path included. Options match in any letter case; the
    /// value of an option is the argument after the first one spelled exactly like it, empty
    /// when that is the last argument. A value is examined as an argument in its turn, so
    /// "-mode -h" gives the mode "-h" and the hidden flag.
    static StartupOptions parse(const QStringList& arguments);
};
