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
    const QString logDir = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs");
    std::printf("Tavrel: logging to %s\n", qPrintable(QDir::toNativeSeparators(logDir)));
    std::fflush(stdout);

    QLOG_INFO() << "Tavrel started on" << QApplication::platformName();
    return app.exec();
}
