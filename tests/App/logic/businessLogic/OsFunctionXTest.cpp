// A key combination sent through XTest reaches the focused Qt window of a real X display.

#include "support/KeyWindow.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/KeyInjector.h"
#include "systems/XdgDesktopLauncher.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

using testsupport::KeyWindow;

TEST(OsFunctionX, CombinationReachesTheFocusedWindow) {
    // Both tests need a real X display on the xcb platform and stop at once on any other.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    KeyWindow window;
    ASSERT_TRUE(window.showActive());

    // The system injector is used with no launcher. The window must see Control, Shift and F5
    // pressed, then released in that same order, and events are processed until six keys arrive.
    OsFunctionImpl(&KeyInjector::system(), nullptr)
        .sendKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return window.keys.size() >= 6;
    }));
    const QList<std::pair<int, bool>> expected = {{Qt::Key_Control, true}, {Qt::Key_Shift, true},
                                                  {Qt::Key_F5, true},      {Qt::Key_Control, false},
                                                  {Qt::Key_Shift, false},  {Qt::Key_F5, false}};
    EXPECT_EQ(window.keys, expected);
}

TEST(OsFunctionX, ShowDesktopAsksTheWindowManagerOnTheDisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QString error;
    // The error text is printed if showDesktop fails and must stay empty when it succeeds.
    EXPECT_TRUE(XdgDesktopLauncher().showDesktop(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
