#pragma once

#include <QObject>
#include <QString>

/// Keeps the program up to date and tells every other part which version it runs.
class UpgradeHelper : public QObject {
    Q_OBJECT
public:
    /// The one update helper, made on the first call.
    static UpgradeHelper* instance();

    /// The running version: "/config/VERSION" under the data root when it names a newer
    /// version than the application's, else the application version.
    QString currentVersion() const;

    /// The version rule of currentVersion on given texts.
    static QString newerVersion(const QString& fileText, const QString& applicationVersion);

private:
    UpgradeHelper() = default;
};
