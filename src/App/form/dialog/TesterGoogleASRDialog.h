#pragma once

#include "form/dialog/TestWorker.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class DebugStream;
class QPlainTextEdit;
class QThread;

namespace grpc {
class ChannelCredentials;
}

/// Checks step by step whether this machine can open a streaming recognition call: the system,
/// the TLS roots variable and file, the file's digest, then one call with its configuration.
class TesterGoogleASRDialog : public QDialog {
    Q_OBJECT
public:
    explicit TesterGoogleASRDialog(QWidget* parent = nullptr);
    /// Cancels the calls still running and waits for their threads.
    ~TesterGoogleASRDialog() override;

    /// Reaches another service with other channel credentials (tests use a local one); an
    /// empty target restores the real service.
    static void setEndpoint(const std::string& target,
                            std::shared_ptr<grpc::ChannelCredentials> credentials);
    /// The proxy value "SetEnv" exports: "http://" in front unless it starts with "http".
    static QString proxyValue(const QString& setting);

public slots:
    void onLog(QString log);
    void onPbSetEnvClicked();
    void on_pbStartTest_clicked();

private:
    void printOsInfo();
    bool checkEnvironment();
    void startTestWorker();

    QPlainTextEdit* m_result = nullptr;
    std::unique_ptr<DebugStream> m_stream;
    struct Run {
        QPointer<QThread> thread;
        std::shared_ptr<TestWorker::Canceller> canceller;
    };
    std::vector<Run> m_runs;
};
