#pragma once

#include "form/dialog/VersionPrompt.h"

#include <functional>

/// The prompt for a newer version of the program: shows it, starts, hides or stops its
/// download, and refuses to be ignored or closed when the version is mandatory.
class UpgradeDialog : public VersionPrompt {
    Q_OBJECT
public:
    /// Delay between a confirmed stop of a mandatory download and the program's quit.
    static constexpr int QuitDelayMs = 500;

    explicit UpgradeDialog(QWidget* parent = nullptr);
    ~UpgradeDialog() override;

    void setProgress(int percent);

    /// Replaces the update service's download start and stop (tests); the defaults are the
    /// program's `UpgradeHelper`.
    void setDownloadActions(std::function<void()> start, std::function<void()> stop);

    // The prompt's slots (declared as slots by VersionPrompt, which the form connects by name).
    void on_btnUpgrade_clicked(bool checked) override;
    void on_btnHide_clicked(bool checked) override;
    void on_btnStop_clicked(bool checked) override;
    void on_btnIgnore_clicked(bool checked) override;

private:
    std::function<void()> m_stopDownload;
};
