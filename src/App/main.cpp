#include "startup/StartupSequence.h"

#include <QtGlobal>

namespace {
// Without any display the program still runs, on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
} // namespace

int main(int argc, char* argv[]) {
    // The crash handler covers everything that follows, the application object included.
    StartupSequence::prepareProcess();
    chooseOffscreenWithoutDisplay();
    StartupSequence startup(argc, argv);
    return startup.run();
}
