/*
 * Drives the update prompt on top of VersionPrompt. The form's buttons reach the slots here
 * through connectSlotsByName, and each slot changes which buttons are shown or runs the stored
 * download start and stop actions. Whether the version is major (`isMajor`) decides what happens:
 * a major version cannot be ignored, and a confirmed stop of its download ends the program.
 */
#include "form/dialog/UpgradeDialog.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "form/dialog/UpgradeForm.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include "QsLog.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
// Looks up the UI string for `key`, with the UTF-8 `text` as its default.
QString uiText(const char* key, const char* text) {
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text));
}
} // namespace

// The start action goes to VersionPrompt and the stop action is kept here; setDownloadActions can
// later replace both.
UpgradeDialog::UpgradeDialog(QWidget* parent)
    : VersionPrompt(parent, [] { UpgradeHelper::instance()->downloadUpdate(); }),
      m_stopDownload([] { UpgradeHelper::instance()->stopDownload(); }) {
    ui->setupUi(this, QStringLiteral("UpgradeDialog"), QStringLiteral("软件更新"));
    ui->prepare(this, "i18n_app_upgrade", "应用升级");
}

UpgradeDialog::~UpgradeDialog() = default;

void UpgradeDialog::setProgress(int percent) {
    ui->showProgress(percent);
}

void UpgradeDialog::setDownloadActions(std::function<void()> start, std::function<void()> stop) {
    m_startDownload = std::move(start);
    m_stopDownload = std::move(stop);
}

// Swaps the upgrade and ignore buttons for stop and hide before starting, so the start button
// cannot be pressed again during the download. An empty start action does nothing.
void UpgradeDialog::on_btnUpgrade_clicked(bool) {
    ui->btnUpgrade->hide();
    ui->btnIgnore->hide();
    ui->btnStop->show();
    ui->btnHide->show();
    if (m_startDownload)
        m_startDownload();
}

void UpgradeDialog::on_btnHide_clicked(bool) {
    hide();
}

// For a normal version the download stops and the dialog stays open. For a major one the user must
// confirm, because stopping ends the program.
void UpgradeDialog::on_btnStop_clicked(bool) {
    if (!isMajor) {
        if (m_stopDownload)
            m_stopDownload();
        return;
    }
    const QString question = QStringLiteral("<font color='red'>%1,<br> %2!</font>")
                                 .arg(uiText("i18n_important_version", "版本有重大更新"),
                                      uiText("i18n_use_after_upgrade", "不更新的情况下无法使用"));
    if (QUIHelper::showMessageBoxQuestion(question) != QMessageBox::Yes)
        return;
    if (m_stopDownload)
        m_stopDownload();
    // Passing `this` as the context means the quit is dropped if the dialog is destroyed during
    // the delay. A missing main window, or one without an invokable quitApplication, is only
    // logged.
    QTimer::singleShot(QuitDelayMs, this, [] {
        QObject* window = AppHelper::instance()->mainWindow();
        if (!window || !QMetaObject::invokeMethod(window, "quitApplication", Q_ARG(bool, false)))
            QLOG_WARN() << "UpgradeDialog: no main window took quitApplication";
    });
}

void UpgradeDialog::on_btnIgnore_clicked(bool) {
    if (isMajor) {
        Toast::instance()->show(
            1, uiText("i18n_cannot_ignore", "最新版本有重大升级, 无法忽略, 请更新最新版本"), 2000);
        return;
    }
    // Records the version as ignored before the dialog closes as rejected.
    Configurations::get()->appConfig.addIgnoreVersion(version);
    QDialog::reject();
}
