#ifdef PELORIN_TEST_MAIN_PROGRAM
#include "form/TrayMenu.h"
#include "startup/LowerLayerSinks.h"
#endif

#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest reads its flags first; then the Qt application object exists for every test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef PELORIN_TEST_MAIN_PROGRAM
    // As at the program's start: the notices reach the toast and the message box, the forwarded
    // errors become statistics events, and the REST service allows the program's own pages.
    installLowerLayerSinks();
    // The test displays have no tray host; the windows behave as on a desktop with one unless
    // a test asks the desktop itself (TrayMenu::setHostProbe({})).
    TrayMenu::setHostProbe([] { return true; });
#endif
    // Qt WebEngine needs it before the application object exists; other tests do not mind.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
