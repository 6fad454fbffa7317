/*
 * Keeps the offered version and whether it is mandatory, has the form show them, and keeps a
 * prompt for a mandatory version from being dismissed.
 */
#include "form/dialog/VersionPrompt.h"

#include "form/dialog/UpgradeForm.h"

VersionPrompt::VersionPrompt(QWidget* parent, std::function<void()> startDownload)
    : QDialog(parent), ui(std::make_unique<UpgradeForm>()),
      m_startDownload(std::move(startDownload)) {}

VersionPrompt::~VersionPrompt() = default;

void VersionPrompt::setNewVersion(const QString& newVersion, bool major, const QString&,
                                  const QString& content) {
    isMajor = major;
    version = newVersion;
    ui->showVersion(this, newVersion, content, isMajor);
}

void VersionPrompt::reject() {
    // Escape ends here: a mandatory version never reaches QDialog::reject, so the prompt stays
    // open.
    if (isMajor) {
        UpgradeForm::refuseMajorClose();
        return;
    }
    QDialog::reject();
}
