#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class FirmwareUpgradeDialog;
class IMainWindow;
class UpgradeDialog;

/// The main window's update prompts: the program's update offer and its download, the firmware
/// offer and the transfer of its image to the device it was offered for. The prompts are
/// children of the window.
class UpgradePrompts {
public:
    /// `quit` runs the window's quit sequence; its argument runs on the GUI thread once the
    /// event loop has been told to end.
    UpgradePrompts(IMainWindow& window, std::function<void(std::function<void()>)> quit);

    UpgradeDialog* upgradeDialog() const;
    FirmwareUpgradeDialog* firmwareDialog() const;
    /// The tip line of a firmware message code: verification and download failures; any other
    /// code clears the line.
    static QString firmwareTipText(int code);

    void upgrade_newVersion(QString version, bool isMandatory, QString title, QString content);
    void upgrade_downloadComplete(QString path);
    void upgrade_downloadProgress(double percent);
    void upgrade_downloadStop();
    void firmwareUpgrade_doUpgrade(int model, int version);
    void firmwareUpgrade_newVersion(QString version, QString title, QString content);
    void firmwareUpgrade_downloadComplete(QString path, int fileSize);
    void firmwareUpgrade_upgradeProgress(int progress);
    void firmwareUpgrade_messageTip(int code);
    void firmwareUpgrade_checkOtaResult(bool success);
    void firmwareUpgrade_failed(QString reason);

private:
    void showFirmwarePrompt();

    IMainWindow& m_window;
    std::function<void(std::function<void()>)> m_quit;
    /// Each is null until its first announcement.
    QPointer<UpgradeDialog> m_upgradeDialog;
    QPointer<FirmwareUpgradeDialog> m_firmwareDialog;
    QString m_firmwareVersion;
    QString m_firmwareTitle;
    QString m_firmwareContent;
    /// The device the firmware offer was announced for: the image is written to it only.
    QString m_firmwareDeviceKey;
    int m_firmwareDeviceModel = 0;
};
