// A key combination sent through XTest reaches the focused Qt window of a real X display.

#include "TestSupport.h"

#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/KeyInjector.h"
#include "systems/XdgDesktopLauncher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

/// Keeps the keys pressed and released on it, as Qt keys.
class KeyWindow : public QWidget {
public:
    QList<std::pair<int, bool>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append({event->key(), true}); }
    void keyReleaseEvent(QKeyEvent* event) override { keys.append({event->key(), false}); }
};

TEST(OsFunctionX, CombinationReachesTheFocusedWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    KeyWindow window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return window.isActiveWindow();
    }));

    OsFunctionImpl(&KeyInjector::system(), nullptr)
        .sendKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return window.keys.size() >= 6;
    }));
    const QList<std::pair<int, bool>> expected = {
        {Qt::Key_Control, true}, {Qt::Key_Shift, true},  {Qt::Key_F5, true},
        {Qt::Key_Control, false}, {Qt::Key_Shift, false}, {Qt::Key_F5, false}};
    EXPECT_EQ(window.keys, expected);
}

TEST(OsFunctionX, ShowDesktopAsksTheWindowManagerOnTheDisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QString error;
    EXPECT_TRUE(XdgDesktopLauncher().showDesktop(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
