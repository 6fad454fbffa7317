#pragma once

#include <QObject>
#include <QString>

class QProcess;

/// Starts and stops the local static web server (Debian's nginx, one process owned by this
/// object, on 127.0.0.1 and the web server port) that can serve the program's pages.
class WebServerHelper : public QObject {
    Q_OBJECT
public:
    static WebServerHelper* instance();

    /// The program uses `instance`; a test builds its own helper.
    WebServerHelper();
    ~WebServerHelper() override;

    /// Writes the configuration and starts nginx without waiting for it; the outcome is logged.
    void start();
    /// Ends the process this helper started: terminate, then kill after 3 s. Never by name.
    void killServer();
    /// Whether something accepts connections on 127.0.0.1 and the web server port (500 ms at
    /// most); `output` gets one line that says what the check found.
    bool isRunning(QString* output = nullptr);
    void stop();

    /// Where the pieces live under the data root.
    static QString configFilePath();
    static QString htmlFolder();
    static QString prefixFolder();

private:
    bool writeConfiguration(int port);
    void createProcess();

    QProcess* process = nullptr;
};
