#pragma once

#include <QDialog>

#include <functional>

class ClickableLabel;
class QGroupBox;
class QLineEdit;

/// The developer's control panel: diagnostic dumps, the program's folders and files, a mock
/// device model, the server environment and area; a changed setting takes effect after the
/// restart the button ends with.
class TesterDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterDialog(QWidget* parent = nullptr);
    ~TesterDialog() override;

    /// Quits and starts the program again (`RestartHelper`); tests put a recorder in place.
    /// An empty function restores the real restart.
    static void setRestarter(std::function<void()> restarter);
    /// How long the device removal waits for its reply before the restart goes ahead.
    static constexpr int RemovalReplyWaitMs = 5000;

public slots:
    void on_btnDumpLanguage_clicked();
    void on_btnDumpDevice_clicked();
    void on_btnOpenDumpFolder_clicked();
    void on_btnDumpHid_clicked();
    void on_btnDumpBlueTooth_clicked();
    void on_btnOpenConfigFolder_clicked();
    void on_btnOpenResource_clicked();
    void on_btnOpenDeviceConfig_clicked();
    void on_btnOpenAppConfig_clicked();
    void on_btnOpenLogFolder_clicked();
    void on_btnOpenLanguageConfig_clicked();
    void on_btnOpenUserConfig_clicked();
    void on_btnDisableDebug_clicked();
    void on_btnSetArea1_clicked();
    void on_btnSetArea2_clicked();
    void on_btnSetArea0_clicked();
    void on_btnSetMockModel_clicked();
    void on_btnSwitchEnvToDev_clicked();
    void on_btnSwitchEnvToTest_clicked();
    void on_btnCleanMockModel_clicked();
    void on_btnCleanServerDeviceInfo_clicked();
    void on_btnReboot_clicked();

private:
    void buildForm();
    static void restartApp();

    QLineEdit* m_model = nullptr;
    ClickableLabel* m_docUrl = nullptr;
    QGroupBox* m_modelGroup = nullptr;
    QGroupBox* m_envGroup = nullptr;
    QGroupBox* m_areaGroup = nullptr;
};
