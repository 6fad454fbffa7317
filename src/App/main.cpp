#include "QsLog.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDir>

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

    Configurations::get()->appConfig.init();
    const QString logFile = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs/log.txt");
    std::printf("Tavrel: logging to %s\n", qPrintable(QDir::toNativeSeparators(logFile)));
    std::fflush(stdout);

    QLOG_INFO() << "Tavrel started on" << QApplication::platformName();
    return app.exec();
}
