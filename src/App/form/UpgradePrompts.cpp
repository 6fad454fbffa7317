// The main window's update prompts: the program's update prompt and its download in the tray
// menu, the firmware prompt, the firmware transfer and its progress.
#include "form/UpgradePrompts.h"

#include "BlueToothHelperInteface.h"
#include "CommException.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "device/DeviceContext.h"
#include "form/IMainWindow.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/UsbOtaHelper.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/LogStat.h"
#include "util/PluginLoader.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// The delay before the quit sequence starts once a downloaded installer is found.
constexpr int QuitAfterDownloadMs = 1000;

/// Hides a prompt and lets it go once the event loop is back.
template <typename Dialog> void dropDialog(QPointer<Dialog>& dialog) {
    // A null pointer, either never set or already cleared by the dialog's deletion, makes this a
    // no-op.
    if (!dialog)
        return;
    dialog->hide();
    dialog->deleteLater();
    // Clearing at once lets the caller build a fresh dialog while the old one waits for deletion.
    dialog = nullptr;
}

} // namespace

// Holds the window by reference, so the window must outlive this object.
UpgradePrompts::UpgradePrompts(IMainWindow& window, std::function<void(std::function<void()>)> quit)
    : m_window(window), m_quit(std::move(quit)) {}

UpgradeDialog* UpgradePrompts::upgradeDialog() const {
    return m_upgradeDialog;
}

FirmwareUpgradeDialog* UpgradePrompts::firmwareDialog() const {
    return m_firmwareDialog;
}

QString UpgradePrompts::firmwareTipText(int code) {
    switch (code) {
    // Code -1 is also used here when a downloaded image is refused for the wrong device.
    case -1:
        return TUI::tr("固件校验失败");
    case 3:
        return TUI::tr("固件下载失败");
    default:
        return QString();
    }
}

// --- the program's update ---

void UpgradePrompts::upgrade_newVersion(QString version, bool isMandatory, QString title,
                                        QString content) {
    // The window is shown even when the announcement is then dropped.
    m_window.show();
    // One prompt at a time: the announcement is dropped while either prompt is up.
    if ((m_firmwareDialog && m_firmwareDialog->isVisible()) ||
        (m_upgradeDialog && m_upgradeDialog->isVisible()))
        return;
    // Drops a hidden earlier dialog so a new one holds the new version.
    dropDialog(m_upgradeDialog);
    m_upgradeDialog = new UpgradeDialog(&m_window);
    m_upgradeDialog->setNewVersion(version, isMandatory, title, content);
    m_upgradeDialog->show();
}

void UpgradePrompts::upgrade_downloadProgress(double percent) {
    m_window.setUpdateDownloading(true);
    // The percent arrives as a fraction: 0.42 becomes 42.
    if (m_upgradeDialog)
        m_upgradeDialog->setProgress(int(percent * 100));
}

void UpgradePrompts::upgrade_downloadStop() {
    dropDialog(m_upgradeDialog);
    m_window.setUpdateDownloading(false);
}

void UpgradePrompts::upgrade_downloadComplete(QString path) {
    dropDialog(m_upgradeDialog);
    if (QFileInfo::exists(path)) {
        // The program leaves through its one shutdown; the installer goes to the desktop's
        // opener once the event loop is ending, never run by the program itself.
        QTimer::singleShot(QuitAfterDownloadMs, &m_window, [quit = m_quit, path] {
            quit([path] {
                QLOG_INFO() << "Opening the downloaded installer" << path;
                AppHelper::openLocalFile(path);
            });
        });
    } else {
        // A missing file is logged and reported; either way the downloading state is cleared
        // below.
        QLOG_ERROR() << "下载出错: 找不到文件 " << path;
        LogStat::instance()->sendError(QStringLiteral("下载出错: 找不到文件"),
                                       QsLogging::ErrorLevel);
    }
    m_window.setUpdateDownloading(false);
}

// --- firmware ---

void UpgradePrompts::firmwareUpgrade_doUpgrade(int model, int version) {
    QLOG_DEBUG() << "firmwareUpgrade_doUpgrade :" << model;
    FirmwareUpgradeHelper::instance()->checkFirmware(model, version, false);
}

void UpgradePrompts::firmwareUpgrade_newVersion(QString version, QString title, QString content) {
    // Falls back to the window's privacyContext when no device is current.
    DeviceContext* device = RunEnv::currentDevice ? RunEnv::currentDevice : m_window.privacyContext;
    const ContextPin pinned = RunEnv::pin(device);
    if (!pinned || !pinned->device) {
        QLOG_DEBUG() << "firmwareUpgrade_newVersion: no device for the firmware offer";
        return;
    }
    // Mirrors upgrade_newVersion: a visible program update prompt drops the firmware offer.
    if (m_upgradeDialog && m_upgradeDialog->isVisible())
        return;
    // Stored for the later prompt and for the device check in firmwareUpgrade_downloadComplete.
    m_firmwareVersion = version;
    m_firmwareTitle = title;
    m_firmwareContent = content;
    const DeviceHardwareInfo& hardware = *pinned->device;
    m_firmwareDeviceKey = hardware.key;
    m_firmwareDeviceModel = hardware.modelCode();
    // Bluetooth devices are prompted at once; the rest go through the USB check, whose positive
    // result calls firmwareUpgrade_checkOtaResult(true).
    if (hardware.isBluetooth())
        showFirmwarePrompt();
    else
        UsbOtaHelper::instance()->checkFirmware(hardware);
}

void UpgradePrompts::firmwareUpgrade_checkOtaResult(bool success) {
    // A failed check shows nothing; the stored offer stays until the next announcement.
    if (success)
        showFirmwarePrompt();
}

void UpgradePrompts::showFirmwarePrompt() {
    QLOG_DEBUG() << "firmwareUpgrade_newVersion found : " << m_firmwareTitle;
    m_window.show();
    // A visible prompt is kept as it is; the stored fields are shown only in a new dialog, never
    // as mandatory.
    if (m_firmwareDialog && m_firmwareDialog->isVisible())
        return;
    dropDialog(m_firmwareDialog);
    m_firmwareDialog = new FirmwareUpgradeDialog(&m_window);
    m_firmwareDialog->setNewVersion(m_firmwareVersion, false, m_firmwareTitle, m_firmwareContent);
    m_firmwareDialog->show();
}

void UpgradePrompts::firmwareUpgrade_downloadComplete(QString path, int fileSize) {
    QLOG_DEBUG() << "imain downloadComplete";
    // Checks the device current now, not privacyContext, against the offer.
    const ContextPin device = RunEnv::pinCurrentDevice();
    if (!device || !device->device)
        return;
    // The image was offered for one device: another one plugged in meanwhile must not get it.
    const DeviceHardwareInfo& hardware = *device->device;
    // An empty key means no offer was recorded; otherwise key and model must both match, so an
    // offer for key A model 5 is refused when the current device is key A model 6.
    if (m_firmwareDeviceKey.isEmpty() || hardware.key != m_firmwareDeviceKey ||
        hardware.modelCode() != m_firmwareDeviceModel) {
        QLOG_ERROR() << "Firmware for" << m_firmwareDeviceKey << "model" << m_firmwareDeviceModel
                     << "refused for the current device" << hardware.key << "model"
                     << hardware.modelCode();
        if (m_firmwareDialog)
            m_firmwareDialog->setMessageTip(firmwareTipText(-1));
        return;
    }
    if (m_firmwareDialog)
        m_firmwareDialog->setProgress(0);
    if (!hardware.isBluetooth()) {
        // USB images go to the USB thread; only Bluetooth goes through the plug-in helper, and
        // nothing is sent when no helper is loaded.
        UsbOtaHelper::instance()->startUsbThread(path, hardware);
        return;
    }
    try {
        if (BlueToothHelperInteface* helper = PluginLoader::bluetoothHelper())
            helper->upgradeFirmware(path, fileSize);
    } catch (const CommException& e) {
        QLOG_ERROR() << "Bluetooth firmware update not available:" << e.what();
        if (m_firmwareDialog)
            m_firmwareDialog->setMessageTip(e.what());
    }
}

void UpgradePrompts::firmwareUpgrade_upgradeProgress(int progress) {
    if (m_firmwareDialog)
        m_firmwareDialog->setProgress(progress);
    // The browser window clears its pages' firmware mark; the base has none.
    if (progress == 100 && m_window.metaObject()->indexOfMethod("showFirmwareUpgrade(int)") >= 0)
        QMetaObject::invokeMethod(&m_window, "showFirmwareUpgrade", Q_ARG(int, 0));
}

void UpgradePrompts::firmwareUpgrade_messageTip(int code) {
    if (m_firmwareDialog)
        m_firmwareDialog->setMessageTip(firmwareTipText(code));
}

void UpgradePrompts::firmwareUpgrade_failed(QString reason) {
    QLOG_WARN() << "Firmware transfer failed:" << reason;
    if (m_firmwareDialog)
        m_firmwareDialog->setMessageTip(reason);
}
