#pragma once

#include <QString>
#include <QStringList>

/// One fetched web-page language pack waiting to be merged into the pages' "local.js" files.
struct LanguageJob {
    QString languageCode;
    QString languageName;
    /// The pack's version mark as the list reply announced it.
    QString md5;
    /// The whole reply body of the texts request.
    QString body;
    /// The device file and the common file, taken on the GUI thread from the device whose
    /// pages were current; empty while no device was current (the job then waits).
    QStringList targets;
    /// The data root, for the pages' folder and the md5 list.
    QString dataRoot;
};
