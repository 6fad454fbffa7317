#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class UpgradeForm;

/// The prompt for a newer version of the program: shows it, starts, hides or stops its
/// download, and refuses to be ignored or closed when the version is mandatory.
class UpgradeDialog : public QDialog {
    Q_OBJECT
public:
    /// Delay between a confirmed stop of a mandatory download and the program's quit.
    static constexpr int QuitDelayMs = 500;

    explicit UpgradeDialog(QWidget* parent = nullptr);
    ~UpgradeDialog() override;

    void setNewVersion(const QString& version, bool isMajor, const QString& title,
                       const QString& content);
    void setProgress(int percent);

    /// Replaces the update service's download start and stop (tests); the defaults are the
    /// program's `UpgradeHelper`.
    void setDownloadActions(std::function<void()> start, std::function<void()> stop);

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
    std::function<void()> m_stopDownload;
};
