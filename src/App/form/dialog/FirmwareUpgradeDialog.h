#pragma once

#include "form/dialog/VersionPrompt.h"

#include <QString>

#include <functional>

/// The prompt for newer firmware of a connected device: shows it, starts its download, shows
/// the transfer's progress and failures, and closes when the transfer is complete.
class FirmwareUpgradeDialog : public VersionPrompt {
    Q_OBJECT
public:
    explicit FirmwareUpgradeDialog(QWidget* parent = nullptr);
    ~FirmwareUpgradeDialog() override;

    /// Shows the bar; 100 accepts the prompt.
    void setProgress(int percent);
    /// A failure in red in place of the release notes.
    void setMessageTip(const QString& text);

    /// Replaces the firmware service's download start (tests); the default is the program's
    /// `FirmwareUpgradeHelper`.
    void setDownloadAction(std::function<void()> start);

    // The prompt's slots (declared as slots by VersionPrompt, which the form connects by name).
    void on_btnUpgrade_clicked(bool checked) override;
    void on_btnHide_clicked(bool checked) override;
    void on_btnStop_clicked(bool checked) override;
    void on_btnIgnore_clicked(bool checked) override;
};
