#include "QsLog.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {
// Without any display the program still runs, on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
} // namespace

int main(int argc, char* argv[])
{
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);

    const QString logDir =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
    QDir().mkpath(logDir);
    const QString logFile = logDir + QStringLiteral("/log.txt");
    auto& logger = QsLogging::Logger::instance();
    logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(logFile));
    std::printf("Tavrel: logging to %s\n", qPrintable(QDir::toNativeSeparators(logFile)));
    std::fflush(stdout);

    QLOG_INFO() << "Tavrel started on" << QApplication::platformName();
    return app.exec();
}
