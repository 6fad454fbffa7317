#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class UpgradeForm;

/// The prompt for newer firmware of a connected device: shows it, starts its download, shows
/// the transfer's progress and failures, and closes when the transfer is complete.
class FirmwareUpgradeDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareUpgradeDialog(QWidget* parent = nullptr);
    ~FirmwareUpgradeDialog() override;

    void setNewVersion(const QString& version, bool isMajor, const QString& title,
                       const QString& content);
    /// Shows the bar; 100 accepts the prompt.
    void setProgress(int percent);
    /// A failure in red in place of the release notes.
    void setMessageTip(const QString& text);

    /// Replaces the firmware service's download start (tests); the default is the program's
    /// `FirmwareUpgradeHelper`.
    void setDownloadAction(std::function<void()> start);

    bool major() const { return isMajor; }
    UpgradeForm* form() const { return ui.get(); }

public slots:
    void on_btnUpgrade_clicked(bool checked);
    void on_btnHide_clicked(bool checked);
    void on_btnStop_clicked(bool checked);
    void on_btnIgnore_clicked(bool checked);
    void reject() override;

private:
    std::unique_ptr<UpgradeForm> ui;
    bool isMajor = false;
    QString version;
    std::function<void()> m_startDownload;
};
