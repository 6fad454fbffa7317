#include "startup/LowerLayerSinks.h"
#include "startup/StartupSequence.h"

#include <QtGlobal>

namespace {
// Without any display the program still runs, on Qt's offscreen platform. That platform has
// no OpenGL, so the page views draw through Qt Quick's software renderer there; without it the
// first page view would abort the program.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" &&
        qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}
} // namespace

int main(int argc, char* argv[]) {
    // The crash handler covers everything that follows, the application object included.
    StartupSequence::prepareProcess();
    // The code below the widgets and pages is given what the start owns.
    installLowerLayerSinks();
    chooseOffscreenWithoutDisplay();
    StartupSequence startup(argc, argv);
    return startup.run();
}
