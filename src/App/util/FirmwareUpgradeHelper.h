#pragma once

#include <QObject>

/// Asks whether a newer firmware exists for a connected device's model and version.
class FirmwareUpgradeHelper : public QObject {
    Q_OBJECT
public:
    /// The process's one helper, made on first use.
    static FirmwareUpgradeHelper* instance();

    /// Listeners pass flag 0; a forced check comes from the upgrade query.
    void checkFirmware(int model, int version, int flag = 0);

signals:
    void newVersion(QString version, QString title, QString content);
    void downloadComplete(QString path, int fileSize);

private:
    FirmwareUpgradeHelper() = default;
};
