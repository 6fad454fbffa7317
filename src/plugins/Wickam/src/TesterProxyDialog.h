#pragma once

#include "TestConfig.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class DebugStream;
class IEngine;
class QComboBox;
class QFile;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

/// The developer dialog of the proxy test: the timed connection run shown live, a manual
/// recognition run of a PCM file, and the proxy switch for the main program.
class TesterProxyDialog : public QDialog {
    Q_OBJECT
public:
    /// Message boxes (icon, title, text) and the file chooser (caption, folder, filter), one
    /// replaceable call each, so tests record them.
    using MessageBox = std::function<void(QMessageBox::Icon, const QString&, const QString&)>;
    using FileChooser = std::function<QString(const QString&, const QString&, const QString&)>;
    static MessageBox& messageBox();
    static FileChooser& fileChooser();

    explicit TesterProxyDialog(QWidget* parent = nullptr);
    ~TesterProxyDialog() override;

    /// The automatic run's steps.
    void startNextTest();
    void nextTest();

    QTabWidget* tabWidget;
    QPushButton* pbStartTest;
    QProgressBar* progressBar;
    QPlainTextEdit* pteLog;
    QTableWidget* tbwResult;
    QLineEdit* lePCMFile;
    QPushButton* pushButton;
    QComboBox* cbAsrEngineType;
    QComboBox* cbAsrLang;
    QComboBox* cbProxy;
    QPushButton* pbStartManualTest;
    QPlainTextEdit* pteAsrContent;
    QComboBox* cbProxyList;
    QPushButton* pbChooseProxy;

signals:
    void switchProxy(QString proxy);

public slots:
    void on_pbStartTest_clicked();
    void onAsrServerConnected();
    void onAsrServerDisconnected();
    void onAsrServerConnectError(QString from, QString msg);
    void on_pushButton_clicked();
    void on_pbStartManualTest_clicked();
    void on_cbAsrEngineType_currentIndexChanged(int index);
    void on_pbChooseProxy_clicked();

private:
    void setupUi();
    void onAttemptLimit();
    void dropAutoEngine();
    /// Ends the manual feed: timer stopped, file closed.
    void endFeed();
    void feed();

    // The engines and languages the dialog was built from: the shared configuration is
    // replaced by every hand-over (the program's own speed run hands over one engine).
    QVector<TestEngineConfig> m_engines;
    QVector<TestLanguageConfig> m_languages;
    std::unique_ptr<DebugStream> m_log;
    std::unique_ptr<IEngine> m_autoEngine;
    std::unique_ptr<QElapsedTimer> m_timer;
    int m_index = 0;
    QMap<QString, qint64> m_results;
    std::unique_ptr<IEngine> m_manualEngine;
    QTimer m_feedTimer;
    // The automatic run's per-attempt limit and pause; a restart drops what is pending.
    QTimer m_limit;
    QTimer m_pause;
    std::unique_ptr<QFile> m_file;
};
