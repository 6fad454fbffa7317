#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class UpgradeForm;

/// What the application and firmware update prompts share: the form, the offered version and
/// whether it is mandatory, the download start, the button slots the form connects by name and
/// the close that a mandatory version refuses.
class VersionPrompt : public QDialog {
    Q_OBJECT
public:
    ~VersionPrompt() override;

    void setNewVersion(const QString& version, bool isMajor, const QString& title,
                       const QString& content);

    bool major() const { return isMajor; }
    UpgradeForm* form() const { return ui.get(); }

public slots:
    virtual void on_btnUpgrade_clicked(bool checked) = 0;
    virtual void on_btnHide_clicked(bool checked) = 0;
    virtual void on_btnStop_clicked(bool checked) = 0;
    virtual void on_btnIgnore_clicked(bool checked) = 0;
    void reject() override;

protected:
    /// The form is made here and built by the prompt, which names it.
    VersionPrompt(QWidget* parent, std::function<void()> startDownload);

    std::unique_ptr<UpgradeForm> ui;
    bool isMajor = false;
    QString version;
    std::function<void()> m_startDownload;
};
