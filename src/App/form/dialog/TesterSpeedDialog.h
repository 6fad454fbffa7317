#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SpeedTestInterface;

/// Drives the application-server speed test plug-in by hand: the fastest server of an edited
/// list, and whether one server is usable.
class TesterSpeedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterSpeedDialog(QWidget* parent = nullptr);
    ~TesterSpeedDialog() override;

public slots:
    void on_pbChooseServer_clicked();
    void on_pbTestServer_clicked();
    void onBestServer(QString server);
    void onServerUsable(bool usable);

private:
    QPlainTextEdit* m_serverList = nullptr;
    QLineEdit* m_bestServer = nullptr;
    QLineEdit* m_appServer = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_test = nullptr;
    /// Owned by the plug-in loader; null when the plug-in could not be loaded.
    SpeedTestInterface* m_tester = nullptr;
};
