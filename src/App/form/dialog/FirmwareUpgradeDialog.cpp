/*
 * A VersionPrompt for device firmware whose default upgrade action asks the FirmwareUpgradeHelper
 * singleton to start a download; setDownloadAction can replace that action. Clicking upgrade hides
 * the upgrade and ignore buttons and runs the action. Progress then arrives through setProgress
 * and failures through setMessageTip. Ignoring sets the program-wide firmware-ignore flag and
 * rejects the prompt.
 */
#include "form/dialog/FirmwareUpgradeDialog.h"

#include "config/Configurations.h"
#include "form/dialog/UpgradeForm.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget* parent)
    : VersionPrompt(parent, [] { FirmwareUpgradeHelper::instance()->downloadFirmware(); }) {
    ui->setupUi(this, QStringLiteral("FirmwareUpgradeDialog"), QStringLiteral("固件更新"));
    ui->prepare(this, "i18n_firmware_upgrade", "固件升级");
}

FirmwareUpgradeDialog::~FirmwareUpgradeDialog() = default;

void FirmwareUpgradeDialog::setProgress(int percent) {
    ui->showProgress(percent);
    // Only exactly 100 accepts the prompt; any other value, including one above 100, only goes to
    // showProgress.
    if (percent == 100)
        accept();
}

void FirmwareUpgradeDialog::setMessageTip(const QString& text) {
    ui->lbUpgradeContent->setStyleSheet(QStringLiteral("color:red"));
    ui->lbUpgradeContent->setText(text);
}

void FirmwareUpgradeDialog::setDownloadAction(std::function<void()> start) {
    m_startDownload = std::move(start);
}

void FirmwareUpgradeDialog::on_btnUpgrade_clicked(bool) {
    ui->btnUpgrade->hide();
    ui->btnIgnore->hide();
    // With an empty action nothing starts, and both buttons stay hidden.
    if (m_startDownload)
        m_startDownload();
}

// Neither button is ever shown on this prompt.
void FirmwareUpgradeDialog::on_btnHide_clicked(bool) {}

void FirmwareUpgradeDialog::on_btnStop_clicked(bool) {}

void FirmwareUpgradeDialog::on_btnIgnore_clicked(bool) {
    // One flag for every firmware version, kept also for a mandatory one: the firmware check
    // reads only the flag.
    Configurations::get()->appConfig.setIgnoreFirmwareUpgrade(true);
    QDialog::reject();
}
