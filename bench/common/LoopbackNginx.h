#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

/// Debian's nginx in a process of its own on 127.0.0.1, serving (GET) and taking (PUT) the
/// files of one folder, so that a transfer bench measures the client alone: the server neither
/// shares the client's threads nor its memory. Every file nginx writes stays under `prefix`.
class LoopbackNginx {
public:
    LoopbackNginx(const QString& prefix, const QString& root) : m_prefix(prefix), m_root(root) {}
    ~LoopbackNginx() {
        // terminate sends SIGTERM, so nginx can exit on its own; kill is used only if it has not
        // exited within 5 s.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;

    /// Starts nginx and waits until it accepts connections; false when it cannot.
    bool start() {
        // This is a port the kernel reported free a moment ago; nginx binds it in the
        // configuration written below.
        m_port = freePort();
        for (const QString& dir : {m_prefix + "/logs", m_prefix + "/temp", m_root})
            QDir().mkpath(dir);
        QString conf;
        // With daemon and master_process both off, nginx stays in the one process QProcess
        // started, so waitForStarted and the destructor act on the server itself.
        conf += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
        conf += "pid " + quoted(m_prefix + "/logs/nginx.pid") + ";\n";
        conf += "lock_file " + quoted(m_prefix + "/logs/nginx.lock") + ";\n";
        conf += "error_log " + quoted(m_prefix + "/logs/error.log") + ";\n";
        conf += "events {\n    worker_connections 64;\n}\n";
        conf += "http {\n    default_type application/octet-stream;\n    access_log off;\n";
        // client_max_body_size 0 turns off nginx's body size check, so PUT bodies of any size are
        // accepted.
        conf += "    sendfile on;\n    client_max_body_size 0;\n";
        // Every temp path points under the prefix, so nginx writes nothing to its built-in default
        // locations.
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += QString("    %1_temp_path %2;\n")
                        .arg(QLatin1String(kind), quoted(m_prefix + "/temp/" + kind));
        conf += "    server {\n";
        conf += QString("        listen 127.0.0.1:%1;\n").arg(m_port);
        conf += "        root " + quoted(m_root) + ";\n";
        // create_full_put_path lets a PUT to "a/b/file" create the missing folders under root.
        conf += "        dav_methods PUT;\n        create_full_put_path on;\n";
        conf += "    }\n}\n";
        QFile file(m_prefix + "/nginx.conf");
        if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0)
            return false;
        file.close();
        // /usr/sbin is searched first because it is often not on a user's PATH.
        QString program = QStandardPaths::findExecutable("nginx", {"/usr/sbin"});
        if (program.isEmpty())
            program = QStandardPaths::findExecutable("nginx");
        if (program.isEmpty())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {"-p", m_prefix, "-c", m_prefix + "/nginx.conf"});
        if (!m_process.waitForStarted(5000))
            return false;
        // Up to 100 probes, each waiting at most 100 ms and then sleeping 50 ms, so start gives up
        // after about 15 s.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QString url(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    quint16 port() const { return m_port; }
    QString root() const { return m_root; }

private:
    // Backslashes are doubled before quotes are escaped, so the backslash added before each quote
    // is not doubled again: a"b becomes "a\"b".
    static QString quoted(const QString& path) {
        QString text = path;
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // Port 0 lets the kernel choose a port. The probe server closes when it goes out of scope,
    // which releases the port; if listening fails, serverPort returns 0.
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString m_prefix;
    QString m_root;
    quint16 m_port = 0;
    QProcess m_process;
};
