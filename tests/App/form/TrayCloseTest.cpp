// Closing the main window on a desktop with a window manager, without and then with a tray host.

#include "MainWindowTestSupport.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/WindowManager.h"

#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(TrayClose, WithoutATrayCloseMinimisesAndSaysSoOnceAndTheTrayBringsHidingBack) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not start on the test display";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    testsupport::LogCapture::instance().clear();

    TestMainWindow window;
    window.resize(640, 480);
    window.show();
    QCoreApplication::processEvents();
    // Both ways of closing: the system close and the title bar's button.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0)
            EXPECT_FALSE(window.close());
        else
            window.btnMenu_Close_clicked(false);
        EXPECT_TRUE(window.isVisible()) << "it stays in the task bar";
        EXPECT_TRUE(testsupport::waitUntil([&] { return window.isMinimized(); }, 20000));
        window.showNormal();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !window.isMinimized(); }, 20000));
    }
    EXPECT_EQ(testsupport::LogCapture::instance().matching("No system tray").size(), 1);

    manager.startTrayHost();
    ASSERT_TRUE(testsupport::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible()) << "with a tray the window hides again";
}

} // namespace
