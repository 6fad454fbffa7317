#include "form/dialog/FirmwareUpgradeDialog.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "form/dialog/UpgradeForm.h"
#include "qui/Toast.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
QString uiText(const char* key, const char* text) {
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text));
}
} // namespace

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<UpgradeForm>()),
      m_startDownload([] { FirmwareUpgradeHelper::instance()->downloadFirmware(); }) {
    ui->setupUi(this, QStringLiteral("FirmwareUpgradeDialog"), QStringLiteral("固件更新"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->btnUpgrade->setText(uiText("i18n_update_now", "立即升级"));
    ui->btnIgnore->setText(uiText("i18n_ignore", "忽略"));
    ui->btnHide->setText(uiText("i18n_hide_downLoad", "隐藏下载页面"));
    ui->btnStop->setText(uiText("i18n_stop_update", "停止更新"));
    setWindowTitle(uiText("i18n_firmware_upgrade", "固件升级"));
    ui->pbDownload->hide();
    ui->btnStop->hide();
    ui->btnHide->hide();
}

FirmwareUpgradeDialog::~FirmwareUpgradeDialog() = default;

void FirmwareUpgradeDialog::setNewVersion(const QString& newVersion, bool major, const QString&,
                                          const QString& content) {
    isMajor = major;
    version = newVersion;
    ui->showVersion(newVersion, content);
    if (isMajor)
        setWindowModality(Qt::ApplicationModal);
}

void FirmwareUpgradeDialog::setProgress(int percent) {
    ui->showProgress(percent);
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

void FirmwareUpgradeDialog::reject() {
    if (isMajor) {
        Toast::instance()->show(
            1, uiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"),
            2000);
        return;
    }
    QDialog::reject();
}
