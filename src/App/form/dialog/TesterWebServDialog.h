#pragma once

#include <QDialog>

class QTextBrowser;

/// Starts and stops the local static web server and the local REST server of the application
/// queries, and shows their state.
class TesterWebServDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterWebServDialog(QWidget* parent = nullptr);
    ~TesterWebServDialog() override;

    /// The state texts of the REST server.
    static const char* const RestRunning;
    static const char* const RestStopped;
    /// How long after a start or stop the state is shown.
    static constexpr int StateDelayMs = 500;

public slots:
    void on_btnOpenServer_clicked();
    void on_btnCloseServer_clicked();
    void on_btnOpenHtmlFolder_clicked();
    void on_btnCheckServer_clicked();
    void on_btnOpenRestServer_clicked();
    void on_btnCloseRestServer_clicked();
    void on_btnCheckRestServer_clicked();

private:
    void showRestState();

    QTextBrowser* m_webServer = nullptr;
    QTextBrowser* m_restServer = nullptr;
};
