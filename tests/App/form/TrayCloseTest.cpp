// Closing the main window on a desktop with a window manager, without and then with a tray host.

#include "MainWindowTestSupport.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/WindowManager.h"

#include "qui/Toast.h"

#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(TrayClose, WithoutATrayCloseMinimisesAndSaysSoOnceAndTheTrayBringsHidingBack) {
    DesktopTrayProbe desktop;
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

// The tray host ends (it crashed, the panel was restarted) while the window is hidden in it:
// nothing but the task bar leads to the window then. A window in view stays as it is.
TEST(TrayClose, ATrayHostThatEndsWhileTheWindowIsHiddenBringsItBackMinimised) {
    DesktopTrayProbe desktop;
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not start on the test display";
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden in the tray" : "in view");
        // Qt keeps the tray it found until it has seen that one go (a host of an earlier test):
        // only a tray it found anew is watched.
        ASSERT_TRUE(
            testsupport::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
        manager.startTrayHost();
        ASSERT_TRUE(
            testsupport::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        TestMainWindow window;
        window.resize(640, 480);
        window.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window.isVisible(); }));
        // As a hidden start leaves them, until the window is opened.
        Toast::instance()->setSuppressed(true);
        if (hidden) {
            EXPECT_FALSE(window.close());
            ASSERT_FALSE(window.isVisible());
        }
        testsupport::LogCapture::instance().clear();
        manager.releaseTray();
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                return !testsupport::LogCapture::instance()
                            .matching("The system tray host ended")
                            .isEmpty();
            },
            20000))
            << testsupport::LogCapture::instance().matching("tray").join('\n').toStdString();
        EXPECT_TRUE(window.isVisible());
        if (hidden) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return window.isMinimized(); }, 20000));
            EXPECT_FALSE(Toast::instance()->isSuppressed());
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(window.isMinimized());
            EXPECT_TRUE(Toast::instance()->isSuppressed());
        }
        Toast::instance()->setSuppressed(false);
    }
}

} // namespace
