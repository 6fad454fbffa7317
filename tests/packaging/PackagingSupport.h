#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace packagingtest {

/// Output and exit code of one program run.
struct Run {
    int exitCode = -1;
    QString output;
};

/// Runs a program to its end (bounded), its output and errors merged; extra environment added.
inline Run run(const QString& program, const QStringList& args, const QStringList& environment = {},
               int timeoutMs = 120000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, args);
    Run result;
    if (!process.waitForStarted(10000)) {
        result.output = process.errorString();
        return result;
    }
    process.waitForFinished(timeoutMs);
    result.output = QString::fromLocal8Bit(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

inline QString sourceDir() {
    return qEnvironmentVariable("PELORIN_SOURCE_DIR");
}
inline QString binaryDir() {
    return qEnvironmentVariable("PELORIN_BINARY_DIR");
}

} // namespace packagingtest
