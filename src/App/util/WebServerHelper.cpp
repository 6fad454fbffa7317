/*
 * Runs the program's nginx as one child process. start checks the port and the program, rewrites
 * the configuration under the data root and launches nginx asynchronously; the signals connected
 * in createProcess log what happens next. killServer ends only that child, and stop also
 * disconnects and deletes the process object so a later start builds a fresh one. isRunning probes
 * the loopback port directly, so it reports any listener there, not only the child.
 */
#include "util/WebServerHelper.h"

#include "config/Configurations.h"
#include "util/AppHelper.h"

#include "ChildProcess.h"
#include "QsLog.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {

// isRunning waits at most this long for the loopback connection.
constexpr int ProbeTimeoutMs = 500;
// Used for each of killServer's two waits, so stopping can block for up to 6 s.
constexpr int TerminateWaitMs = 3000;

// A path inside a double-quoted nginx string.
QString quoted(const QString& path) {
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again: C:\a"b becomes "C:\\a\"b".
    QString text = path;
    text.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
    return '"' + text + '"';
}

QString nginxProgram() {
    // These directories are searched first and only they; an empty result falls back to PATH, and
    // an empty name makes start log that nginx is missing.
    const QString found = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/local/sbin"});
    return found.isEmpty() ? QStandardPaths::findExecutable("nginx") : found;
}

bool validPort(int port) {
    // Checked before the port is cast to quint16 in isRunning, so 65536 cannot wrap to 0.
    return port > 0 && port <= 65535;
}

} // namespace

WebServerHelper* WebServerHelper::instance() {
    static WebServerHelper helper;
    return &helper;
}

WebServerHelper::WebServerHelper() = default;

// The process is stopped only when it still exists, that is, when stop has not run.
WebServerHelper::~WebServerHelper() {
    // At process exit the program's quit has stopped it already; logging from here, after the
    // log files are gone, would crash the exit.
    if (process)
        stop();
}

QString WebServerHelper::configFilePath() {
    return AppHelper::instance()->GetAppDataPath() + "/config/webServer.conf";
}

QString WebServerHelper::htmlFolder() {
    return AppHelper::instance()->GetAppDataPath() + "/InnerWebServer/html";
}

QString WebServerHelper::prefixFolder() {
    return AppHelper::instance()->GetAppDataPath() + "/InnerWebServer/run";
}

void WebServerHelper::createProcess() {
    // Its own umask stays ours: what it writes lies under the data root.
    process = new ChildProcess();
    // The lambdas read the process member, which is why stop disconnects them before clearing it;
    // with this as context they also end when the helper is destroyed.
    connect(process, &QProcess::readyReadStandardError, this,
            [this] { QLOG_DEBUG() << QString::fromLocal8Bit(process->readAllStandardError()); });
    connect(process, &QProcess::stateChanged, this,
            [](QProcess::ProcessState state) { QLOG_DEBUG() << "State Change - " << state; });
    connect(process, &QProcess::started, this, [] { QLOG_INFO() << "Nginx started !"; });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        QLOG_ERROR() << "Nginx process error:" << error << process->errorString();
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [](int exitCode, QProcess::ExitStatus status) {
                QLOG_INFO() << "Nginx ended with code" << exitCode << status;
            });
}

// The folders are made first; mkpath is also true for folders that already exist, and the first
// folder that cannot be made stops the write.
bool WebServerHelper::writeConfiguration(int port) {
    const QString prefix = prefixFolder();
    for (const QString& dir : {prefix + "/logs", prefix + "/temp", htmlFolder(),
                               QFileInfo(configFilePath()).absolutePath()}) {
        if (!QDir().mkpath(dir)) {
            QLOG_ERROR() << "Cannot create the web server folder" << dir;
            return false;
        }
    }
    // The owned process is the server itself (no daemon, no workers), and every file it
    // writes stays under the prefix, so it runs without root and leaves the system's alone.
    QString conf;
    // Without daemon mode or a master process, the process QProcess started is the one serving, so
    // terminating it stops the server.
    conf += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    conf += "pid " + quoted(prefix + "/logs/nginx.pid") + ";\n";
    conf += "lock_file " + quoted(prefix + "/logs/nginx.lock") + ";\n";
    conf += "error_log " + quoted(prefix + "/logs/error.log") + ";\n";
    conf += "events {\n    worker_connections 256;\n}\n";
    conf += "http {\n";
    conf += "    types {\n"
            "        text/html html htm;\n"
            "        text/css css;\n"
            "        application/javascript js mjs;\n"
            "        application/json json map;\n"
            "        image/png png;\n"
            "        image/jpeg jpg jpeg;\n"
            "        image/gif gif;\n"
            "        image/svg+xml svg;\n"
            "        image/x-icon ico;\n"
            "        image/webp webp;\n"
            "        font/woff woff;\n"
            "        font/woff2 woff2;\n"
            "        font/ttf ttf;\n"
            "        application/wasm wasm;\n"
            "        text/plain txt;\n"
            "    }\n";
    conf += "    default_type application/octet-stream;\n";
    conf += "    access_log " + quoted(prefix + "/logs/access.log") + ";\n";
    // Gives each of the five temp-path directives its own folder under prefix/temp, such as
    // prefix/temp/proxy.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QString("    %1_temp_path %2;\n")
                    .arg(QLatin1String(kind), quoted(prefix + "/temp/" + kind));
    conf += "    server {\n";
    // Binds only the loopback address, matching the address isRunning probes.
    conf += QString("        listen 127.0.0.1:%1;\n").arg(port);
    conf += "        server_name localhost;\n";
    conf += "        root " + quoted(htmlFolder()) + ";\n";
    conf += "        index index.html;\n";
    conf += "    }\n}\n";

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous configuration in place.
    QSaveFile file(configFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0 || !file.commit()) {
        QLOG_ERROR() << "Cannot write the web server configuration" << configFilePath()
                     << file.errorString();
        return false;
    }
    return true;
}

void WebServerHelper::start() {
    if (!process)
        createProcess();
    // Starting and Running both return here, so a second start never launches a second server.
    if (process->state() != QProcess::NotRunning) {
        QLOG_INFO() << "Nginx is already running";
        return;
    }
    const int port = Configurations::get()->appConfig.webServerPort;
    if (!validPort(port)) {
        QLOG_ERROR() << "Web server port out of range:" << port;
        return;
    }
    const QString program = nginxProgram();
    if (program.isEmpty()) {
        QLOG_ERROR() << "nginx is not installed (package nginx-light)";
        return;
    }
    // The configuration is rewritten on every start, so a changed port takes effect on the next
    // launch.
    if (!writeConfiguration(port))
        return;
    // -p sets the prefix with a trailing slash, and -c points at the file just written.
    const QStringList arguments{"-p", prefixFolder() + "/", "-c", configFilePath()};
    QLOG_DEBUG() << "workingDirectory - " << process->workingDirectory();
    // Returns at once; success or failure arrives later through the started and errorOccurred
    // signals.
    process->start(program, arguments, QIODevice::ReadWrite);
}

void WebServerHelper::killServer() {
    if (!process || process->state() == QProcess::NotRunning) {
        QLOG_INFO() << "No web server process of this program to stop";
        return;
    }
    // Asks the process to end first and kills it only when it is still running after the wait.
    process->terminate();
    if (!process->waitForFinished(TerminateWaitMs)) {
        process->kill();
        process->waitForFinished(TerminateWaitMs);
    }
}

bool WebServerHelper::isRunning(QString* output) {
    if (output)
        output->clear();
    const int port = Configurations::get()->appConfig.webServerPort;
    QString text;
    bool listening = false;
    if (!validPort(port)) {
        text = QString("web server port %1 is out of range").arg(port);
    } else {
        // The probe is local to this call and aborted after the check, so no connection outlives
        // it.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        listening = probe.waitForConnected(ProbeTimeoutMs);
        text = listening ? QString("127.0.0.1:%1 accepts connections").arg(port)
                         : QString("127.0.0.1:%1 does not accept connections: %2")
                               .arg(port)
                               .arg(probe.errorString());
        probe.abort();
    }
    if (output)
        *output = text;
    QLOG_DEBUG() << text;
    if (listening)
        QLOG_INFO() << "Nginx is running on port " << port;
    else
        QLOG_INFO() << "Nginx is not running";
    return listening;
}

void WebServerHelper::stop() {
    QLOG_INFO() << "Stop Nginx";
    killServer();
    if (process) {
        // Disconnecting first means the lambdas, which read process, cannot run after it is set to
        // null; deleteLater defers the deletion to the event loop.
        process->disconnect(this);
        process->close();
        process->deleteLater();
        process = nullptr;
    }
}
